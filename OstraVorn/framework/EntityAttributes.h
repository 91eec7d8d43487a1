// How an entity's attribute table becomes its members.
//
// Every entity declares its attributes once, in a table of rows
//
//   ROW(kind, id, name, Name, type, key type, default)
//
// and KYN_ENTITY turns the table into the reactor interface, the storage, one trait per
// attribute and one-line forwards to the operations of Kyn::EntityOps, which hold all the
// logic, written once per kind of attribute:
//
//   Plain       a value held by the entity             name(), nameIs(v)
//   Collection  records keyed by their own key field    name(key), name(), nameIs(record),
//                                                       nameDel(key), nameDel(iterator),
//                                                       nameDelAll(), nameNotify(key),
//                                                       newName(record)
//   Map         values by a key                         as Collection, nameIs(key, v) and
//                                                       newName(key, v)
//   View        a keyed view over a map, no storage     name(key), nameIs(key, v), nameDel(key)
//   Constant    a value of the type, no storage         name()
//   Child       a child entity made from a name         name(), nameIs(name), nameDel(),
//                                                       newName(name)
//
// The default column is the attribute's initial value; for a collection or map, the value
// that a reader or a removal gives for an absent key; for a view, the map that stores it
// and the attribute read when the map holds nothing or 0, as (Map, Fallback).
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/HashMap.h>

#include <concepts>
#include <cstdint>
#include <string_view>
#include <utility>

namespace Kyn {

enum class AttrKind { plain, collection, map, view, constant, child };

// TypeListOf<void, A...> is TypeList<A...>; the leading void lets a table add ", A" per row.
template <class Void, class... A>
struct TypeListOfImpl {
  using type = TypeList<A...>;
};
template <class... A>
using TypeListOf = typename TypeListOfImpl<A...>::type;

// The attribute macros take a parameter called Name, which would hide Kyn::Name.
using EntityName = Name;

// Equality as the mutators apply it: the type's own, or its number where it has none.
template <class T>
bool sameValue(T const& a, T const& b) {
  if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return a.value() == b.value();
  }
}

// What a reactor that defers its notifications keeps of one keyed collection or view: the
// key of the last change announced and the number of changes not yet delivered.
template <class Key>
struct DeferralPair {
  Key lastKey{};
  std::uint8_t count = 0;
};

struct EntityOps {
  // Plain attributes.

  template <class A>
  static typename A::Value read(typename A::Entity const& entity) {
    counted(entity).kynReadCounterInc();
    return entity.*A::field;
  }

  // Stores, counts and announces a value that differs from the stored one.
  template <class A>
  static void change(typename A::Entity& entity, typename A::Value const& value) {
    auto& stored = entity.*A::field;
    if (sameValue(stored, value)) {
      return;
    }
    stored = value;
    changed(entity);
    counted(entity).template kynNotify<typename A::Reactor>(
        A::id, [](typename A::Reactor& reactor) { A::announce(reactor); });
  }

  // Keyed collections and maps.

  template <class A>
  static auto const& table(typename A::Entity const& entity) {
    counted(entity).kynReadCounterInc();
    return entity.*A::field;
  }

  template <class A>
  static typename A::Value readAt(typename A::Entity const& entity, typename A::Key const& key) {
    counted(entity).kynReadCounterInc();
    auto const* const member = (entity.*A::field)[key];
    return member != nullptr ? member->value() : A::defaultValue();
  }

  // Makes a member without counting or announcing it.
  template <class A>
  static Ptr<typename A::Member> create(typename A::Entity& entity, typename A::Key const& key,
                                        typename A::Value const& value) {
    Ptr<typename A::Member> member = make<typename A::Member>(key, value);
    (entity.*A::field).kynInsert(member);
    return member;
  }

  // Inserts, or updates in place, a member whose value differs; counts and announces it.
  template <class A>
  static void set(typename A::Entity& entity, typename A::Key const& key,
                  typename A::Value const& value) {
    static_cast<void>(store<A>(entity, key, value));
  }

  // Where a key stands in a table, found once: its member or null, and its hash (hashOf).
  template <class A>
  struct Place {
    typename A::Member* member;
    std::uint32_t hash;
  };

