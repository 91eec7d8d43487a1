// Everything a host of the library uses, in one header:
//
//   the five entities   Vorn::Config, Vorn::PlatformStatus, Vorn::StreamingStatus,
//                       Vorn::Hardware::Platform, Vorn::Hardware::Status, and through them
//                       every value type of the model (Vorn::PortConfig, Vorn::QueueLength,
//                       Vorn::VornEnabled, ...) and each entity's reactor, X::Notifiee
//   making them         Kyn::make<X>(Kyn::Name(...)) or the typed factories, Vorn::configFactory
//   text forms          Vorn::valueToStrep(value) and operator<< for every value type,
//                       Kyn::strepToValue to read one back
//   reflection          Kyn::KynType, a type's descriptor (X::_fwkType(), Kyn::typeOf<T>(), or
//                       by qualified name with Kyn::KynType::typeNode), and Kyn::GenericIf,
//                       the generic value it makes: attributes by name, read and written by
//                       id, and the text form of each
//   replication         Kyn::Peer, one end of an attribute log whose bytes the host moves;
//                       each entity's adapter X::KynNboAttrLogSa and the values' log encoders
//                       and decoders, for a host that drives a log of its own
//   errors              Kyn::Exception and its classes
//
// The headers that it includes are installed too, but a host needs to name none of them.
#pragma once

// The library is written in C++20 (concepts, std::atomic_ref, std::span): an older language
// mode gets this one line rather than the errors of every header below.
#if __cplusplus < 202002L
#error "libOstraVorn needs C++20 or later: compile the host with -std=c++20"
#else

#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/replication/Adapters.h>
#include <OstraVorn/replication/ValueEncoding.h>
#include <OstraVorn/types/Factories.h>
#include <OstraVorn/types/TextForm.h>

#endif  // C++20
