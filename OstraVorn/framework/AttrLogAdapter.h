// How an entity's attribute table becomes its attribute-log adapter.
//
// One adapter mirrors one entity on one attribute-log output. Every entity type that is
// replicated names its adapter once, after its class:
//
//   KYN_ATTR_LOG_ADAPTER(Config, VORN_CONFIG_ATTRIBUTES)        // in a header
//   KYN_ATTR_LOG_ADAPTER_DEFINITIONS(Config)                    // in one source
//
// and the entity class itself says KYN_ATTR_LOG_INTERFACE(Self) after KYN_ENTITY. The macros
// only spell names: all logic is in the templates below, written once for every entity and
// driven by the attribute traits.
//
//   Kyn::AttrLogAdapter<E>    the adapter: construction, notification switching, the
//                             writers with their gates, the flush, the collection resends,
//                             the child references, the entity introduction, the incoming
//                             handler and the transactions
//   Kyn::AttrLogFlowOut<E>    the adapter's flow-out record (a flow, in the code), the part
//                             written once: one map of dirty keys per keyed collection
//   Kyn::DirtyBitSet<E>       the flow-out record's dirty bits, one per replicated attribute
//                             (has-synced for a keyed collection); FlowOut::KynDirtyBitSet0
//                             adds the named setters
//   Kyn::AttrLogForwarder<E, Adapter>
//                             the reactor that the adapter registers with its entity, at
//                             the head of its list: it turns each reaction into a call of
//                             the adapter's writer of the same name
//
// The named members of the concrete classes (onEnabled(), onPortConfig(key),
// kynHandlePortConfigSerializeColl(), KynDirtyBitSet0::kynIsEnabledDirtyIs(bool),
// kynIsPortConfigDirtyIs(key, flag), ...) are one-line forwards to the templates.
#pragma once

#include <OstraVorn/framework/AttrLogInterface.h>
#include <OstraVorn/framework/AttrLogValues.h>
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/HashMap.h>
#include <OstraVorn/framework/KynAttr.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Kyn {

// Attribute kinds as replication sees them.
template <class A>
inline constexpr bool isReplicated = A::kind != AttrKind::view && A::kind != AttrKind::constant;
template <class A>
inline constexpr bool isKeyed = A::kind == AttrKind::collection || A::kind == AttrKind::map;
// A keyed collection whose string values travel in pieces.
template <class A>
inline constexpr bool isPiecedString =
    A::kind == AttrKind::map && std::is_same_v<typename A::Value, String8>;

// The dirty bit of a replicated attribute: its place among the entity's replicated
// attributes in id order, counting from 1.
template <class A>
constexpr unsigned dirtyBitOf() {
  unsigned bit = 0;
  unsigned at = 0;
  A::Entity::forEachAttribute([&]<class B>(B) {
    if constexpr (isReplicated<B>) {
      ++at;
      if constexpr (std::is_same_v<A, B>) {
        bit = at;
      }
    }
  });
  return bit;
}
template <class E>
constexpr unsigned replicatedCount() {
  unsigned count = 0;
  E::forEachAttribute([&]<class B>(B) { count += isReplicated<B> ? 1 : 0; });
  return count;
}

// An entry of a dirty-key map: the key of a member whose change is still to be written, and a
// flag that only the removal answers; its presence alone is what counts.
template <class A>
class DirtyKeyEntry final : public MapMember<typename A::Key, bool> {
 public:
  using MapMember<typename A::Key, bool>::MapMember;
};

// The keys of a keyed collection whose change is still to be written, and where the flush's
// last walk over them stopped: the next walk goes on from there, so that draining many keys
// over many flushes never starts over at the table's first bucket.
template <class A>
class DirtyKeys final : public HashMap<DirtyKeyEntry<A>, typename A::Key, bool> {
 public:
  std::optional<typename A::Key> const& resumeKey() const noexcept { return resumeKey_; }
  void resumeKeyIs(std::optional<typename A::Key> key) noexcept { resumeKey_ = std::move(key); }

 private:
  std::optional<typename A::Key> resumeKey_;
};