  // As set, for a member that the other end of a log sent: then the member that took the
  // value, or held it already, loses its deletion mark, counted as a keyed read, so that the
  // end of a resend keeps it. The key is hashed once; not at all when the caller has found
  // its place already, and nothing has changed the table since. A member that a reactor
  // removed meanwhile is out of the table, and its mark matters to nobody.
  template <class A>
  static void setReceived(typename A::Entity& entity, typename A::Key const& key,
                          typename A::Value const& value, Place<A> const* place = nullptr) {
    Ptr<typename A::Member> const member = store<A>(entity, key, value, place);
    counted(entity).kynReadCounterInc();
    member->kynMarkedForDeletionIs(false);
  }

  template <class A>
  static typename A::Value del(typename A::Entity& entity, typename A::Key const& key) {
    Ptr<typename A::Member> const member = (entity.*A::field)[key];
    if (!member) {
      return A::defaultValue();
    }
    return removed<A>(entity, member);
  }

  // Removes the member that the iterator stands on and leaves the iterator there, so its
  // next step goes on from that member. A member that has already left gives the default.
  template <class A, class Iterator>
  static typename A::Value delAt(typename A::Entity& entity, Iterator& at) {
    Ptr<typename A::Member> const member = at.ptr();
    if (!member || (entity.*A::field)[member->key()] != member.ptr()) {
      return A::defaultValue();
    }
    return removed<A>(entity, member);
  }

  // One removal, count and announcement per member, in iteration order; a member that a
  // reactor adds meanwhile goes too if the walk still reaches it.
  template <class A>
  static void delAll(typename A::Entity& entity) {
    Ptr<Entity> const hold(&entity);
    typename std::remove_cvref_t<decltype(entity.*A::field)>::Iterator at(&(entity.*A::field));
    while (at) {
      delAt<A>(entity, at);
      at.advance();
    }
  }

  // Announces the key to every reactor, each with a copy of its own. The key must stay as
  // it is until the pass is over, whatever the reactions do: one borrowed from a member
  // that a reaction removes would not.
  template <class A>
  static void notifyKey(typename A::Entity& entity, typename A::Key const& held) {
    counted(entity).template kynNotify<typename A::Reactor>(
        A::id, [&held](typename A::Reactor& reactor) { A::announce(reactor, held); });
  }

  // Views.

  template <class A>
  static typename A::Value viewRead(typename A::Entity const& entity, typename A::Key const& key) {
    counted(entity).kynReadCounterInc();
    auto const* const member = (entity.*A::Map::field)[key];
    typename A::Value const stored = member != nullptr ? member->value() : A::Map::defaultValue();
    return sameValue(stored, typename A::Value()) ? read<typename A::Fallback>(entity) : stored;
  }

  // Child entities.

  template <class A>
  static Ptr<typename A::Value> childRead(typename A::Entity const& entity) {
    counted(entity).kynReadCounterInc();
    return entity.*A::field;
  }

  // A new child whose parent is the entity; not stored, counted or announced.
  template <class A>
  static Ptr<typename A::Value> childNew(typename A::Entity& entity, Name const& name) {
    Ptr<typename A::Value> child = make<typename A::Value>(name);
    child->parentAttrIdIs(A::id);
    child->parentIs(Ptr<Entity>(&entity));
    return child;
  }

  // The child of that name: the present one (counted, not announced), or a new one that
  // replaces it. The new child is made first, so a failure leaves the old one in place.
  template <class A>
  static ValidPtr<typename A::Value> childIs(typename A::Entity& entity, Name const& name) {
    auto& stored = entity.*A::field;
    if (stored && stored->name() == name) {
      changed(entity);
      return stored;
    }
    Ptr<typename A::Value> fresh = childNew<A>(entity, name);
    if (stored) {
      changed(entity);
      stored->parentIs(nullptr);
      stored->kynNboAttrLogSaDelAll();
    }
    stored = fresh;
    changed(entity);
    announceChild<A>(entity);
    return fresh;
  }

  template <class A, ReportFailure report = ReportFailure::leaves>
  static Ptr<typename A::Value> childDel(typename A::Entity& entity) {
    Ptr<typename A::Value> child = std::move(entity.*A::field);
    if (!child) {
      return child;
    }
    changed(entity);
    child->parentIs(nullptr);
    child->kynNboAttrLogSaDelAll();
    announceChild<A, report>(entity);
    return child;
  }

