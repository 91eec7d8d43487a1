// Hand-made messages for an adapter, handed over as the runtime does: in apply mode from the
// log's reverse input, in answer mode from an input of their own.
//
//   ReplTest::apply(log, *adapter, ReplTest::message(262, [](auto& out) { *out << true; }));
#pragma once

#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <tests/replication/Fixture.h>
#include <vector>

namespace ReplTest {

using Items = std::function<void(Kyn::Ptr<Out> const&)>;

// The entity id under which the other end writes; the handler does not read it.
inline constexpr Kyn::EntityId otherEndId{3, 0};

// A message about attribute `id`, whose payload `items` writes.
inline Bytes message(Kyn::AttributeId id, Items const& items = {}) {
  return frame(MsgHeader{otherEndId, id, 1, 0, 0, 0}, items);
}

// A string value as the other end's writer sends it, in pieces of at most `pieceBytes`
// bytes: one message per piece, each with the key first.
template <class Key>
std::vector<Bytes> pieces(Kyn::AttributeId id, Key key, std::string const& value,
                          std::uint32_t pieceBytes) {
  constexpr std::uint32_t headBytes =
      Kyn::NboAttrLog::Wire::framingBytes + 1 + sizeof(Key) + Kyn::NboAttrLog::Wire::pieceHeadBytes;
  auto const out = Kyn::make<Out>();
  out->sizeLimitIs(headBytes + pieceBytes);
  Kyn::String8::IteratorConst at(Kyn::String8(value), 0);
  std::vector<Bytes> messages;
  do {
    out->nextHeaderIs(MsgHeader{otherEndId, id, 1, 0, 0, 0});
    *out << Token::message << key << at << Token::end;
    std::span<std::byte const> const pending = out->pending();
    messages.emplace_back(pending.begin(), pending.end());
    out->sent(pending.size());
  } while (!at.eot());
  return messages;
}

// Makes the message current on the log's input and has the adapter apply it.
inline void apply(Log& log, Kyn::StreamAdapter& adapter, Bytes const& bytes) {
  log.in->received(bytes);
  if (!log.in->nextMessage()) {
    throw std::logic_error("not a whole message");
  }
  adapter.handleAttrDeserialization(log.in->header().attributeId, {}, log.in->payloadBytes(),
                                    nullptr);
}

// Hands the message to the adapter in answer mode; answers the input, where the adapter left
// it.
inline Kyn::Ptr<In> answer(Kyn::StreamAdapter& adapter, Bytes const& bytes) {
  auto const in = Kyn::make<In>();
  in->received(bytes);
  if (!in->nextMessage()) {
    throw std::logic_error("not a whole message");
  }
  adapter.handleAttrDeserialization(in->header().attributeId, {}, in->payloadBytes(), in);
  return in;
}

// The message of the Error that `run` raises; "(none)" when it raises nothing, and the
// message after "(other) " for an exception of another type.
template <class Error = Kyn::Exception>
std::string raised(std::function<void()> const& run) {
  try {
    run();
  } catch (Error const& error) {
    return error.what();
  } catch (std::exception const& error) {
    return std::string("(other) ") + error.what();
  }
  return "(none)";
}

}  // namespace ReplTest