namespace detail {
template <class E>
class AttrLogGates;
template <class List>
struct DirtyKeyMaps;
template <>
struct DirtyKeyMaps<TypeList<>> {
  using type = std::tuple<>;
};
template <class A, class... Rest>
struct DirtyKeyMaps<TypeList<A, Rest...>> {
  using RestType = typename DirtyKeyMaps<TypeList<Rest...>>::type;
  using type = std::conditional_t<isKeyed<A>,
                                  decltype(std::tuple_cat(std::declval<std::tuple<DirtyKeys<A>>>(),
                                                          std::declval<RestType>())),
                                  RestType>;
};
}  // namespace detail

// The dirty-bit set of a flow-out record: bit n belongs to the n-th replicated attribute in
// id order, counting from 1 (bit 0 is never used). For a plain or child attribute a set bit
// says that it changed and is still to be written (dirty); for a keyed collection, that the
// whole collection has been written since the flow-out record was made (has synced). The
// flow-out record's class derives from it the named setter of each bit.
template <class E>
class DirtyBitSet {
 public:
  static constexpr unsigned wordCount = replicatedCount<E>() / 32 + 1;

  // Dirty exactly the attributes from `start` on, synced exactly the collections before it,
  // comparing as unsigned numbers.
  explicit DirtyBitSet(AttributeId start) noexcept;

  template <class A>
  bool bit() const noexcept;
  template <class A>
  void bitIs(bool on) noexcept;
  // Whether a dirty bit is set or a collection is not yet synced.
  bool owesAttribute() const noexcept;
  // The n-th 32-bit word, bit 1 in word 0 first.
  std::uint32_t word(unsigned n) const noexcept { return words_[n]; }

 private:
  std::array<std::uint32_t, wordCount> words_{};
};

// The flow-out record's part that is written once for every entity: the dirty-key maps and
// their operations. The dirty-bit set lies in the concrete class, which names its setters.
template <class E>
class AttrLogFlowOut : public NboAttrLog::FlowOut {
 public:
  AttrLogFlowOut(Ptr<NboAttrLog::Out> const& out, Ptr<Entity::KynNboAttrLogSa> const& adapter,
                 ConnectDesc const& connection, bool flag, AttributeId start)
      : NboAttrLog::FlowOut(out, adapter, connection, flag, start) {}

  // The base's answer, any dirty bit, any dirty key, or any collection not yet synced.
  bool hasDirtyAttributes() const override;

  // The attribute's bit: dirty for a plain or child attribute, has-synced for a collection.
  template <class A>
  bool bit() const noexcept {
    return bits().template bit<A>();
  }
  template <class A>
  void bitIs(bool on) noexcept {
    bits().template bitIs<A>(on);
  }

  template <class A>
  DirtyKeys<A>& dirtyKeys() noexcept {
    return std::get<DirtyKeys<A>>(maps_);
  }
  template <class A>
  DirtyKeys<A> const& dirtyKeys() const noexcept {
    return std::get<DirtyKeys<A>>(maps_);
  }
  // kynIs*DirtyIs(key, flag): stores the flag in the key's entry, making one if needed.
  template <class A>
  void dirtyKeyIs(typename A::Key const& key, bool flag);
  // newKynIs*Dirty(key, flag): a new entry for a key that is not present.
  template <class A>
  Ptr<DirtyKeyEntry<A>> newDirtyKey(typename A::Key const& key, bool flag);
  // kynIs*DirtyDel(key): removes the key's entry and answers its flag; false when absent.
  template <class A>
  bool dirtyKeyDel(typename A::Key const& key);
  // kynIs*DirtyDel(iterator): the same for the entry an iterator stands on; the iterator
  // is not moved.
  template <class A>
  bool dirtyKeyDel(typename DirtyKeys<A>::Iterator& at);

 private:
  // The concrete flow-out record's dirty-bit set (every flow-out record of E is one).
  DirtyBitSet<E>& bits() noexcept;
  DirtyBitSet<E> const& bits() const noexcept;