  // The entity as a whole.

  // Drops every child first, so the reactors still listed hear of it. It runs in the
  // entity's destructor, which nothing may leave: what a reactor's report throws is dropped.
  template <class E>
  static void dropChildren(E& entity) {
    E::forEachAttribute([&entity]<class A>(A) {
      if constexpr (A::kind == AttrKind::child) {
        childDel<A, ReportFailure::dropped>(entity);
      }
    });
  }

  template <class E>
  static String8 attributeString(E const& entity, AttributeId id) {
    std::string_view found;
    E::forEachAttribute([&found, id]<class A>(A) {
      if (A::id == id) {
        found = A::text;
      }
    });
    return found.empty() ? entity.Entity::attributeString(id) : String8(found);
  }

  // The ids of an entity's own attributes run on from the first without a gap.
  template <class E>
  static constexpr bool idsConsecutiveFrom(AttributeId first) {
    bool consecutive = true;
    AttributeId next = first;
    E::forEachAttribute([&]<class A>(A) { consecutive = consecutive && A::id == next++; });
    return consecutive;
  }

 private:
  static Entity& counted(Entity& entity) noexcept { return entity; }
  static Entity const& counted(Entity const& entity) noexcept { return entity; }
  static void changed(Entity& entity) noexcept { entity.kynChangeCounterInc(); }

  // set's work; answers the member that holds the value.
  template <class A>
  static Ptr<typename A::Member> store(typename A::Entity& entity, typename A::Key const& key,
                                       typename A::Value const& value,
                                       Place<A> const* place = nullptr) {
    auto& map = entity.*A::field;
    std::uint32_t const hash = place != nullptr ? place->hash : map.hashOf(key);
    Ptr<typename A::Member> member(place != nullptr ? place->member : map.find(key, hash));
    if (member) {
      if (sameValue(member->value(), value)) {
        return member;
      }
      member->valueIs(value);
    } else {
      member = make<typename A::Member>(key, value);
      map.kynInsert(member, hash);
    }
    changed(entity);
    // The caller's key may be borrowed from a member that a reaction removes; this member's
    // own is held with it.
    notifyKey<A>(entity, member->key());
    return member;
  }

  // Takes the member out, counts and announces it, then copies out its value: the member
  // is held until then, also when a reactor drops every other reference.
  template <class A>
  static typename A::Value removed(typename A::Entity& entity,
                                   Ptr<typename A::Member> const& member) {
    (entity.*A::field).deleteMember(member);
    changed(entity);
    notifyKey<A>(entity, member->key());  // held with the member, unlike the caller's
    return member->value();
  }

  template <class A, ReportFailure report = ReportFailure::leaves>
  static void announceChild(typename A::Entity& entity) {
    counted(entity).template kynNotify<typename A::Reactor, report>(
        A::id, [](typename A::Reactor& reactor) { A::announce(reactor); });
  }
};

}  // namespace Kyn

// The macros below only spell names; every operation above is ordinary code.

#define KYN_DISPATCH(what, kind, ...) what##_##kind(__VA_ARGS__)

// What every value type declares for the layers above: its descriptor, its generic value and
// its text form.
#define KYN_VALUE_COMPANIONS(Self)                                                                 \
  class _Type; /* NOLINT(bugprone-reserved-identifier) */                                          \
  /* The type's descriptor: immortal, never null. */                                               \
  static ::Kyn::KynType* _fwkType();                                                               \
  ::Kyn::KynType const* fwkType() const { return _fwkType(); }                                     \
  class GenericIf_;                                                                                \
  friend ::Kyn::String8 valueToStrep(Self const& value);

// Reactor handlers: one per attribute, three per keyed one, none for a constant.
#define KYN_HANDLERS(kind, ...) KYN_DISPATCH(KYN_HANDLERS, kind, __VA_ARGS__)
#define KYN_HANDLERS_Plain(id, name, Name, Type, Key, def)                                         \
  virtual void on##Name() {}
#define KYN_HANDLERS_Child(id, name, Name, Type, Key, def)                                         \
  virtual void on##Name() {}
