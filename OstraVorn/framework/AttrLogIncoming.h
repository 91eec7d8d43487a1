// The adapter's incoming side: the messages that the other end sends about the entity, and
// the transaction markers that frame its resend of a collection. One code for every entity,
// driven by its attribute table.
//
// A message arrives in one of two modes:
//   apply   no input is given: the adapter reads the message from its output's reverse
//           input, checks it whole, and applies it through the entity's own mutator, so the
//           entity's reactors hear it as a local change. Meanwhile the adapter is busy: its
//           own writer, the first reactor that the change reaches, sends nothing back and
//           clears the flag.
//   answer  an input is given: the adapter reads and checks the message from it, drops it,
//           and runs its own writer for the attribute instead.
// Every check runs before anything is applied, so a refused message changes nothing.
//
// Besides the entity's attributes an adapter takes three messages of the log itself:
//   135        the other end's sync mode, applied to every adapter of the entity's id
//   144, -144  an envelope, in which the entities with a child entity look for a message
//              about their child (its integers up to the envelope's length; the child's
//              data at the envelope's data offset)
// Every other id goes to the runtime base, which skips it.
//
// A transaction marker (begin, abort, end) frames the other end's resend of a keyed
// collection: a begin marks every member for deletion, each member received clears its own
// mark, and the end removes those still marked, that is the members that the other end no
// longer has. An abort drops a string value received in part. A begin on a child attribute
// marks the child's adapter as waiting for its reference.
//
// A part of AttrLogAdapter.h, which includes it after the declarations that it defines;
// it does not include AttrLogAdapter.h back, and is never included on its own.
#pragma once