  typename detail::DirtyKeyMaps<typename E::KynAttributeList>::type maps_;
};

// The reactor that an adapter registers with its entity.
template <class E, class Adapter>
class AttrLogForwarder : public E::Notifiee {
 public:
  // Bound to the entity as a weak notifier, registered (at the head of the list, its
  // reactor being the adapter), notification on. The forwarder keeps the adapter as a
  // plain pointer, taking no reference.
  AttrLogForwarder(Ptr<E> const& entity, Ptr<Adapter> const& adapter);
  // A new forwarder with notification on, as a Ptr<Adapter::KynNboAttrLogSaAdapter_>; the
  // adapter's constructor is the one caller.
  static auto KynNboAttrLogSaAdapter_Is(Ptr<E> const& entity, Ptr<Adapter> const& adapter);

  Ptr<PtrInterface::NotifieeConst> kynReactor() const override;
  PtrInterface::NotifieeConst* kynRawReactor() const override { return adapter_; }
  Ptr<Adapter> kynReactorAdapter() const { return Ptr<Adapter>(adapter_); }
  // Plain: the forwarder takes no reference on its adapter.
  void kynReactorAdapterIs(Ptr<Adapter> const& adapter) noexcept { adapter_ = adapter.ptr(); }

  void hasNotificationActiveIs(bool active) override;
  virtual void kynDoZombieReactors(bool marked);
  void onZeroReferences() override;
  void onNotificationException(AttributeId id) override;

 protected:
  // The adapter while the forwarder is bound to one; every reaction does nothing without.
  Adapter* adapter() const noexcept { return adapter_; }
  // A reaction: the change goes to the adapter's writer of the attribute.
  template <class A>
  void forward() const {
    if (adapter_ == nullptr) {
      return;
    }
    if constexpr (A::kind == AttrKind::child) {
      adapter_->template reactChild<A>();
    } else {
      adapter_->template writeAttribute<A>();
    }
  }
  template <class A>
  void forwardKey(typename A::Key const& key) const {
    if (adapter_ != nullptr) {
      adapter_->template reactKeyed<A>(key);
    }
  }

 private:
  Adapter* adapter_;
};

template <class E>
class AttrLogAdapter : public Entity::KynNboAttrLogSa {
 public:
  using EntityType = E;
  // The concrete classes, complete only once the adapter's members are instantiated: the
  // flow-out record made is a Self::FlowOut and the forwarder a Self::KynNboAttrLogSaAdapter_.
  using Self = typename E::KynNboAttrLogSa;
  using FlowRecord = AttrLogFlowOut<E>;
  using Forwarder = AttrLogForwarder<E, Self>;

  AttrLogAdapter(Kyn_BitSet bits, Ptr<E> const& entity, std::uint32_t number,
                 Ptr<NboAttrLog::Out> const& out, PtrInterface* context);
  ~AttrLogAdapter() override;

  Ptr<E> notifier() const;
  Kyn::Entity* kynNotifierEntity() const override;
  void notifierIs(Ptr<PtrInterface const> const& notifier) override;
  void hasNotificationActiveIs(bool active) override;
  virtual void kynDoZombieReactors(bool marked);
  void syncModeIs(SyncMode mode) override;
  void doNotification(AttributeId id, void* key) override;
  void kynInstantiateSerialize() override;
  void doRemountSelf(Ptr<NboAttrLog::Out> const& out) override;