#define KYN_HANDLERS_Constant(id, name, Name, Type, Key, def)
#define KYN_HANDLERS_Keyed(Name, Key)                                                              \
  virtual void on##Name(Key) {} /* NOLINT(performance-unnecessary-value-param) */                  \
  virtual void on##Name##kynImmediate() {}                                                         \
  virtual void on##Name() {}
#define KYN_HANDLERS_Collection(id, name, Name, Type, Key, def) KYN_HANDLERS_Keyed(Name, Key)
#define KYN_HANDLERS_Map(id, name, Name, Type, Key, def) KYN_HANDLERS_Keyed(Name, Key)
#define KYN_HANDLERS_View(id, name, Name, Type, Key, def) KYN_HANDLERS_Keyed(Name, Key)

// The deferral pairs of a reactor: one per keyed collection and view.
#define KYN_DEFERRAL(kind, ...) KYN_DISPATCH(KYN_DEFERRAL, kind, __VA_ARGS__)
#define KYN_DEFERRAL_Plain(id, name, Name, Type, Key, def)
#define KYN_DEFERRAL_Child(id, name, Name, Type, Key, def)
#define KYN_DEFERRAL_Constant(id, name, Name, Type, Key, def)
#define KYN_DEFERRAL_Keyed(name, Key) ::Kyn::DeferralPair<Key> name##Deferral;
#define KYN_DEFERRAL_Collection(id, name, Name, Type, Key, def) KYN_DEFERRAL_Keyed(name, Key)
#define KYN_DEFERRAL_Map(id, name, Name, Type, Key, def) KYN_DEFERRAL_Keyed(name, Key)
#define KYN_DEFERRAL_View(id, name, Name, Type, Key, def) KYN_DEFERRAL_Keyed(name, Key)

// A reactor's handlers, each handing its attribute's trait to the sink: a plain or child
// attribute to kynForward, one member of a keyed one with its key to kynForwardKey, and a
// keyed one as a whole to kynForwardAll. The immediate handlers stay empty.
#define KYN_FORWARDS(kind, ...) KYN_DISPATCH(KYN_FORWARDS, kind, __VA_ARGS__)
#define KYN_FORWARDS_Plain(id, name, Name, Type, Key, def)                                         \
  void on##Name() override { static_cast<Sink&>(*this).kynForward(Name##Attr{}); }
#define KYN_FORWARDS_Child(id, name, Name, Type, Key, def)                                         \
  void on##Name() override { static_cast<Sink&>(*this).kynForward(Name##Attr{}); }
#define KYN_FORWARDS_Constant(id, name, Name, Type, Key, def)
#define KYN_FORWARDS_Keyed(Name, Key)                                                              \
  /* NOLINTNEXTLINE(performance-unnecessary-value-param) */                                        \
  void on##Name(Key key) override { static_cast<Sink&>(*this).kynForwardKey(Name##Attr{}, key); }  \
  void on##Name() override { static_cast<Sink&>(*this).kynForwardAll(Name##Attr{}); }
#define KYN_FORWARDS_Collection(id, name, Name, Type, Key, def) KYN_FORWARDS_Keyed(Name, Key)
#define KYN_FORWARDS_Map(id, name, Name, Type, Key, def) KYN_FORWARDS_Keyed(Name, Key)
#define KYN_FORWARDS_View(id, name, Name, Type, Key, def) KYN_FORWARDS_Keyed(Name, Key)

// Member classes and table types of the keyed attributes.
#define KYN_MEMBER_CLASS(kind, ...) KYN_DISPATCH(KYN_MEMBER_CLASS, kind, __VA_ARGS__)
#define KYN_MEMBER_CLASS_Plain(id, name, Name, Type, Key, def)
#define KYN_MEMBER_CLASS_Child(id, name, Name, Type, Key, def)
#define KYN_MEMBER_CLASS_Constant(id, name, Name, Type, Key, def)
#define KYN_MEMBER_CLASS_View(id, name, Name, Type, Key, def)
#define KYN_MEMBER_CLASS_Collection(id, name, Name, Type, Key, def)                                \
  class Kyn##Name final : public ::Kyn::RecordMember<Type> {                                       \
   public:                                                                                         \
    using RecordMember::RecordMember;                                                              \
  };                                                                                               \
  using Name##Table = ::Kyn::HashMap<Kyn##Name, Key, Type>;
