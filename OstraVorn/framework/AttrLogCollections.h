// The keyed collections on the attribute log: the keyed reaction, the member writer and the
// resend of every keyed collection of every entity, one template each.
//
// A member change goes out as one message at once, or leaves its key in the flow-out record's map
// of dirty keys for the flush. The flush's resend writes a collection whole between a begin and an
// end marker while it has not been written whole in this flow (its has-synced bit is clear),
// pausing at a bookmarked key when the output is full; then the dirty keys.
//
// The maps whose values are strings (isPiecedString) write a value in pieces, one message a
// piece, as far as the output has room, and keep the unfinished position and its key in
// the flow-out record for the next flush; their resend first goes on with that string, and holds
// the end marker back while the last member's string is unfinished. A change of a member
// whose string is half sent makes the flush send an abort marker first and start again.
//
// A member that no message can carry (a RangeException of the output) is refused once: its
// error goes on to the owner of the log, its key leaves the dirty keys, and a whole resend
// goes on after it at the next flush.
//
// The steps: writeWholeMember writes a member whose value is one message, PiecedMemberWriter
// one whose string goes in pieces, and CollectionResend is the flush's resend.
//
//   removal of a member      header(-id), token 1, the key, token 3
//   set of a member          header(id), token 1, the value record (it holds its key), or the key
//                            and the value; a string value as one or more pieces, each a
//                            message of its own with the key repeated, token 3
//
// Every member message has header fields 1, 0, 0, 0.
//
// A part of AttrLogAdapter.h, which includes it after the declarations that it defines;
// it does not include AttrLogAdapter.h back, and is never included on its own.
#pragma once

#include <OstraVorn/framework/AttrLogCore.h>
#include <OstraVorn/framework/AttrLogValues.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/HashMap.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/ConnectionOutSizeAnchor.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/MsgHeader.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/Wire.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Kyn {

namespace detail {

// What a string map's writer plans with, by the width of its key. A removal is the framing
// and the key's item; a set of a value of n bytes is planned as a removal, four bytes more
// and the value's bytes.
template <class Key>
struct PiecedSizes {
  static constexpr std::uint32_t removal = NboAttrLog::Wire::framingBytes + 1 + sizeof(Key);
  static constexpr std::uint64_t set(std::uint32_t bytes) noexcept {
    return std::uint64_t{removal} + 4 + bytes;
  }
  // The output's size limit while a piece is written: the maximum message size less a
  // removal's.
  static constexpr std::uint32_t pieceLimit = NboAttrLog::Out::maxMessageBytes - removal;
  // The room, beyond its own message, that a new string asks of the output's buffer.
  static constexpr std::uint32_t headroom = 49152;
};
static_assert(PiecedSizes<std::uint16_t>::removal == 31 &&
              PiecedSizes<std::uint16_t>::set(0) == 35 &&
              PiecedSizes<std::uint16_t>::pieceLimit == 32737);
static_assert(PiecedSizes<std::uint8_t>::removal == 30 && PiecedSizes<std::uint8_t>::set(0) == 34 &&
              PiecedSizes<std::uint8_t>::pieceLimit == 32738);

// The header of a member message.
inline NboAttrLog::MsgHeader memberHeader(EntityId const& entity, AttributeId id) noexcept {
  return NboAttrLog::MsgHeader{entity, id, 1, 0, 0, 0};
}

// The flow-out record's saved string position, or null; it stays held.
inline String8::IteratorConst* savedPosition(NboAttrLog::FlowOut const& flow) noexcept {
  auto* const box = static_cast<NboAttrLog::FlowBox<String8::IteratorConst>*>(flow.valueIter());
  return box == nullptr ? nullptr : &box->value;
}

inline bool dataBit(NboAttrLog::FlowOut const& flow, std::uint8_t bit) noexcept {
  return (flow.dataBits() & bit) != 0;
}
inline void dataBitIs(NboAttrLog::FlowOut& flow, std::uint8_t bit, bool on) {
  flow.kynDataBitsIs(
      static_cast<std::uint8_t>(on ? flow.dataBits() | bit : flow.dataBits() & ~bit));
}

}  // namespace detail