  // The flow-out record.
  Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out, ConnectDesc const& connection,
                                     bool flag, AttributeId start) override;
  // The current flow-out record, a Ptr<Self::FlowOut>; null without one.
  auto flowOut() const noexcept;
  void freeResyncState(Ptr<NboAttrLog::FlowOut> const& flow) override;

  // The flush, in attribute-id order.
  AttributeId handleAttrFlowOut(AttributeId id) override;

  // The entity introduction.
  void doSerializeOrphan() override;

  // Incoming messages and transactions.
  void handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                 std::uint32_t number, Ptr<NboAttrLog::In> const& in) override;
  void handleAttrTransaction(AttributeId id, AttrTransactionType type,
                             std::uint32_t number) override;

  // What the named members forward to.

  // on*Attr*() of a plain attribute.
  template <class A>
  void writeAttribute();
  // on*C*(key) of a keyed collection.
  template <class A>
  void reactKeyed(typename A::Key const& key);
  // kynHandle*C*SerializeSing: true when the member's message is complete or nothing is to
  // be written (the collections whose strings travel in pieces answer it; the others' named
  // members drop it).
  template <class A>
  bool serializeSing(typename A::Key const& key, typename A::Value const& value, bool deleted);
  // The named member's form of it: the answer only where strings travel in pieces.
  template <class A>
  auto serializeSingNamed(typename A::Key const& key, typename A::Value const& value,
                          bool deleted) {
    if constexpr (isPiecedString<A>) {
      return serializeSing<A>(key, value, deleted);
    } else {
      static_cast<void>(serializeSing<A>(key, value, deleted));
    }
  }
  // kynHandle*C*SerializeColl: true when nothing of the collection is left for this flow.
  template <class A>
  bool serializeColl();
  // on*Child*() of a child attribute.
  template <class A>
  void reactChild();
  // *child*NboAttrLogAdapterIs: finds or makes the child's adapter on this adapter's own
  // output and writes the child reference, unless the adapter found says otherwise.
  template <class A>
  Ptr<typename A::Value::KynNboAttrLogSa> childAdapterIs(Kyn_BitSet bits,
                                                         Ptr<typename A::Value> const& child,
                                                         std::uint32_t number,
                                                         Ptr<NboAttrLog::Out> const& out,
                                                         PtrInterface* entry);
  // *child*NboAttrLogAdapterDel: detaches the child's adapter on this output.
  template <class A>
  Ptr<typename A::Value::KynNboAttrLogSa> childAdapterDel(Ptr<typename A::Value> const& child);

 protected:
  Ptr<Forwarder> const& forwarder() const noexcept { return forwarder_; }

 private:
  // The flush's steps. Where a flush called with an id walks from (walks true), or else
  // what it answers.
  struct FlushStart {
    bool walks;
    AttributeId id;
  };
  // One attribute of the walk: its id, whether it is a keyed collection, and its step, which
  // answers false for a collection of which something is left for this flow.
  struct FlushStep {
    AttributeId id;
    bool keyed;
    bool (AttrLogAdapter::*write)(FlowRecord& flow);
  };
  // The replicated attributes in id order.
  static constexpr auto flushSteps();
  // Clears the pause bit and sends the aborts that the flow-out record owes.
  void flushBegin(FlowRecord& flow);
  FlushStart flushStart(AttributeId id);
  // Walks from an attribute of the table; answers where the next call resumes, 0 when done.
  AttributeId flushWalk(FlowRecord& flow, AttributeId start);
  template <class A>
  bool flushAttribute(FlowRecord& flow);

  // The child writer's steps. The child bits are those that a child's adapter is given.
  // Binds the child of a reference that the other end sent to the adapter it names.
  template <class A>
  void bindReceivedChild(E& entity, Ptr<NboAttrLog::Out> const& own, Kyn_BitSet bits);
  // Writes the child reference through the child's adapter and answers it; null when the
  // reference waits for the adapter's entity id.
  template <class A>
  Ptr<typename A::Value::KynNboAttrLogSa> referenceChild(Ptr<typename A::Value> const& child,
                                                         Ptr<NboAttrLog::Out> const& own,
                                                         Kyn_BitSet bits);
  // Notes the child attribute for a later flush and pauses the one running.
  template <class A>
  void deferChildReference(Ptr<NboAttrLog::Demuxer> const& demuxer);

  // serializeSing past the gates, which the caller has run.
  template <class A>
  bool writeMember(detail::AttrLogGates<E>& gates, typename A::Key const& key,
                   typename A::Value const& value, bool deleted);

  Ptr<Forwarder> forwarder_;
  E* entity_ = nullptr;
};

}  // namespace Kyn

// The named members. A writer is virtual, as the runtime and the incoming handler call it
// through the adapter's table; the forwarder calls the adapter's own directly.

