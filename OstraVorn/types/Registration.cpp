/*
 * Hands the model's schema to the introspection reactor: first the descriptors are requested, then
 * each type is declared in list order inside its namespace. Declaration takes a type through its
 * reactor entry, size, kinds, constructor arguments and attributes. The reactor is told of these
 * as nested scopes, so each type and namespace that is opened needs its exit. One flag guards the
 * whole run, since the accessors used on the way call kynInitVornOstra again.
 */
#include <OstraVorn/framework/IntrospectionReactor.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/types/ModelTypes.h>
#include <OstraVorn/types/Registration.h>
#include <OstraVorn/types/Schema.h>

#include <type_traits>

namespace Vorn {
namespace {

using Kyn::IntrospectionReactor;
using Kyn::KynAttr;
using Kyn::KynType;
using Kyn::Name;
using Kyn::Ptr;

// Set once the reactor was found ready, before anything is requested or declared, so the
// accessors that the declaration calls make their descriptors without coming back here.
bool declared = false;

template <class T>
concept EntityType = std::is_base_of_v<Kyn::Entity, T>;
// Told by the member type Number. A type that meets none of these three concepts is treated as a
// record, so a record with a member type of that name would be declared as a bounded integer.
template <class T>
concept BoundedType = requires { typename T::Number; };
template <class T>
concept EnumerationType = std::is_enum_v<T>;

// The text by which the registry knows a constructor argument's type ("U32", "Kyn::Name").
template <class T>
Name typeText() {
  return Name(Kyn::Builtin<T>::_fwkType()->qualifiedName());
}

template <class T>
void request() {
  // Called for its effect alone: the first request makes the descriptor, and the result is
  // dropped.
  Kyn::typeOf<T>();
  if constexpr (EntityType<T>) {
    // Keeps the counted pointer's access operators of every entity type in the library.
    auto const dereference = &Kyn::Ptr<T>::operator*;
    auto const member = &Kyn::Ptr<T>::operator->;
    Kyn::forcePointerAccessH(&dereference);
    Kyn::forcePointerAccessH(&member);
  }
}

// Written out apart from the model's type list, and ending with Kyn::Entity, which has no row
// there. An entity type left out here would still get its descriptor through Declaration::type,
// but not the pointer operators that request keeps.
void requestDescriptors() {
  request<Config>();
  request<DefaultThresholdsConfig>();
  request<GlobalThresholdsConfig>();
  request<Hardware::Platform>();
  request<Hardware::Status>();
  request<VornEnabled>();
  request<Percentage>();
  request<PercentageThresholdsConfig>();
  request<PlatformStatus>();
  request<PortConfig>();
  request<QLenInterval>();
  request<QueueLenUnit>();
  request<QueueLength>();
  request<StreamingStatus>();
  request<Warning>();
  request<Kyn::Entity>();
}

class Declaration {
 public:
  explicit Declaration(IntrospectionReactor& reactor) : reactor_(reactor) {}

  template <class T>
  void type() {
    KynType* const type = Kyn::typeOf<T>();
    Ptr<KynType const> const base(EntityType<T> ? Kyn::Entity::_fwkType() : nullptr);
    reactor_.handleType(Ptr<KynType const>(type), base);
    type->sizeIs(sizeof(T));
    kinds<T>(*type);
    constructorArguments<T>(*type);
    attributes<T>(type);
    // Follows attributes<T>, so that the look-up by name runs after that step has declared the
    // type's attributes.
    if constexpr (BoundedType<T> || EnumerationType<T>) {
      type->valAttrIs(type->type_Attr()->attr(Name("value")).ptr());
    }
    reactor_.handleScopeExit();
  }

 private:
  template <class T>
  static void kinds(KynType& type) {
    if constexpr (EntityType<T>) {
      type.isEntityIs(true);
    } else {
      type.isValueIs(true);
      if constexpr (EnumerationType<T>) {
        type.isEnumTypeIs(true);
      }
    }
    type.hasGenericIfSupportIs(true);
  }

  // Names and types are queued in step, so entry n of one belongs to entry n of the other. An
  // entity takes one argument, its name; a bounded integer takes its fields that are not
  // constants; a record takes the fields marked as constructor arguments; an enumeration takes
  // none.
  template <class T>
  static void constructorArguments(KynType& type) {
    auto const argument = [&type](std::string_view name, Name const& text) {
      type.constructorArgNameQEnq(Name(name));
      type.constructorArgTypeQEnq(text);
    };
    if constexpr (EntityType<T>) {
      argument(schema::entityConstructorArgument, typeText<Kyn::Name>());
    } else if constexpr (BoundedType<T>) {
      T::forEachField([&argument]<class F>(F) {
        if constexpr (!F::isConstant) {
          argument(F::text, typeText<typename F::Value>());
        }
      });
    } else if constexpr (!EnumerationType<T>) {
      T::forEachField([&argument]<class F>(F) {
        if constexpr (F::isConstructorArgument) {
          argument(F::text, typeText<typename F::Value>());
        }
      });
    }
  }