template <class E>
template <class A>
void AttrLogAdapter<E>::reactKeyed(typename A::Key const& key) {
  static_assert(isKeyed<A>);
  if (kynNotifierEntity() == nullptr) {
    return;
  }
  // The gates first, so that an echo of a change being received, or a change that is not
  // sent, looks nothing up.
  using Gates = detail::AttrLogGates<E>;
  Gates gates(*this, A{}, Gates::Kind::member);
  if (gates.state() != Gates::State::open) {
    return;
  }
  // Looked up without counting a read: the member's value is only handed on. The gates hold
  // the entity, and writing changes no member, so the value is not copied.
  auto const* const member = (gates.entity().*A::field)[key];
  if (member != nullptr) {
    writeMember<A>(gates, key, member->value(), false);
  } else {
    writeMember<A>(gates, key, A::defaultValue(), true);
  }
}

template <class E>
template <class A>
bool AttrLogAdapter<E>::serializeSing(typename A::Key const& key, typename A::Value const& value,
                                      bool deleted) {
  static_assert(isKeyed<A>);
  using Gates = detail::AttrLogGates<E>;
  Gates gates(*this, A{}, Gates::Kind::member);
  return writeMember<A>(gates, key, value, deleted);
}

namespace detail {

// The removal of a member.
template <class E, class A>
void writeMemberRemoval(AttrLogAdapter<E> const& adapter, Ptr<NboAttrLog::Out> const& out,
                        typename A::Key const& key) {
  attrLogMessage(out, memberHeader(adapter.entityId(), -A::id),
                 [&](Ptr<NboAttrLog::Out> const& to) { AttrLogValue::write(to, key); });
}

// A member of a collection whose values go in one message: at once, its key leaving the
// dirty keys, or deferred, its key staying there, as the gates decide.
template <class E, class A>
bool writeWholeMember(AttrLogAdapter<E> const& adapter, AttrLogGates<E>& gates,
                      typename A::Key const& key, typename A::Value const& value, bool deleted) {
  bool const now = gates.sendNow([&](AttrLogFlowOut<E>& flow, bool noted) {
    if (noted) {
      flow.template dirtyKeyIs<A>(key, true);
    } else {
      flow.template dirtyKeyDel<A>(key);
    }
  });
  if (!now) {
    return false;
  }
  if (deleted) {
    writeMemberRemoval<E, A>(adapter, gates.out(), key);
    return true;
  }
  attrLogMessage(gates.out(), memberHeader(adapter.entityId(), A::id),
                 [&](Ptr<NboAttrLog::Out> const& to) {
                   if constexpr (A::kind == AttrKind::map) {
                     AttrLogValue::write(to, key);
                   }
                   AttrLogValue::write(to, value);
                 });
  return true;
}

// The writer of one member of a map whose strings travel in pieces, past the gates. Without
// a flow-out record (scheduled sending) a removal, or a set's first piece, goes at once only with
// headroom; the rest waits in a flow-out record that the demultiplexer makes. With a flow-out
// record, inside a flush, a removal goes at once and a string piece by piece while the flow goes
// on; outside one, only what the runtime allows and the room takes goes at once, the rest waits as
// a dirty key. The answer: true when the member's message is complete, false when something of it
// is left.
template <class E, class A>
class PiecedMemberWriter {
  using Key = typename A::Key;
  using FlowRecord = AttrLogFlowOut<E>;
  using Sizes = PiecedSizes<Key>;
  using Position = String8::IteratorConst;

 public:
  PiecedMemberWriter(AttrLogAdapter<E>& adapter, Ptr<NboAttrLog::Out> const& out, Key const& key,
                     String8 const& value, bool deleted)
      : adapter_(adapter),
        out_(out),
        key_(key),
        value_(value),
        deleted_(deleted),
        inFlush_(adapter.flag(AttrLogFlag::flushInProgress)),
        messageBytes_(deleted ? Sizes::removal : Sizes::set(value.size())),
        room_(out->freeBytes()) {}