#define KYN_ADAPTER_MEMBERS(kind, ...) KYN_DISPATCH(KYN_ADAPTER_MEMBERS, kind, __VA_ARGS__)
#define KYN_ADAPTER_MEMBERS_Plain(id, name, Name, Type, Key, def)                                  \
  virtual void on##Name() { this->template writeAttribute<KynEntity::Name##Attr>(); }
#define KYN_ADAPTER_MEMBERS_Keyed(Name, Type, Key)                                                 \
  /* NOLINTNEXTLINE(performance-unnecessary-value-param) */                                        \
  virtual void on##Name(Key key) { this->template reactKeyed<KynEntity::Name##Attr>(key); }        \
  /* NOLINTNEXTLINE(performance-unnecessary-value-param) */                                        \
  auto kynHandle##Name##SerializeSing(Key key, Type const& value, bool deleted) {                  \
    return this->template serializeSingNamed<KynEntity::Name##Attr>(key, value, deleted);          \
  }                                                                                                \
  bool kynHandle##Name##SerializeColl() {                                                          \
    return this->template serializeColl<KynEntity::Name##Attr>();                                  \
  }
#define KYN_ADAPTER_MEMBERS_Collection(id, name, Name, Type, Key, def)                             \
  KYN_ADAPTER_MEMBERS_Keyed(Name, Type, Key)
#define KYN_ADAPTER_MEMBERS_Map(id, name, Name, Type, Key, def)                                    \
  KYN_ADAPTER_MEMBERS_Keyed(Name, Type, Key)
#define KYN_ADAPTER_MEMBERS_View(id, name, Name, Type, Key, def)
#define KYN_ADAPTER_MEMBERS_Constant(id, name, Name, Type, Key, def)
#define KYN_ADAPTER_MEMBERS_Child(id, name, Name, Type, Key, def)                                  \
  virtual void on##Name() { this->template reactChild<KynEntity::Name##Attr>(); }                  \
  ::Kyn::Ptr<Type::KynNboAttrLogSa> name##NboAttrLogAdapterIs(                                     \
      ::Kyn::PtrInterface::NotifieeConst::Kyn_BitSet bits, ::Kyn::Ptr<Type> const& child,          \
      unsigned number, ::Kyn::Ptr<::Kyn::NboAttrLog::Out> const& out,                              \
      ::Kyn::PtrInterface* entry) {                                                                \
    return this->template childAdapterIs<KynEntity::Name##Attr>(bits, child, number, out, entry);  \
  }                                                                                                \
  ::Kyn::Ptr<Type::KynNboAttrLogSa> name##NboAttrLogAdapterDel(::Kyn::Ptr<Type> const& child) {    \
    return this->template childAdapterDel<KynEntity::Name##Attr>(child);                           \
  }                                                                                                \
  /* Kept for the runtime's lookup by child; the adapter keeps no pointer to it. */                \
  ::Kyn::Ptr<Type::KynNboAttrLogSa> name##NboAttrLogAdapter(::Kyn::Ptr<Type const> const&) const { \
    return nullptr;                                                                                \
  }

// The forwarder's reactions: each hands the change to the writer that the adapter's member of
// the same name calls, so that a keyed one does not copy its counted key once more.
#define KYN_ADAPTER_FORWARDS(kind, ...) KYN_DISPATCH(KYN_ADAPTER_FORWARDS, kind, __VA_ARGS__)
#define KYN_ADAPTER_FORWARDS_Plain(id, name, Name, Type, Key, def)                                 \
  void on##Name() override { this->template forward<KynEntity::Name##Attr>(); }
#define KYN_ADAPTER_FORWARDS_Child KYN_ADAPTER_FORWARDS_Plain
#define KYN_ADAPTER_FORWARDS_Keyed(Name, Key)                                                      \
  /* NOLINTNEXTLINE(performance-unnecessary-value-param) */                                        \
  void on##Name(Key key) override { this->template forwardKey<KynEntity::Name##Attr>(key); }
