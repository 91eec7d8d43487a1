// The keyed collections on the attribute log: the keyed reaction, the member writer and the
// resend of every keyed collection of every entity, one template each.
//
// A member change goes out as one message at once, or leaves its key in the record's map of
// dirty keys for the flush. The flush's resend writes a collection whole between a begin
// and an end marker while it has not been written whole in this flow (its has-synced bit is
// clear), pausing at a bookmarked key when the output is full; then the dirty keys.
//
// The maps whose values are strings (isPiecedString) write a value in pieces, one message a
// piece, as far as the output has room, and keep the unfinished position and its key in
// the record for the next flush; their resend first goes on with that string, and holds
// the end marker back while the last member's string is unfinished. A change of a member
// whose string is half sent makes the flush send an abort marker first and start again.
//
//   removal of a member      header(-id), token 1, the key, token 3
//   set of a member          header(id), token 1, the record (it holds its key), or the key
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

inline bool dataBit(NboAttrLog::FlowOut const& record, std::uint8_t bit) noexcept {
  return (record.dataBits() & bit) != 0;
}
inline void dataBitIs(NboAttrLog::FlowOut& record, std::uint8_t bit, bool on) {
  record.kynDataBitsIs(
      static_cast<std::uint8_t>(on ? record.dataBits() | bit : record.dataBits() & ~bit));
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

template <class E>
template <class A>
bool AttrLogAdapter<E>::writeMember(detail::AttrLogGates<E>& gates, typename A::Key const& key,
                                    typename A::Value const& value, bool deleted) {
  using Key = typename A::Key;
  using Gates = detail::AttrLogGates<E>;
  if (gates.state() == Gates::State::refused) {
    return false;
  }
  if (gates.state() != Gates::State::open) {
    return true;
  }
  Ptr<NboAttrLog::Out> const& out = gates.out();
  auto const writeRemoval = [&] {
    detail::attrLogMessage(out, detail::memberHeader(entityId(), -A::id),
                           [&](Ptr<NboAttrLog::Out> const& to) { AttrLogValue::write(to, key); });
  };

  if constexpr (!isPiecedString<A>) {
    bool const now = gates.sendNow([&](Record& record, bool noted) {
      if (noted) {
        record.template dirtyKeyIs<A>(key, true);
      } else {
        record.template dirtyKeyDel<A>(key);
      }
    });
    if (!now) {
      return false;
    }
    if (deleted) {
      writeRemoval();
    } else {
      detail::attrLogMessage(out, detail::memberHeader(entityId(), A::id),
                             [&](Ptr<NboAttrLog::Out> const& to) {
                               if constexpr (A::kind == AttrKind::map) {
                                 AttrLogValue::write(to, key);
                               }
                               AttrLogValue::write(to, value);
                             });
    }
    return true;
  } else {
    using Sizes = detail::PiecedSizes<Key>;
    using NboAttrLog::TransactToken;

    bool const inFlush = flag(AttrLogFlag::flushInProgress);
    bool const scheduled = flag(AttrLogFlag::scheduledSending);
    Ptr<Record> const record = scheduled ? nullptr : flowOut();
    if (!scheduled && !record) {
      throwInternalException("an adapter sends unscheduled without a flow-out record");
    }
    std::uint64_t const messageBytes = deleted ? Sizes::removal : Sizes::set(value.size());
    bool const tooBig = messageBytes > NboAttrLog::Out::maxMessageSize();
    std::uint32_t const room = out->freeBytes();
    bool const isShort = room < messageBytes + Sizes::headroom;

    // Defers through a record that the demultiplexer makes; without one nothing is marked.
    auto const deferToNewRecord = [&]() -> Ptr<Record> {
      NboAttrLog::Demuxer* const demuxer = streamDemuxer();
      if (demuxer == nullptr) {
        throwInternalException("an adapter defers a change without a demultiplexer");
      }
      demuxer->createFlowOut(Ptr<StreamAdapter>(this), detail::noConnection(), false,
                             detail::deferredFlowStart);
      Ptr<Record> fresh = flowOut();
      if (fresh) {
        fresh->attrIdIs(A::id);
        fresh->template dirtyKeyIs<A>(key, true);
      }
      return fresh;
    };
    // One piece from the position, which moves past it only once the piece is in the log.
    auto const writePiece = [&](String8::IteratorConst& position) {
      String8::IteratorConst next = position;
      out->nextHeaderIs(detail::memberHeader(entityId(), A::id));
      *out << TransactToken::message;
      AttrLogValue::write(out, key);
      {
        ConnectionOutSizeAnchor const limit(*out, Sizes::pieceLimit);
        *out << next;
        *out << TransactToken::end;
      }
      position = next;
    };

    if (!record) {
      if (deleted) {
        if (!isShort || inFlush) {
          writeRemoval();
          return true;
        }
        deferToNewRecord();
        return false;
      }
      // At most the first piece goes at once; the rest waits in a record for the flush.
      String8::IteratorConst position(value, 0);
      if (room >= Sizes::headroom) {
        writePiece(position);
        if (position.eot()) {
          return true;
        }
      }
      if (Ptr<Record> const fresh = deferToNewRecord()) {
        fresh->outstandingKeysIs(1);
        NboAttrLog::kynFlowOutValueEnq(fresh, position);
        NboAttrLog::kynFlowOutValueKeyEnq(fresh, key);
      }
      return false;
    }

    Key const* const savedKey = NboAttrLog::kynFlowOutValueKey<Key>(record);
    String8::IteratorConst position;
    bool started = false;
    if (inFlush) {
      if (savedKey != nullptr) {
        // Another string is half sent. Only the resend, which takes its key out first, goes
        // on with it, and nothing may come between its pieces.
        record->template dirtyKeyIs<A>(key, true);
        return false;
      }
      if (deleted) {
        writeRemoval();
        return true;
      }
      if (record->valueIter() != nullptr) {
        position = NboAttrLog::kynFlowOutValueDeq(record);
        started = position.position() != 0;
      } else {
        position = String8::IteratorConst(value, 0);
      }
    } else {
      if (record->attrId() == A::id && savedKey != nullptr && *savedKey == key) {
        // This member's string is half sent: the flush sends an abort first. A new value then
        // goes from its start. For a removal the string's state is dropped and the key left
        // dirty, so that the flush sends the removal and the other end keeps no member.
        record->pendingAbortIs(A::id, true);
        static_cast<void>(NboAttrLog::kynFlowOutValueDeq(record));
        if (deleted) {
          static_cast<void>(NboAttrLog::kynFlowOutValueKeyDeq<Key>(record));
          record->template dirtyKeyIs<A>(key, true);
        } else {
          NboAttrLog::kynFlowOutValueEnq(record, String8::IteratorConst(value, 0));
        }
        return false;
      }
      if (!prepareImmediateTransmission(A::id, false) || isShort || tooBig || savedKey != nullptr) {
        record->template dirtyKeyIs<A>(key, true);
        return false;
      }
      if (deleted) {
        writeRemoval();
        return true;
      }
      position = String8::IteratorConst(value, 0);
    }

    // A write not yet started sends one piece even at the end: an empty string is a message.
    std::uint64_t const pieceBytes =
        std::min<std::uint64_t>(messageBytes, NboAttrLog::Out::maxMessageSize());
    while (!(started && position.eot())) {
      if ((inFlush && !continueFlowOut()) || pieceBytes > room) {
        NboAttrLog::kynFlowOutValueEnq(record, position);
        NboAttrLog::kynFlowOutValueKeyEnq(record, key);
        if (!inFlush) {
          record->template dirtyKeyIs<A>(key, true);
        }
        return false;
      }
      writePiece(position);
      started = true;
    }
    return true;
  }
}

template <class E>
template <class A>
bool AttrLogAdapter<E>::serializeColl() {
  static_assert(isKeyed<A>);
  using Key = typename A::Key;
  using NboAttrLog::FlowOut;
  using Type = NboAttrLog::AttrTransactionType;

  using Gates = detail::AttrLogGates<E>;
  Gates const gates(*this, A{}, Gates::Kind::resend);
  if (gates.state() == Gates::State::refused) {
    return false;
  }
  if (gates.state() != Gates::State::open) {
    return true;
  }
  E& entity = gates.entity();
  auto const& table = entity.*A::field;
  using Walk = typename std::remove_cvref_t<decltype(table)>::IteratorConst;

  // The dirty keys, once the collection is written whole: each as it is now, a set or a
  // removal.
  auto const tail = [&](Ptr<Record> const& record) {
    if (record->attrId() != A::id) {
      return true;
    }
    if (!record->template bit<A>()) {
      record->template bitIs<A>(true);
      sendTransactionMarker(A::id, Type::end, 0);
      detail::dataBitIs(*record, FlowOut::endHeldBit, false);
    }
    for (typename DirtyKeys<A>::Iterator at(&record->template dirtyKeys<A>()); at;) {
      if (!continueFlowOut()) {
        return false;
      }
      Key const key = at->key();
      // Counted as a keyed read of the entity.
      auto const* const member = EntityOps::table<A>(entity)[key];
      bool done = false;
      if (member != nullptr) {
        typename A::Value const value = member->value();
        done = serializeSing<A>(key, value, false);
      } else {
        done = serializeSing<A>(key, A::defaultValue(), true);
      }
      if (detail::dataBit(*record, FlowOut::pauseBit) || (isPiecedString<A> && !done)) {
        return false;
      }
      record->template dirtyKeyDel<A>(at);
      at.advance();
    }
    return true;
  };

  Ptr<Record> const record = flowOut();
  if (!record) {
    // Not in a flow: every member once, no markers.
    for (Walk at(&table); at; at.advance()) {
      Key const key = at->key();
      bool const done = serializeSing<A>(key, at->value(), false);
      if constexpr (isPiecedString<A>) {
        if (!done) {
          if (Ptr<Record> const now = flowOut()) {
            now->template dirtyKeyIs<A>(key, true);
          }
        }
      }
    }
    if constexpr (isPiecedString<A>) {
      if (Ptr<Record> const now = flowOut()) {
        return tail(now);
      }
    }
    return true;
  }

  if constexpr (isPiecedString<A>) {
    // A string half sent goes on first.
    if (record->attrId() == A::id && record->valueIterKey() != nullptr) {
      Key const key = NboAttrLog::kynFlowOutValueKeyDeq<Key>(record);
      if (!serializeSing<A>(key, String8(), false)) {
        record->template dirtyKeyIs<A>(key, true);
        return false;
      }
      record->template dirtyKeyDel<A>(key);
    }
  }

  if (!detail::dataBit(*record, FlowOut::endHeldBit) && !record->template bit<A>()) {
    Walk at;
    if (record->bookmark() == nullptr) {
      sendTransactionMarker(A::id, Type::begin, 0);
      at = Walk(&table);
    } else {
      at = Walk(&table, NboAttrLog::kynFlowOutBookmarkDeq<Key>(record));
    }
    while (at) {
      Key const key = at->key();
      bool const done = serializeSing<A>(key, at->value(), false);
      bool const paused = detail::dataBit(*record, FlowOut::pauseBit);
      if (isPiecedString<A> ? done : !paused) {
        record->template dirtyKeyDel<A>(key);
      } else if (isPiecedString<A>) {
        record->template dirtyKeyIs<A>(key, true);
      }
      if (paused) {
        // The member is written again when the resend resumes.
        NboAttrLog::kynFlowOutBookmarkEnq(record, key);
        return false;
      }
      bool const stop = !continueFlowOut();
      at.advance();
      if (at && stop) {
        NboAttrLog::kynFlowOutBookmarkEnq(record, at->key());
        return false;
      }
      if (!at) {
        if (isPiecedString<A> && record->valueIterKey() != nullptr) {
          // The last member's string is unfinished: the end marker waits for it.
          record->template dirtyKeyIs<A>(key, true);
          detail::dataBitIs(*record, FlowOut::endHeldBit, true);
          return false;
        }
        if (stop) {
          sendTransactionMarker(A::id, Type::end, 0);
          record->template bitIs<A>(true);
          return record->template dirtyKeys<A>().size() == 0;
        }
      }
    }
  }
  return tail(record);
}

}  // namespace Kyn
