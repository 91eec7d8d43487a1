// The attribute-log form of the model's bounded integers and records: the encoders below,
// and each type's decoding constructor X(Kyn::NboAttrLog::In*, Kyn::StreamBogon).
//
// A value travels as its fields' items in declaration order: a bounded integer as one
// number item of its own width (u32 for QueueLength and QLenInterval, u8 for Percentage), a
// record field of a bounded type through that type's encoder, a string as a string item and
// a bool as a bool item. Neither side writes a type or a field name, so both ends must
// agree on the table.
//
// An encoder returns the output it wrote to, and allocates nothing while the output has
// room. A record decoder tests each bounded field as soon as it has read it and refuses a
// number outside the type's range with a Kyn::RangeException carrying the type's message,
// reading nothing after it; the bounded-integer decoders take any number as it comes. A
// null output or input is a Kyn::InternalException; an exception of the log passes through
// unchanged.
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/model/DefaultThresholdsConfig.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/GlobalThresholdsConfig.h>
#include <OstraVorn/model/Percentage.h>
#include <OstraVorn/model/PercentageThresholdsConfig.h>
#include <OstraVorn/model/PortConfig.h>
#include <OstraVorn/model/QLenInterval.h>
#include <OstraVorn/model/QueueLength.h>
#include <OstraVorn/model/Warning.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/StreamBogon.h>

namespace Vorn {

VORN_EXPORT Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                             QueueLength value);
VORN_EXPORT Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                             Percentage value);
VORN_EXPORT Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                             QLenInterval value);
VORN_EXPORT Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                             GlobalThresholdsConfig const& value);
VORN_EXPORT Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                             DefaultThresholdsConfig const& value);
VORN_EXPORT Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                             PercentageThresholdsConfig value);
VORN_EXPORT Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                             PortConfig const& value);
VORN_EXPORT Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                             Warning const& value);

}  // namespace Vorn