  // The key type is null except for maps and views. For an enumerator, owner and type are the same
  // pointer, as its type is its own enumeration.
  void define(KynType* owner, std::string_view name, KynType* type, KynType* keyType,
              schema::AttributeClass const& kind, Kyn::AttributeId id) {
    reactor_.defNoninstantiatingAttr(Ptr<KynType>(owner), Name(name), Ptr<KynType const>(type),
                                     Ptr<KynType const>(keyType), kind.flags, kind.introspection,
                                     id);
  }

  // An attribute made outside the reactor joins its type and is announced.
  void announce(KynType* owner, Ptr<KynAttr> const& attr) {
    owner->attributeQEnq(attr);
    reactor_.handleAttr(attr);
    reactor_.handleAttrContextExit();
  }

  template <class T>
  void attributes(KynType* type) {
    if constexpr (EnumerationType<T>) {
      // Enumerators are numbered by their position in the name list, so the third name gets id 2,
      // whatever its numeric value in the enumeration.
      Kyn::AttributeId id = 0;
      for (std::string_view const name : enumeratorNames(static_cast<T const*>(nullptr))) {
        define(type, name, type, nullptr, schema::enumerator, id++);
      }
    } else if constexpr (EntityType<T>) {
      // The copies go in first, so an entity's inherited attributes precede its own in the order
      // of declaration.
      inherited(type);
      define(type, Kyn::Entity::hasAttrLogInterfaceName, Kyn::typeOf<bool>(), nullptr,
             schema::logInterfaceFlag, Kyn::Entity::hasAttrLogInterfaceId);
      T::forEachAttribute([this, type]<class A>(A) { this->template entityAttribute<A>(type); });
    } else {
      T::forEachField([this, type]<class F>(F) {
        define(type, F::text, Kyn::typeOf<typename F::Value>(), nullptr, schema::fieldClassOf<F>(),
               F::id);
      });
    }
  }

  // Copies of the entity base's attributes, in its queue's order.
  void inherited(KynType* type) {
    auto const& base = Kyn::Entity::_fwkType()->attributeQ();
    for (auto at = base.iterator(); at.member() != nullptr; at.advance()) {
      announce(type, at.ptr()->copyForType(Ptr<KynType const>(type)));
    }
  }

  template <class A>
  void entityAttribute(KynType* type) {
    schema::AttributeClass const& kind = schema::classOf<A>();
    Kyn::KynTypeAttr& set = *type->type_Attr();
    if constexpr (A::kind == Kyn::AttrKind::collection) {
      // Whatever the set holds under this name is removed first, so attrIs does not meet an
      // earlier entry. The key type, key field and mode are set before announce, so that the
      // reactor is handed a finished attribute.
      set.attrDel(Name(A::text));
      std::string_view const keyField = schema::keyFieldOf<typename A::Value>();
      // The key field is looked up among the owner's own attributes.
      Ptr<KynAttr const> const keyAttr = set.attr(Name(keyField));
      Ptr<KynAttr> const attr =
          set.attrIs(Name(A::text), Kyn::typeOf<typename A::Value>(), keyAttr, kind.flags, A::id);
      attr->keyTypeIs(Kyn::typeOf<typename A::Key>());
      attr->keyFieldIs(Name(keyField));
      attr->modeIs(schema::keyedCollectionMode);
      announce(type, attr);
    } else if constexpr (A::kind == Kyn::AttrKind::child) {
      set.attrDel(Name(A::text));
      Ptr<KynAttr> const attr =
          set.attrIs(Name(A::text), Kyn::typeOf<typename A::Value>(), nullptr, kind.flags, A::id);
      attr->constructorArgNameQEnq(Name(schema::entityConstructorArgument));
      attr->constructorArgTypeQEnq(typeText<Kyn::Name>());
      attr->modeIs(schema::childEntityMode);
      announce(type, attr);
    } else if constexpr (A::kind == Kyn::AttrKind::map || A::kind == Kyn::AttrKind::view) {
      define(type, A::text, Kyn::typeOf<typename A::Value>(), Kyn::typeOf<typename A::Key>(), kind,
             A::id);
    } else {
      define(type, A::text, Kyn::typeOf<typename A::Value>(), nullptr, kind, A::id);
    }
  }

  // Not owned: the counted pointer in kynInitVornOstra holds the reactor while the declaration
  // runs.
  IntrospectionReactor& reactor_;
};

}  // namespace

void kynInitVornOstra() {
  if (declared) {
    return;
  }
  Ptr<IntrospectionReactor> const reactor = IntrospectionReactor::global();
  if (!reactor->ready()) {
    return;
  }
  declared = true;
  requestDescriptors();
  Declaration declaration(*reactor);
  reactor->handleNameSpace("Vorn");
#define VORN_DECLARE(kind, space, Type) declaration.type<space::Type>();
  VORN_MODEL_TYPES_OF_VORN(VORN_DECLARE)
  reactor->handleNameSpace("Hardware");
  // Vorn is still open here, so Hardware nests inside it. The two exits that follow close Hardware
  // first, then Vorn.
  VORN_MODEL_TYPES_OF_HARDWARE(VORN_DECLARE)
#undef VORN_DECLARE
  reactor->handleScopeExit();
  reactor->handleScopeExit();
}

}  // namespace Vorn