  bool write() {
    if (adapter_.flag(AttrLogFlag::scheduledSending)) {
      return deleted_ ? removalWithoutFlow() : setWithoutFlow();
    }
    Ptr<FlowRecord> const flow = adapter_.flowOut();
    if (!flow) {
      throwInternalException("an adapter sends unscheduled without a flow-out record");
    }
    return inFlush_ ? writeInFlush(flow) : writeOutsideFlush(flow);
  }

 private:
  bool removalWithoutFlow() {
    if (!isShort() || inFlush_) {
      writeMemberRemoval<E, A>(adapter_, out_, key_);
      return true;
    }
    static_cast<void>(deferToNewFlow());
    return false;
  }

  // At most the first piece goes at once; the rest waits in a flow-out record for the flush.
  bool setWithoutFlow() {
    Position position(value_, 0);
    if (room_ >= Sizes::headroom) {
      writePiece(position);
      if (position.eot()) {
        return true;
      }
    }
    if (Ptr<FlowRecord> const fresh = deferToNewFlow()) {
      fresh->outstandingKeysIs(1);
      NboAttrLog::kynFlowOutValueEnq(fresh, position);
      NboAttrLog::kynFlowOutValueKeyEnq(fresh, key_);
    }
    return false;
  }

  bool writeInFlush(Ptr<FlowRecord> const& flow) {
    if (NboAttrLog::kynFlowOutValueKey<Key>(flow) != nullptr) {
      // Another string is half sent. Only the resend, which takes its key out first, goes on
      // with it, and nothing may come between its pieces.
      flow->template dirtyKeyIs<A>(key_, true);
      return false;
    }
    if (deleted_) {
      writeMemberRemoval<E, A>(adapter_, out_, key_);
      return true;
    }
    if (flow->valueIter() != nullptr) {
      Position const saved = NboAttrLog::kynFlowOutValueDeq(flow);
      return writePieces(flow, saved, saved.position() != 0);
    }
    return writePieces(flow, Position(value_, 0), false);
  }

  bool writeOutsideFlush(Ptr<FlowRecord> const& flow) {
    Key const* const savedKey = NboAttrLog::kynFlowOutValueKey<Key>(flow);
    if (flow->attrId() == A::id && savedKey != nullptr && *savedKey == key_) {
      restartUnfinished(flow);
      return false;
    }
    if (!adapter_.prepareImmediateTransmission(A::id, false) || isShort() || tooBig() ||
        savedKey != nullptr) {
      flow->template dirtyKeyIs<A>(key_, true);
      return false;
    }
    if (deleted_) {
      writeMemberRemoval<E, A>(adapter_, out_, key_);
      return true;
    }
    return writePieces(flow, Position(value_, 0), false);
  }

  // This member's string is unfinished. Once a piece of it has left, the flush owes the other
  // end an abort first. A new value then goes from its start, in the position already held,
  // so that changes repeated behind a stalled peer allocate nothing. For a removal the
  // string's state is dropped and the key left dirty, so that the flush sends the removal and
  // the other end keeps no member.
  void restartUnfinished(Ptr<FlowRecord> const& flow) {
    if (NboAttrLog::kynFlowOutValueBegun(*flow)) {
      flow->pendingAbortIs(A::id, true);
    }
    Position* const saved = savedPosition(*flow);
    if (deleted_) {
      static_cast<void>(NboAttrLog::kynFlowOutValueDeq(flow));
      static_cast<void>(NboAttrLog::kynFlowOutValueKeyDeq<Key>(flow));
      flow->template dirtyKeyIs<A>(key_, true);
    } else if (saved != nullptr) {
      *saved = Position(value_, 0);
    } else {
      NboAttrLog::kynFlowOutValueEnq(flow, Position(value_, 0));
    }
  }