#define KYN_MEMBER_CLASS_Map(id, name, Name, Type, Key, def)                                       \
  class Kyn##Name final : public ::Kyn::MapMember<Key, Type> {                                     \
   public:                                                                                         \
    using MapMember::MapMember;                                                                    \
  };                                                                                               \
  using Name##Table = ::Kyn::HashMap<Kyn##Name, Key, Type>;

// Storage, in declaration order.
#define KYN_STORAGE(kind, ...) KYN_DISPATCH(KYN_STORAGE, kind, __VA_ARGS__)
#define KYN_STORAGE_Plain(id, name, Name, Type, Key, def) Type name##_ = def;
#define KYN_STORAGE_Collection(id, name, Name, Type, Key, def) Name##Table name##_;
#define KYN_STORAGE_Map(id, name, Name, Type, Key, def) Name##Table name##_;
#define KYN_STORAGE_Child(id, name, Name, Type, Key, def) ::Kyn::Ptr<Type> name##_;
#define KYN_STORAGE_View(id, name, Name, Type, Key, def)
#define KYN_STORAGE_Constant(id, name, Name, Type, Key, def)

// One trait per attribute: what Kyn::EntityOps and the other layers read of it.
#define KYN_TRAIT(kind, ...) KYN_DISPATCH(KYN_TRAIT, kind, __VA_ARGS__)
#define KYN_TRAIT_HEAD(kind_, id_, name, Type)                                                     \
  using Entity = KynSelf;                                                                          \
  using Reactor = KynSelf::NotifieeConst;                                                          \
  using Value = Type;                                                                              \
  static constexpr ::Kyn::AttrKind kind = ::Kyn::AttrKind::kind_;                                  \
  static constexpr ::Kyn::AttributeId id = id_;                                                    \
  static constexpr std::string_view text = #name;
#define KYN_TRAIT_Plain(id, name, Name, Type, Key, def)                                            \
  struct Name##Attr {                                                                              \
    KYN_TRAIT_HEAD(plain, id, name, Type)                                                          \
    static constexpr auto field = &KynSelf::name##_;                                               \
    static Value defaultValue() { return def; }                                                    \
    static void announce(Reactor& reactor) { reactor.on##Name(); }                                 \
  };
#define KYN_TRAIT_Keyed(kind, id, name, Name, Type, Key_, def)                                     \
  struct Name##Attr {                                                                              \
    KYN_TRAIT_HEAD(kind, id, name, Type)                                                           \
    using Key = Key_;                                                                              \
    using Member = Kyn##Name;                                                                      \
    static constexpr auto field = &KynSelf::name##_;                                               \
    static constexpr auto deferral = &Reactor::name##Deferral;                                     \
    static Value defaultValue() { return def; }                                                    \
    static void announce(Reactor& reactor, Key const& key) { reactor.on##Name(key); }              \
  };
#define KYN_TRAIT_Collection(id, name, Name, Type, Key, def)                                       \
  KYN_TRAIT_Keyed(collection, id, name, Name, Type, Key, def)
#define KYN_TRAIT_Map(id, name, Name, Type, Key, def)                                              \
  KYN_TRAIT_Keyed(map, id, name, Name, Type, Key, def)
#define KYN_TRAIT_VIEW_OF(Map_, Fallback_)                                                         \
  using Map = Map_##Attr;                                                                          \
  using Fallback = Fallback_##Attr;
#define KYN_TRAIT_View(id, name, Name, Type, Key_, def)                                            \
  struct Name##Attr {                                                                              \
    KYN_TRAIT_HEAD(view, id, name, Type)                                                           \
    using Key = Key_;                                                                              \
    static constexpr auto deferral = &Reactor::name##Deferral;                                     \
    KYN_TRAIT_VIEW_OF def                                                                          \
  };
#define KYN_TRAIT_Constant(id, name, Name, Type, Key, def)                                         \
  struct Name##Attr {                                                                              \
    KYN_TRAIT_HEAD(constant, id, name, Type)                                                       \
    static constexpr Value value = def;                                                            \
  };