#include <OstraVorn/framework/AttrLogValues.h>
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/HashMap.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/runtime/Dir.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace Kyn {

namespace detail {

inline constexpr AttributeId envelopeId = 144;

template <class E>
constexpr bool hasChildAttribute() {
  bool found = false;
  E::forEachAttribute([&]<class A>(A) { found = found || A::kind == AttrKind::child; });
  return found;
}
// Whether the entity has attributes that transactions frame: keyed collections or children.
template <class E>
constexpr bool hasTransactionAttributes() {
  bool found = false;
  E::forEachAttribute(
      [&]<class A>(A) { found = found || isKeyed<A> || A::kind == AttrKind::child; });
  return found;
}

// Sets a bit of the adapter's flag word for its lifetime when asked to, and clears it at the
// end, however the scope is left.
class AdapterFlagScope {
 public:
  AdapterFlagScope(StreamAdapter& adapter, std::uint32_t bit, bool on) noexcept
      : adapter_(on ? &adapter : nullptr), bit_(bit) {
    if (adapter_ != nullptr) {
      adapter_->flagsIs(bit_, true);
    }
  }
  ~AdapterFlagScope() {
    if (adapter_ != nullptr) {
      adapter_->flagsIs(bit_, false);
    }
  }
  AdapterFlagScope(AdapterFlagScope const&) = delete;
  AdapterFlagScope& operator=(AdapterFlagScope const&) = delete;

 private:
  StreamAdapter* adapter_;
  std::uint32_t bit_;
};

// Lends an input a known string for its lifetime (In::knownStringIs), and takes it back.
class KnownStringScope {
 public:
  KnownStringScope(NboAttrLog::In& in, String8 const* known) noexcept : in_(in) {
    in_.knownStringIs(known);
  }
  ~KnownStringScope() { in_.knownStringIs(nullptr); }
  KnownStringScope(KnownStringScope const&) = delete;
  KnownStringScope& operator=(KnownStringScope const&) = delete;

 private:
  NboAttrLog::In& in_;
};

// A collection's key. An enumeration key must name one of its enumerators: unlike a value,
// a key that names none is refused with the type's RangeException.
template <class K>
K readKey(NboAttrLog::In& in) {
  if constexpr (std::is_enum_v<K>) {
    return kynEnumInstance(static_cast<K const*>(nullptr), in.nextU32());
  } else {
    return AttrLogValue::read<K>(in);
  }
}

// Drops the string value that a flow-in holds in part, with its key.
inline void dropPartialString(NboAttrLog::FlowIn& flowIn, AttributeId id) noexcept {
  NboAttrLog::kynFlowInIteratorDel(&flowIn, id);
  flowIn.idxIs(nullptr);
}

// One message, as the incoming handler reads it.
template <class E>
class IncomingMessage {
 public:
  using Adapter = AttrLogAdapter<E>;

  IncomingMessage(Adapter& adapter, E& entity, NboAttrLog::In& in, bool applying,
                  std::uint32_t number) noexcept
      : adapter_(adapter),
        entity_(entity),
        in_(in),
        applying_(applying),
        number_(number),
        entry_(in.position()),
        entryRemaining_(in.remaining()) {}

  // Reads an envelope up to the message about the entity's child that it holds: answers that
  // message's id, or the envelope's own when it holds none.
  AttributeId envelope(AttributeId id) {
    std::uint32_t const length = in_.nextU16();
    dataOffset_ = in_.nextU16();
    if (length > entryRemaining_ || dataOffset_ > entryRemaining_) {
      throwInternalException(format(
          "attribute log: an envelope of %u bytes with its data at %u, in a message of %u bytes",
          length, dataOffset_, entryRemaining_));
    }
    AttributeId found = id;
    while (consumed() < length) {
      std::int32_t const item = in_.nextint();
      if (isChildId(item)) {
        if (consumed() > length) {
          throwInternalException(format(
              "attribute log: an envelope of %u bytes ends inside its integer %d", length, item));
        }
        in_.positionIs(entry_ + length);
        found = item;
        break;
      }
    }
    if (found > 0) {
      static_cast<void>(in_.nextU32());
    }
    return found;
  }

  // Handles a message about one of the entity's own attributes; false for any other id.
  bool dispatch(AttributeId id) {
    bool handled = false;
    E::forEachAttribute([&]<class A>(A) {
      if constexpr (isReplicated<A>) {
        if (handled) {
          return;
        }
        if (id == A::id) {
          handled = true;
          if constexpr (A::kind == AttrKind::plain) {
            plain<A>();
          } else if constexpr (A::kind == AttrKind::child) {
            child<A>();
          } else if constexpr (isPiecedString<A>) {
            piece<A>();
          } else {
            update<A>();
          }
        } else if constexpr (isKeyed<A> || A::kind == AttrKind::child) {
          if (id == -A::id) {
            handled = true;
            if constexpr (A::kind == AttrKind::child) {
              childGone<A>();
            } else {
              removal<A>();
            }
          }
        }
      }
    });
    return handled;
  }

  // The other end's sync mode, for every adapter of this entity's id on any log.
  void syncMode() {
    StreamAdapter::SyncMode const mode = StreamAdapter::SyncModeInstance(in_.nextU32());
    if (adapter_.hasUnifiedEntityId()) {
      for (auto at = NboAttrLog::globalNboAttrLogDemuxerManager().nboDemuxerIterator(); at;
           at.advance()) {
        // Looked up and matched under that log's lock; the reactors run outside it.
        Ptr<StreamAdapter> const matching = (*at)->reactorOf(adapter_.entityId(), entity_);
        if (matching) {
          AdapterFlagScope const applied(*matching, AttrLogFlag::syncModeApplied, true);
          matching->syncModeIs(mode);
        }
      }
    }
    msgChannelModeIs(MsgChannel::Mode::synced);
    if (mode != StreamAdapter::SyncMode::live) {
      return;
    }
    Ptr<Entity> const parent = entity_.parent();
    auto* const dir = dynamic_cast<Dir*>(parent.ptr());
    if (dir == nullptr) {
      return;
    }
    // What the directory's watchers do next is theirs to send.
    if (applying_) {
      adapter_.flagsIs(AttrLogFlag::busy, false);
    }
    Ptr<Dir::Entry> const entry = dir->entry(entity_.name());
    if (entry && entry->entity() == &entity_) {
      entry->stateIs(static_cast<std::uint32_t>(Dir::Entry::State::synced));
    }
  }

 private:
  std::uint32_t consumed() const noexcept { return in_.position() - entry_; }

  static bool isChildId(std::int32_t id) noexcept {
    bool found = false;
    E::forEachAttribute([&]<class A>(A) {
      if constexpr (A::kind == AttrKind::child) {
        found = found || id == A::id || id == -A::id;
      }
    });
    return found;
  }

  template <class T>
  T readValue() {
    bool unknown = false;
    T value = AttrLogValue::read<T>(in_, &unknown);
    if (unknown) {
      if (NboAttrLog::Demuxer* const demuxer = adapter_.streamDemuxer()) {
        demuxer->unknownEnumsInc(1);
      }
    }
    return value;
  }

  NboAttrLog::Demuxer& demuxer() const {
    NboAttrLog::Demuxer* const demuxer = adapter_.streamDemuxer();
    if (demuxer == nullptr) {
      throwInternalException(
          format("attribute log: the adapter of %s has no demultiplexer for its flow-in",
                 entity_.fullName().charPtr()));
    }
    return *demuxer;
  }

  void msgChannelModeIs(MsgChannel::Mode mode) const noexcept {
    if (MsgChannel::Constrainer::KynEntry* const entry = adapter_.msgChannelEntry()) {
      entry->modeIs(mode);
    }
  }

  template <class A>
  void plain() {
    auto const value = readValue<typename A::Value>();
    if (applying_) {
      EntityOps::change<A>(entity_, value);
    } else {
      adapter_.template writeAttribute<A>();
    }
  }

  // A member of a keyed collection: a record that holds its key, or a key and a value.
  template <class A>
  void update() {
    if constexpr (A::kind == AttrKind::collection) {
      if constexpr (std::same_as<typename A::Key, String8>) {
        if (applying_) {
          applyRecord<A>();
          return;
        }
      }
      auto const record = readValue<typename A::Value>();
      member<A>(record.kynKey(), record);
    } else {
      auto const key = readKey<typename A::Key>(in_);
      auto const value = readValue<typename A::Value>();
      member<A>(key, value);
    }
  }

  template <class A>
  void member(typename A::Key const& key, typename A::Value const& value) {
    if (applying_) {
      applyMember<A>(key, value);
    } else {
      adapter_.template reactKeyed<A>(key);
    }
  }

  // A received member carries no deletion mark, so the end of a resend keeps it.
  template <class A>
  void applyMember(typename A::Key const& key, typename A::Value const& value) {
    EntityOps::setReceived<A>(entity_, key, value);
  }

  // A record of a table keyed by strings, applied. When the record begins with a string, as
  // one does with its key first, the table is searched for those bytes before the record is
  // read, and the input reads them as the member's stored key, or as a string made here
  // once: the key is hashed once, and a member present keeps its key. Reading calls nobody,
  // so the place found still holds when the record's key turns out to be that string.
  template <class A>
  void applyRecord() {
    auto const& table = entity_.*A::field;
    std::string_view bytes;
    if (!in_.peekString(bytes)) {
      auto const record = readValue<typename A::Value>();
      EntityOps::setReceived<A>(entity_, record.kynKey(), record);
      return;
    }
    std::uint32_t const hash = table.hashOfBytes(bytes);
    EntityOps::Place<A> const place{table.findBytes(bytes, hash), hash};
    std::optional<String8> made;
    if (place.member == nullptr) {
      made.emplace(bytes);
    }
    String8 const& key = place.member != nullptr ? place.member->key() : *made;
    KnownStringScope const known(in_, &key);
    auto const record = readValue<typename A::Value>();
    bool const found = record.kynKey().data() == key.data();
    EntityOps::setReceived<A>(entity_, record.kynKey(), record, found ? &place : nullptr);
  }

  template <class A>
  void removal() {
    auto const key = readKey<typename A::Key>(in_);
    if (applying_) {
      static_cast<void>(EntityOps::del<A>(entity_, key));
    } else {
      adapter_.template reactKeyed<A>(key);
    }
  }

  // One piece of a string member. A value in several pieces is built up in the entity's
  // flow-in, and applied once its last piece is there; at most one value is unfinished.
  template <class A>
  void piece() {
    using Key = typename A::Key;
    NboAttrLog::In::LimitAnchor const bound(in_, number_);
    auto const key = readKey<Key>(in_);
    msgChannelModeIs(MsgChannel::Mode::member);
    if (!applying_) {
      adapter_.template reactKeyed<A>(key);
      return;
    }
    // The entity's flow-in, which holds a value received in part; only pieces look for it.
    NboAttrLog::Demuxer* const flows = adapter_.streamDemuxer();
    Ptr<NboAttrLog::FlowIn> const held =
        flows != nullptr ? flows->flowIn(adapter_.entityId()) : nullptr;
    Key const* const saved = held ? NboAttrLog::kynFlowInIdx<Key>(held.ptr()) : nullptr;
    bool const continuation = saved != nullptr && *saved == key;
    String8::Iterator fresh;
    String8::Iterator& into =
        continuation ? *NboAttrLog::kynFlowInIterator(held.ptr(), A::id, false) : fresh;
    in_ >> into;
    if (!NboAttrLog::piecesMissing(into)) {
      String8 const value(into);
      if (continuation) {
        dropPartialString(*held, A::id);
        demuxer().flowInDel(adapter_.entityId());
      }
      applyMember<A>(key, value);
      return;
    }
    if (continuation) {
      return;
    }
    if (held && (held->iter() != nullptr || held->idx() != nullptr)) {
      // The other end aborts an unfinished value before it starts another, so these bytes
      // are not the stream that the log was reading; and the pieces of the new value that
      // follow, read without this first one, would make a value that nobody set.
      dropPartialString(*held, held->aid());
      in_.breakWith(
          format("a value in pieces of attribute %d began while another was unfinished", A::id));
    }
    Ptr<NboAttrLog::FlowIn> const flowIn = demuxer().flowInIs(adapter_.entityId());
    NboAttrLog::kynFlowInIdxEnq(flowIn, key);
    NboAttrLog::kynFlowInIteratorIs(flowIn.ptr(), A::id, fresh);
  }

  // The other end's child: its name, then the entity id of the other end's child adapter,
  // which the adapter's child reaction binds the child's adapter to.
  template <class A>
  void child() {
    Name const name(in_.nextString());
    if (dataOffset_ != 0) {
      in_.positionIs(entry_ + dataOffset_);
    }
    if (!applying_) {
      adapter_.template reactChild<A>();
      return;
    }
    checkChildId<A>(name, NboAttrLog::Demuxer::fromLog(peekEntityId()));
    auto const kept = EntityOps::childIs<A>(entity_, name);
    if (adapter_.flag(AttrLogFlag::busy)) {
      // The child of that name was there already, so nobody was told.
      EntityId const id = peekEntityId();
      Ptr<typename A::Value> const present = EntityOps::childRead<A>(entity_);
      if (demuxer().checkEphemeralEntityDeletion(present.ptr(), id, false)) {
        static_cast<void>(EntityOps::childDel<A>(entity_));
        // The removal's writer took the busy flag: the new child is received as well.
        AdapterFlagScope const busy(adapter_, AttrLogFlag::busy, true);
        static_cast<void>(EntityOps::childIs<A>(entity_, name));
      } else {
        adapter_.template reactChild<A>();
      }
    }
    msgChannelModeIs(MsgChannel::Mode::member);
  }

  template <class A>
  void childGone() {
    if (applying_) {
      static_cast<void>(EntityOps::childDel<A>(entity_));
    } else {
      adapter_.template reactChild<A>();
    }
  }

  // The entity id of the other end's child adapter must be one of the log's, and free here
  // unless the child of that name holds it already: the child's adapter is bound to it once
  // the child is made, and nothing is made for a reference that cannot be bound. An id that
  // this end gives out is never free: only the child that holds it may be named by it. One
  // of the other end's ids that an adapter of another entity holds here was given to that
  // entity before, so what follows is not the stream that the log was reading: it ends.
  template <class A>
  void checkChildId(Name const& name, EntityId const& id) {
    using NboAttrLog::Demuxer;
    bool usable = (id.first() & 1u) != 0 && id.first() != Demuxer::logEntityId.first();
    Ptr<StreamAdapter> const bound = usable ? demuxer().reactor(id) : nullptr;
    if (bound) {
      Ptr<typename A::Value> const present = EntityOps::childRead<A>(entity_);
      usable = present && present->name() == name && bound->kynNotifierEntity() == present.ptr();
    } else if (usable) {
      usable = !Demuxer::ownsId(id);
    }
    if (usable) {
      return;
    }
    String8 const reason =
        format("the child %s of %s comes with the entity id %u.%u, which is not free for it",
               String8(name).charPtr(), entity_.fullName().charPtr(), id.first(), id.second());
    if (bound && !Demuxer::ownsId(id)) {
      in_.breakWith(reason);
    }
    throwInternalException("attribute log: " + reason);
  }

  // The entity id at the read position, which stays there.
  EntityId peekEntityId() {
    std::uint32_t const at = in_.position();
    EntityId const id = in_.nextEntityId();
    in_.positionIs(at);
    return id;
  }

  Adapter& adapter_;
  E& entity_;
  NboAttrLog::In& in_;
  bool applying_;
  std::uint32_t number_;
  // Where the message started, and how many bytes it held from there.
  std::uint32_t entry_;
  std::uint32_t entryRemaining_;
  // Where an envelope's child data start, from the message's start; 0 without an envelope.
  std::uint32_t dataOffset_ = 0;
};

// Whether a member of the table is marked for deletion: a walk along its chains that holds
// no member and calls nobody.
template <class Table>
bool anyMarked(Table const& table) noexcept {
  std::uint32_t const buckets = table.bucketCount();
  for (std::uint32_t bucket = 0; bucket < buckets; ++bucket) {
    for (HashMapMemberBase const* at = table.bucketHead(bucket); at != nullptr;
         at = at->kynNext()) {
      if (at->kynMarkedForDeletion()) {
        return true;
      }
    }
  }
  return false;
}

// One collection's share of a transaction: the passes over its members, repeated until one
// leaves the collection unchanged, since a reactor told of a removal may change it too.
template <class A>
void transactMembers(AttrLogAdapter<typename A::Entity>& adapter, typename A::Entity& entity,
                     StreamAdapter::AttrTransactionType type) {
  using Type = StreamAdapter::AttrTransactionType;
  if (type == Type::abort) {
    return;
  }
  for (;;) {
    auto const& table = EntityOps::table<A>(entity);
    std::uint32_t const version = table.version();
    // At an end, the walk that removes, with its counted steps, only when there is
    // something to remove; after a whole resend there mostly is not.
    bool const walk = type == Type::begin || anyMarked(table);
    for (typename std::remove_cvref_t<decltype(table)>::IteratorConst at(walk ? &table : nullptr);
         at; at.advance()) {
      if (type == Type::begin) {
        at->kynMarkedForDeletionIs(true);
      } else if (at->kynMarkedForDeletion()) {
        typename A::Key const key = at->key();
        // The other end no longer has it: the adapter's own writer must not send it back.
        AdapterFlagScope const busy(adapter, AttrLogFlag::busy, true);
        static_cast<void>(EntityOps::del<A>(entity, key));
      }
    }
    if (EntityOps::table<A>(entity).version() == version) {
      return;
    }
  }
}

}  // namespace detail

template <class E>
void AttrLogAdapter<E>::handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                                  std::uint32_t number,
                                                  Ptr<NboAttrLog::In> const& in) {
  // A reactor of the change may let go of the adapter.
  Ptr<StreamAdapter> const hold(this);
  bool const applying = !in;
  if (applying && !nboAttrLogOut()) {
    return;
  }
  // Held once, from where it is, for the message's whole reading.
  Ptr<NboAttrLog::In> const input = applying ? nboAttrLogOut()->reverseLog() : in;
  if (applying) {
    if (!input) {
      return;
    }
    if (flag(AttrLogFlag::busy)) {
      throwInternalException("entity reactor is already active");
    }
  }
  detail::AdapterFlagScope const busy(*this, AttrLogFlag::busy, applying);
  if (applying) {
    checkRemoteWrite(*this, id);
  }
  Ptr<E> const entity = notifier();
  if (!entity) {
    // An adapter that outlived its entity touches nothing of it.
    doBaseKynNboAttrLogSaMsg(id, options, number, in);
    return;
  }
  detail::IncomingMessage<E> message(*this, *entity, *input, applying, number);
  if constexpr (detail::hasChildAttribute<E>()) {
    if (id == detail::envelopeId || id == -detail::envelopeId) {
      id = message.envelope(id);
    }
  }
  if (id == NboAttrLog::Demuxer::syncModeId) {
    message.syncMode();
    return;
  }
  if (!message.dispatch(id)) {
    doBaseKynNboAttrLogSaMsg(id, options, number, in);
  }
}