  // Piece after piece while the flow goes on and a piece has room; the position reached is
  // saved for the next flush. A write not yet started sends one piece even at the end: an
  // empty string is a message.
  bool writePieces(Ptr<FlowRecord> const& flow, Position position, bool started) {
    std::uint64_t const pieceBytes =
        std::min<std::uint64_t>(messageBytes_, NboAttrLog::Out::maxMessageSize());
    while (!(started && position.eot())) {
      if ((inFlush_ && !adapter_.continueFlowOut()) || pieceBytes > room_) {
        NboAttrLog::kynFlowOutValueEnq(flow, position);
        NboAttrLog::kynFlowOutValueKeyEnq(flow, key_);
        if (!inFlush_) {
          flow->template dirtyKeyIs<A>(key_, true);
        }
        return false;
      }
      writePiece(position);
      started = true;
    }
    return true;
  }

  // One piece from the position, which moves past it only once the piece is in the log.
  void writePiece(Position& position) {
    Position next = position;
    out_->nextHeaderIs(memberHeader(adapter_.entityId(), A::id));
    *out_ << NboAttrLog::TransactToken::message;
    AttrLogValue::write(out_, key_);
    {
      ConnectionOutSizeAnchor const limit(*out_, Sizes::pieceLimit);
      *out_ << next;
      *out_ << NboAttrLog::TransactToken::end;
    }
    position = next;
  }

  // Defers through a flow-out record that the demultiplexer makes; without one nothing is marked.
  Ptr<FlowRecord> deferToNewFlow() {
    NboAttrLog::Demuxer* const demuxer = adapter_.streamDemuxer();
    if (demuxer == nullptr) {
      throwInternalException("an adapter defers a change without a demultiplexer");
    }
    demuxer->createFlowOut(Ptr<StreamAdapter>(&adapter_), noConnection(), false, deferredFlowStart);
    Ptr<FlowRecord> fresh = adapter_.flowOut();
    if (fresh) {
      fresh->attrIdIs(A::id);
      fresh->template dirtyKeyIs<A>(key_, true);
    }
    return fresh;
  }

  bool isShort() const noexcept { return room_ < messageBytes_ + Sizes::headroom; }
  bool tooBig() const noexcept { return messageBytes_ > NboAttrLog::Out::maxMessageSize(); }

  AttrLogAdapter<E>& adapter_;
  Ptr<NboAttrLog::Out> const& out_;
  Key const& key_;
  String8 const& value_;
  bool deleted_;
  bool inFlush_;
  std::uint64_t messageBytes_;
  std::uint32_t room_;
};

// The resend of one collection, as the flush calls it past the gates: an unfinished string
// first, then the collection whole between markers while it is not synced, then the dirty
// keys. Each step answers whether nothing of the collection is left for this flow, or, for
// the whole resend, nothing when the dirty keys come next.
template <class E, class A>
class CollectionResend {
  using Key = typename A::Key;
  using FlowRecord = AttrLogFlowOut<E>;
  using Walk = typename std::remove_cvref_t<decltype(std::declval<E&>().*A::field)>::IteratorConst;
  using KeyWalk = typename DirtyKeys<A>::Iterator;
  using Type = NboAttrLog::AttrTransactionType;
  using FlowOut = NboAttrLog::FlowOut;

 public:
  CollectionResend(AttrLogAdapter<E>& adapter, E& entity) : adapter_(adapter), entity_(entity) {}

  bool run() {
    Ptr<FlowRecord> const flow = adapter_.flowOut();
    if (!flow) {
      return withoutFlow();
    }
    if constexpr (isPiecedString<A>) {
      if (!continueUnfinished(flow)) {
        return false;
      }
    }
    if (!dataBit(*flow, FlowOut::endHeldBit) && !flow->template bit<A>()) {
      if (std::optional<bool> const stopped = wholeResend(flow)) {
        return *stopped;
      }
    }
    return dirtyKeys(flow);
  }

 private:
  auto const& table() const noexcept { return entity_.*A::field; }
  bool write(Key const& key, typename A::Value const& value, bool deleted) {
    return adapter_.template serializeSing<A>(key, value, deleted);
  }