#define KYN_TRAIT_Child(id, name, Name, Type, Key, def)                                            \
  struct Name##Attr {                                                                              \
    KYN_TRAIT_HEAD(child, id, name, Type)                                                          \
    static constexpr auto field = &KynSelf::name##_;                                               \
    static void announce(Reactor& reactor) { reactor.on##Name(); }                                 \
  };

// The typed interface: readers, mutators and removals, each a forward to Kyn::EntityOps.
#define KYN_INTERFACE(kind, ...) KYN_DISPATCH(KYN_INTERFACE, kind, __VA_ARGS__)
#define KYN_INTERFACE_Plain(id, name, Name, Type, Key, def)                                        \
  Type name() const { return ::Kyn::EntityOps::read<Name##Attr>(*this); }                          \
  void name##Is(Type const& value) { ::Kyn::EntityOps::change<Name##Attr>(*this, value); }
#define KYN_INTERFACE_KEYED(Name, name, Type, Key)                                                 \
  Type name(Key const& key) const { return ::Kyn::EntityOps::readAt<Name##Attr>(*this, key); }     \
  /* Counts one read; the table lives as long as the entity. */                                    \
  Name##Table const& name() const { return ::Kyn::EntityOps::table<Name##Attr>(*this); }           \
  Type name##Del(Key const& key) { return ::Kyn::EntityOps::del<Name##Attr>(*this, key); }         \
  Type name##Del(Name##Table::Iterator& at) {                                                      \
    return ::Kyn::EntityOps::delAt<Name##Attr>(*this, at);                                         \
  }                                                                                                \
  void name##DelAll() { ::Kyn::EntityOps::delAll<Name##Attr>(*this); }                             \
  /* NOLINTNEXTLINE(performance-unnecessary-value-param): the pass's own copy */                   \
  void name##Notify(Key key) { ::Kyn::EntityOps::notifyKey<Name##Attr>(*this, key); }
#define KYN_INTERFACE_Collection(id, name, Name, Type, Key, def)                                   \
  KYN_INTERFACE_KEYED(Name, name, Type, Key)                                                       \
  void name##Is(Type const& record) {                                                              \
    ::Kyn::EntityOps::set<Name##Attr>(*this, record.kynKey(), record);                             \
  }                                                                                                \
  ::Kyn::Ptr<Kyn##Name> new##Name(Type const& record) {                                            \
    return ::Kyn::EntityOps::create<Name##Attr>(*this, record.kynKey(), record);                   \
  }
#define KYN_INTERFACE_Map(id, name, Name, Type, Key, def)                                          \
  KYN_INTERFACE_KEYED(Name, name, Type, Key)                                                       \
  void name##Is(Key const& key, Type const& value) {                                               \
    ::Kyn::EntityOps::set<Name##Attr>(*this, key, value);                                          \
  }                                                                                                \
  ::Kyn::Ptr<Kyn##Name> new##Name(Key const& key, Type const& value) {                             \
    return ::Kyn::EntityOps::create<Name##Attr>(*this, key, value);                                \
  }
#define KYN_INTERFACE_View(id, name, Name, Type, Key, def)                                         \
  /* A missing or zero entry reads as the fallback. */                                             \
  Type name(Key const& key) const { return ::Kyn::EntityOps::viewRead<Name##Attr>(*this, key); }   \
  void name##Is(Key const& key, Type const& value) {                                               \
    ::Kyn::EntityOps::set<Name##Attr::Map>(*this, key, value);                                     \
  }                                                                                                \
  Type name##Del(Key const& key) { return ::Kyn::EntityOps::del<Name##Attr::Map>(*this, key); }
#define KYN_INTERFACE_Constant(id, name, Name, Type, Key, def)                                     \
  static constexpr Type name() { return def; }
#define KYN_INTERFACE_Child(id, name, Name, Type, Key, def)                                        \
  ::Kyn::Ptr<Type> name() const { return ::Kyn::EntityOps::childRead<Name##Attr>(*this); }         \
  ::Kyn::ValidPtr<Type> name##Is(::Kyn::EntityName const& childName) {                             \
    return ::Kyn::EntityOps::childIs<Name##Attr>(*this, childName);                                \
  }                                                                                                \
  ::Kyn::Ptr<Type> name##Del() { return ::Kyn::EntityOps::childDel<Name##Attr>(*this); }           \
  ::Kyn::Ptr<Type> new##Name(::Kyn::EntityName const& childName) {                                 \
    return ::Kyn::EntityOps::childNew<Name##Attr>(*this, childName);                               \
  }