#define KYN_ADAPTER_FORWARDS_Collection(id, name, Name, Type, Key, def)                            \
  KYN_ADAPTER_FORWARDS_Keyed(Name, Key)
#define KYN_ADAPTER_FORWARDS_Map(id, name, Name, Type, Key, def)                                   \
  KYN_ADAPTER_FORWARDS_Keyed(Name, Key)
#define KYN_ADAPTER_FORWARDS_View(id, name, Name, Type, Key, def)
#define KYN_ADAPTER_FORWARDS_Constant(id, name, Name, Type, Key, def)

// The dirty-bit set's named setters: kynIs*Attr*DirtyIs for a plain or child attribute,
// kyn*Attr*HasSyncedIs for a keyed collection.
#define KYN_DIRTY_BIT_SETTERS(kind, ...) KYN_DISPATCH(KYN_DIRTY_BIT_SETTERS, kind, __VA_ARGS__)
#define KYN_DIRTY_BIT_SETTERS_Plain(id, name, Name, Type, Key, def)                                \
  void kynIs##Name##DirtyIs(bool on) noexcept { this->template bitIs<KynEntity::Name##Attr>(on); }
#define KYN_DIRTY_BIT_SETTERS_Child KYN_DIRTY_BIT_SETTERS_Plain
#define KYN_DIRTY_BIT_SETTERS_Keyed(Name)                                                          \
  void kyn##Name##HasSyncedIs(bool on) noexcept { this->template bitIs<KynEntity::Name##Attr>(on); }
#define KYN_DIRTY_BIT_SETTERS_Collection(id, name, Name, Type, Key, def)                           \
  KYN_DIRTY_BIT_SETTERS_Keyed(Name)
#define KYN_DIRTY_BIT_SETTERS_Map(id, name, Name, Type, Key, def) KYN_DIRTY_BIT_SETTERS_Keyed(Name)
#define KYN_DIRTY_BIT_SETTERS_View(id, name, Name, Type, Key, def)
#define KYN_DIRTY_BIT_SETTERS_Constant(id, name, Name, Type, Key, def)

// The flow-out record's dirty-key entry classes and operations, one set per keyed collection.
#define KYN_DIRTY_KEY_MEMBERS(kind, ...) KYN_DISPATCH(KYN_DIRTY_KEY_MEMBERS, kind, __VA_ARGS__)
#define KYN_DIRTY_KEY_MEMBERS_Plain(id, name, Name, Type, Key, def)
#define KYN_DIRTY_KEY_MEMBERS_Child(id, name, Name, Type, Key, def)
#define KYN_DIRTY_KEY_MEMBERS_Keyed(Name, Key)                                                     \
  using KynKynIs##Name##Dirty = ::Kyn::DirtyKeyEntry<KynEntity::Name##Attr>;                       \
  /* NOLINTNEXTLINE(performance-unnecessary-value-param) */                                        \
  ::Kyn::Ptr<KynKynIs##Name##Dirty> newKynIs##Name##Dirty(Key key, bool flag) {                    \
    return this->template newDirtyKey<KynEntity::Name##Attr>(key, flag);                           \
  }                                                                                                \
  /* NOLINTNEXTLINE(performance-unnecessary-value-param) */                                        \
  void kynIs##Name##DirtyIs(Key key, bool flag) {                                                  \
    this->template dirtyKeyIs<KynEntity::Name##Attr>(key, flag);                                   \
  }                                                                                                \
  /* NOLINTNEXTLINE(performance-unnecessary-value-param) */                                        \
  bool kynIs##Name##DirtyDel(Key key) {                                                            \
    return this->template dirtyKeyDel<KynEntity::Name##Attr>(key);                                 \
  }                                                                                                \
  bool kynIs##Name##DirtyDel(typename ::Kyn::DirtyKeys<KynEntity::Name##Attr>::Iterator& at) {     \
    return this->template dirtyKeyDel<KynEntity::Name##Attr>(at);                                  \
  }
#define KYN_DIRTY_KEY_MEMBERS_Collection(id, name, Name, Type, Key, def)                           \
  KYN_DIRTY_KEY_MEMBERS_Keyed(Name, Key)
