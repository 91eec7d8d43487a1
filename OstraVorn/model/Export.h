// What other code may reach of libOstraVorn. The library is compiled with every symbol
// hidden; VORN_EXPORT marks its interface, and VORN_INTERNAL keeps hidden what would
// otherwise follow an exported class it is declared in or an exported type it is made of. A
// host includes the same declarations, and on ELF the attribute means the same on both sides.
#pragma once

// The GNU spelling, as it also fits an explicit instantiation.
#define VORN_EXPORT __attribute__((visibility("default")))
#define VORN_INTERNAL __attribute__((visibility("hidden")))

// Exports the functions that KYN_ENUMERATION declares for Type and the library defines; it
// follows the enumeration. Its text writers are exported with the others in types/TextForm.h.
// NOLINTBEGIN(bugprone-macro-parentheses): Type names a type, which takes no parentheses
#define VORN_EXPORT_ENUMERATION(Type)                                                              \
  VORN_EXPORT Type Type##Instance(std::uint32_t number);                                           \
  VORN_EXPORT Type Type##Instance(::Kyn::String8 const& name);                                     \
  VORN_EXPORT ::Kyn::String8 stringValue(Type value);                                              \
  VORN_EXPORT Type sequenceToValue(::Kyn::String8::IteratorConst& at,                              \
                                   ::Kyn::String8::IteratorConst const& end, Type*);               \
  VORN_EXPORT ::Kyn::KynType* _fwkType_##Type();
// NOLINTEND(bugprone-macro-parentheses)