  // Writes a member of the flow-out record's walk. A member that no message can carry is refused
  // once: its key leaves the dirty keys, `stepPast` moves the walk beyond it, and the error
  // goes on to the owner of the log. Nothing else is caught: a failed allocation, say,
  // leaves the member owed.
  template <class Write, class StepPast>
  bool refusingOnce(FlowRecord& flow, Key const& key, Write const& write,
                    StepPast const& stepPast) {
    try {
      return write();
    } catch (RangeException const&) {
      flow.template dirtyKeyDel<A>(key);
      stepPast();
      throw;
    }
  }

  // Not in a flow: every member once, no markers.
  bool withoutFlow() {
    for (Walk at(&table()); at; at.advance()) {
      Key const key = at->key();
      bool const done = write(key, at->value(), false);
      if constexpr (isPiecedString<A>) {
        if (!done) {
          if (Ptr<FlowRecord> const now = adapter_.flowOut()) {
            now->template dirtyKeyIs<A>(key, true);
          }
        }
      }
    }
    if constexpr (isPiecedString<A>) {
      if (Ptr<FlowRecord> const now = adapter_.flowOut()) {
        return dirtyKeys(now);
      }
    }
    return true;
  }

  // A string half sent goes on first; false while it is still unfinished.
  bool continueUnfinished(Ptr<FlowRecord> const& flow) {
    if (flow->attrId() != A::id || flow->valueIterKey() == nullptr) {
      return true;
    }
    Key const key = NboAttrLog::kynFlowOutValueKeyDeq<Key>(flow);
    bool const done = refusingOnce(
        *flow, key, [&] { return write(key, String8(), false); }, [] {});
    if (!done) {
      flow->template dirtyKeyIs<A>(key, true);
      return false;
    }
    flow->template dirtyKeyDel<A>(key);
    return true;
  }

  // Every member in table order after a begin marker, or from the bookmark where the last
  // flush stopped. An answer when the resend stops here; none when the dirty keys follow.
  std::optional<bool> wholeResend(Ptr<FlowRecord> const& flow) {
    Walk at;
    if (flow->bookmark() == nullptr) {
      adapter_.sendTransactionMarker(A::id, Type::begin, 0);
      at = Walk(&table());
    } else {
      at = Walk(&table(), NboAttrLog::kynFlowOutBookmarkDeq<Key>(flow));
    }
    while (at) {
      Key const key = at->key();
      bool const done = refusingOnce(
          *flow, key, [&] { return write(key, at->value(), false); },
          [&] { stepPastRefused(flow, at); });
      bool const paused = dataBit(*flow, FlowOut::pauseBit);
      if (isPiecedString<A> ? done : !paused) {
        flow->template dirtyKeyDel<A>(key);
      } else if (isPiecedString<A>) {
        flow->template dirtyKeyIs<A>(key, true);
      }
      if (paused) {
        // The member is written again when the resend resumes.
        NboAttrLog::kynFlowOutBookmarkEnq(flow, key);
        return false;
      }
      bool const stop = !adapter_.continueFlowOut();
      at.advance();
      if (at && stop) {
        NboAttrLog::kynFlowOutBookmarkEnq(flow, at->key());
        return false;
      }
      if (!at) {
        return afterTheLastMember(flow, key, stop);
      }
    }
    return std::nullopt;
  }

  // The end marker waits while the last member's string is unfinished; a flow that stops
  // after the last member ends the resend at once.
  std::optional<bool> afterTheLastMember(Ptr<FlowRecord> const& flow, Key const& last, bool stop) {
    if (isPiecedString<A> && flow->valueIterKey() != nullptr) {
      flow->template dirtyKeyIs<A>(last, true);
      dataBitIs(*flow, FlowOut::endHeldBit, true);
      return false;
    }
    if (stop) {
      adapter_.sendTransactionMarker(A::id, Type::end, 0);
      flow->template bitIs<A>(true);
      return flow->template dirtyKeys<A>().size() == 0;
    }
    return std::nullopt;
  }