#define KYN_DIRTY_KEY_MEMBERS_Map(id, name, Name, Type, Key, def)                                  \
  KYN_DIRTY_KEY_MEMBERS_Keyed(Name, Key)
#define KYN_DIRTY_KEY_MEMBERS_View(id, name, Name, Type, Key, def)
#define KYN_DIRTY_KEY_MEMBERS_Constant(id, name, Name, Type, Key, def)

// At namespace scope, after the entity class.
#define KYN_ATTR_LOG_ADAPTER(Self, TABLE)                                                          \
  class Self::KynNboAttrLogSa final : public ::Kyn::AttrLogAdapter<Self> {                         \
   public:                                                                                         \
    using KynEntity = Self;                                                                        \
    using KynAdapter = Self::KynNboAttrLogSa;                                                      \
    using AttrLogAdapter::AttrLogAdapter;                                                          \
                                                                                                   \
    class FlowOut final : public ::Kyn::AttrLogFlowOut<Self> {                                     \
     public:                                                                                       \
      class KynDirtyBitSet0 final : public ::Kyn::DirtyBitSet<Self> {                              \
       public:                                                                                     \
        using DirtyBitSet::DirtyBitSet;                                                            \
        TABLE(KYN_DIRTY_BIT_SETTERS)                                                               \
      };                                                                                           \
                                                                                                   \
      FlowOut(::Kyn::Ptr<::Kyn::NboAttrLog::Out> const& out,                                       \
              ::Kyn::Ptr<::Kyn::Entity::KynNboAttrLogSa> const& adapter,                           \
              ::Kyn::ConnectDesc const& connection, bool flag, ::Kyn::AttributeId start)           \
          : AttrLogFlowOut(out, adapter, connection, flag, start), kynDirtyBitSet0_(start) {}      \
                                                                                                   \
      KynDirtyBitSet0& kynDirtyBitSet0() noexcept { return kynDirtyBitSet0_; }                     \
      KynDirtyBitSet0 const& kynDirtyBitSet0() const noexcept { return kynDirtyBitSet0_; }         \
      TABLE(KYN_DIRTY_KEY_MEMBERS)                                                                 \
                                                                                                   \
     private:                                                                                      \
      KynDirtyBitSet0 kynDirtyBitSet0_;                                                            \
    };                                                                                             \
    class KynNboAttrLogSaAdapter_ final : public ::Kyn::AttrLogForwarder<Self, KynAdapter> {       \
     public:                                                                                       \
      using AttrLogForwarder::AttrLogForwarder;                                                    \
      TABLE(KYN_ADAPTER_FORWARDS)                                                                  \
    };                                                                                             \
                                                                                                   \
    TABLE(KYN_ADAPTER_MEMBERS)                                                                     \
  };

// In one source of the entity type.
#define KYN_ATTR_LOG_ADAPTER_DEFINITIONS(Self)                                                     \
  bool Self::kynOwnsNboAttrLogSa(::Kyn::Entity::KynNboAttrLogSa const& adapter) const {            \
    return dynamic_cast<Self::KynNboAttrLogSa const*>(&adapter) != nullptr;                        \
  }                                                                                                \
  ::Kyn::Ptr<::Kyn::Entity::KynNboAttrLogSa> Self::kynNewNboAttrLogSa(                             \
      ::Kyn::PtrInterface::NotifieeConst::Kyn_BitSet bits, unsigned number,                        \
      ::Kyn::Ptr<::Kyn::NboAttrLog::Out> const& out, ::Kyn::PtrInterface* context) {               \
    return ::Kyn::make<Self::KynNboAttrLogSa>(bits, ::Kyn::Ptr<Self>(this), number, out, context); \
  }

#include <OstraVorn/framework/AttrLogCollections.h>  // IWYU pragma: export
#include <OstraVorn/framework/AttrLogCore.h>         // IWYU pragma: export
#include <OstraVorn/framework/AttrLogIncoming.h>     // IWYU pragma: export
