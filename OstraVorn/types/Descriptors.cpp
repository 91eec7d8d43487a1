// The descriptor class and accessor of every model type. A descriptor is made on the first
// request of its accessor, after one attempt to declare the schema, whose own requests
// may have made it already.
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/types/EntityDescriptor.h>
#include <OstraVorn/types/ModelTypes.h>
#include <OstraVorn/types/Registration.h>
#include <OstraVorn/types/ValueDescriptor.h>

#define VORN_DESCRIPTOR(kind, space, Type) VORN_DESCRIPTOR_##kind(space, Type)

// A class nested in its type, and its accessor. Base names a class, which takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define VORN_NESTED_DESCRIPTOR(space, Type, Base)                                                  \
  class VORN_INTERNAL space::Type::_Type final : public Base {                                     \
   public:                                                                                         \
    _Type() : Base(::Kyn::Name(#Type)) {}                                                          \
  };                                                                                               \
  namespace {                                                                                      \
  space::Type::_Type* Type##Descriptor = nullptr;                                                  \
  }                                                                                                \
  ::Kyn::KynType* space::Type::_fwkType() {                                                        \
    return ::Kyn::descriptorOf(Type##Descriptor, ::Vorn::kynInitVornOstra);                        \
  }

// NOLINTEND(bugprone-macro-parentheses)

#define VORN_DESCRIPTOR_Value(space, Type)                                                         \
  VORN_NESTED_DESCRIPTOR(space, Type, ::Vorn::ValueDescriptor<space::Type>)
#define VORN_DESCRIPTOR_Entity(space, Type)                                                        \
  VORN_NESTED_DESCRIPTOR(space, Type, ::Vorn::EntityDescriptor<space::Type>)

// An enumeration cannot hold a class: its descriptor and accessor stand beside it.
#define VORN_DESCRIPTOR_Enumeration(space, Type)                                                   \
  class VORN_INTERNAL space::Type##__Type final                                                    \
      : public ::Vorn::WrappingDescriptor<space::Type, space::Type##_GenericIf_> {                 \
   public:                                                                                         \
    Type##__Type() : WrappingDescriptor(::Kyn::Name(#Type)) {}                                     \
  };                                                                                               \
  namespace {                                                                                      \
  space::Type##__Type* Type##Descriptor = nullptr;                                                 \
  }                                                                                                \
  ::Kyn::KynType* space::_fwkType_##Type() {                                                       \
    return ::Kyn::descriptorOf(Type##Descriptor, ::Vorn::kynInitVornOstra);                        \
  }

VORN_MODEL_TYPES(VORN_DESCRIPTOR)