  // The next flush goes on after a refused member, so that the rest of the collection and
  // the attributes after it arrive.
  void stepPastRefused(Ptr<FlowRecord> const& flow, Walk& at) {
    at.advance();
    if (at) {
      NboAttrLog::kynFlowOutBookmarkEnq(flow, at->key());
    } else {
      adapter_.sendTransactionMarker(A::id, Type::end, 0);
      flow->template bitIs<A>(true);
    }
  }

  // The dirty keys, once the collection is written whole: the end marker if it is owed, then
  // each key as its member is now, a set or a removal.
  bool dirtyKeys(Ptr<FlowRecord> const& flow) {
    if (flow->attrId() != A::id) {
      return true;
    }
    if (!flow->template bit<A>()) {
      flow->template bitIs<A>(true);
      adapter_.sendTransactionMarker(A::id, Type::end, 0);
      dataBitIs(*flow, FlowOut::endHeldBit, false);
    }
    return walkDirtyKeys(flow);
  }

  // From where the last walk stopped to the end, then from the first key round to where it
  // began: a walk over many keys, stopped and resumed over many flushes, never starts over.
  bool walkDirtyKeys(Ptr<FlowRecord> const& flow) {
    DirtyKeys<A>& keys = flow->template dirtyKeys<A>();
    std::optional<Key> const from = keys.resumeKey();
    keys.resumeKeyIs(std::nullopt);
    if (from && !walkDirtyKeysFrom(flow, KeyWalk(&keys, *from))) {
      return false;
    }
    // Only the keys before where the walk began are left: the first of them is looked for
    // only when there is one.
    return keys.size() == 0 || walkDirtyKeysFrom(flow, KeyWalk(&keys));
  }

  // Writes and removes each key on to the end; false when the walk stops at one, which stays.
  bool walkDirtyKeysFrom(Ptr<FlowRecord> const& flow, KeyWalk at) {
    DirtyKeys<A>& keys = flow->template dirtyKeys<A>();
    for (; at && keys.size() != 0; at.advance()) {
      Key const key = at->key();
      if (!adapter_.continueFlowOut() || !writeDirtyKey(flow, key)) {
        keys.resumeKeyIs(key);
        return false;
      }
      flow->template dirtyKeyDel<A>(at);
    }
    return true;
  }

  // One dirty key's member as it is now; false when the walk stops at it, the key staying.
  bool writeDirtyKey(Ptr<FlowRecord> const& flow, Key const& key) {
    // Counted as a keyed read of the entity.
    auto const* const member = EntityOps::table<A>(entity_)[key];
    bool const done = refusingOnce(
        *flow, key,
        [&] {
          if (member == nullptr) {
            return write(key, A::defaultValue(), true);
          }
          typename A::Value const value = member->value();
          return write(key, value, false);
        },
        [&] { flow->template dirtyKeys<A>().resumeKeyIs(key); });
    return !dataBit(*flow, FlowOut::pauseBit) && (!isPiecedString<A> || done);
  }

  AttrLogAdapter<E>& adapter_;
  E& entity_;
};

}  // namespace detail

template <class E>
template <class A>
bool AttrLogAdapter<E>::writeMember(detail::AttrLogGates<E>& gates, typename A::Key const& key,
                                    typename A::Value const& value, bool deleted) {
  using Gates = detail::AttrLogGates<E>;
  if (gates.state() == Gates::State::refused) {
    return false;
  }
  if (gates.state() != Gates::State::open) {
    return true;
  }
  if constexpr (isPiecedString<A>) {
    return detail::PiecedMemberWriter<E, A>(*this, gates.out(), key, value, deleted).write();
  } else {
    return detail::writeWholeMember<E, A>(*this, gates, key, value, deleted);
  }
}

template <class E>
template <class A>
bool AttrLogAdapter<E>::serializeColl() {
  static_assert(isKeyed<A>);
  using Gates = detail::AttrLogGates<E>;
  Gates const gates(*this, A{}, Gates::Kind::resend);
  if (gates.state() == Gates::State::refused) {
    return false;
  }
  if (gates.state() != Gates::State::open) {
    return true;
  }
  return detail::CollectionResend<E, A>(*this, gates.entity()).run();
}

}  // namespace Kyn