template <class E>
void AttrLogAdapter<E>::handleAttrTransaction(AttributeId id, AttrTransactionType type,
                                              std::uint32_t number) {
  Ptr<StreamAdapter> const hold(this);
  if constexpr (detail::hasTransactionAttributes<E>()) {
    NboAttrLog::Demuxer* const demuxer = streamDemuxer();
    Ptr<NboAttrLog::FlowIn> flowIn = demuxer != nullptr ? demuxer->flowIn(entityId()) : nullptr;
    if (flowIn) {
      if (type == AttrTransactionType::end && flowIn->aid() == id) {
        flowIn->handlingTransactionIs(true);
      }
    } else if (demuxer != nullptr && type == AttrTransactionType::begin &&
               !flag(AttrLogFlag::syncModeApplied)) {
      flowIn = demuxer->flowInIs(entityId());
      flowIn->aidIs(id);
    }
    if (Ptr<E> const entity = notifier()) {
      E::forEachAttribute([&]<class A>(A) {
        if constexpr (isKeyed<A>) {
          if (id != A::id) {
            return;
          }
          if (isPiecedString<A> && type == AttrTransactionType::abort) {
            // The members stay as they are, marks included.
            if (flowIn) {
              detail::dropPartialString(*flowIn, id);
            }
            return;
          }
          detail::transactMembers<A>(*this, *entity, type);
        } else if constexpr (A::kind == AttrKind::child) {
          if (id != A::id) {
            return;
          }
          Ptr<typename A::Value> const child = EntityOps::childRead<A>(*entity);
          if (!child) {
            return;
          }
          Ptr<Entity::KynNboAttrLogSa> const found =
              child->kynNboAttrLogSa(Ptr<NboAttrLog::Out const>(nboAttrLogOut()));
          auto* const childAdapter = dynamic_cast<typename A::Value::KynNboAttrLogSa*>(found.ptr());
          if (childAdapter != nullptr && type == AttrTransactionType::begin) {
            childAdapter->flagsIs(AttrLogFlag::childAdapter, true);
          }
        }
      });
    }
  }
  Kyn::Entity::KynNboAttrLogSa::handleAttrTransaction(id, type, number);
}

}  // namespace Kyn