// A static function that hands a value of every row's trait to visit, in table order.
#define KYN_VISITOR(function, TABLE, VISIT)                                                        \
  template <class Visit>                                                                           \
  static constexpr void function(Visit&& visit) {                                                  \
    static_cast<void>(visit); /* a table may be empty */                                           \
    TABLE(VISIT)                                                                                   \
  }
#define KYN_VISIT(kind, id, name, Name, ...) visit(Name##Attr{});
#define KYN_LIST_ITEM(kind, id, name, Name, ...) , Name##Attr
#define KYN_FIELD_VISIT(kind, id, name, Name, ...) visit(Name##Field{});

// The members that every entity class has; Self's source defines the out-of-line ones
// with KYN_ENTITY_DEFINITIONS.
#define KYN_ENTITY(Self, TABLE)                                                                    \
 public:                                                                                           \
  class NotifieeConst : public ::Kyn::Entity::NotifieeConstOf<Self> {                              \
   public:                                                                                         \
    ~NotifieeConst() override;                                                                     \
    TABLE(KYN_HANDLERS)                                                                            \
    TABLE(KYN_DEFERRAL)                                                                            \
  };                                                                                               \
  class Notifiee : public NotifieeConst {};                                                        \
  /* A reactor that hands every reaction, with the attribute's trait, to its Sink: the */          \
  /* class derived from it, which befriends it. */                                                 \
  template <class Sink>                                                                            \
  class ForwardingNotifiee : public Notifiee {                                                     \
   public:                                                                                         \
    TABLE(KYN_FORWARDS)                                                                            \
  };                                                                                               \
  /* The reflection wrapper, which the reflection layer defines. */                                \
  class GenericIf_;                                                                                \
  TABLE(KYN_MEMBER_CLASS)                                                                          \
                                                                                                   \
  /* Every attribute starts at its default, with no reactor, child or adapter. */                  \
  explicit Self(::Kyn::Name name) : ::Kyn::Entity(std::move(name)) {}                              \
  /* Drops the child entities, announcing it, then forgets the reactors unannounced. */            \
  ~Self() override;                                                                                \
  ::Kyn::String8 attributeString(::Kyn::AttributeId id) const override;                            \
  /* The type's descriptor: immortal, never null. */                                               \
  class _Type; /* NOLINT(bugprone-reserved-identifier) */                                          \
  static ::Kyn::KynType* _fwkType();                                                               \
  ::Kyn::KynType const* fwkType() const override { return _fwkType(); }                            \
  bool kynHasAttrLogInterface() const override { return true; }                                    \
  TABLE(KYN_INTERFACE)                                                                             \
                                                                                                   \
  KYN_VISITOR(forEachAttribute, TABLE, KYN_VISIT)                                                  \
                                                                                                   \
 private:                                                                                          \
  using KynSelf = Self;                                                                            \
  friend struct ::Kyn::EntityOps;                                                                  \
  TABLE(KYN_STORAGE)                                                                               \
  TABLE(KYN_TRAIT)                                                                                 \
                                                                                                   \
 public:                                                                                           \
  /* The traits in table order. */                                                                 \
  using KynAttributeList = ::Kyn::TypeListOf<void TABLE(KYN_LIST_ITEM)>;

#define KYN_ENTITY_DEFINITIONS(Self)                                                               \
  static_assert(::Kyn::EntityOps::idsConsecutiveFrom<Self>(::Kyn::firstEntityAttributeId),         \
                "the ids of an entity's own attributes run from 258 in table order without a "     \
                "gap: a new row takes the id after the last, and no row is renumbered");           \
  Self::NotifieeConst::~NotifieeConst() = default;                                                 \
  Self::~Self() { ::Kyn::EntityOps::dropChildren(*this); }                                         \
  ::Kyn::String8 Self::attributeString(::Kyn::AttributeId id) const {                              \
    return ::Kyn::EntityOps::attributeString(*this, id);                                           \
  }
