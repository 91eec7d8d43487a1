// The runtime's flow records. A flow-out record notes, for one adapter, what is still to be
// sent and where an interrupted send resumes; a flow-in record keeps, for one entity id,
// the partial string value being received in pieces. Each holds at most one resume item of
// each kind, in a small box that the helpers below make and take apart.
#pragma once

#include <OstraVorn/framework/HashMap.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace Kyn::NboAttrLog {

// A resume item's box; the flow records free the boxes they still hold when they end.
class FlowItem {
 public:
  FlowItem() = default;
  FlowItem(FlowItem const&) = delete;
  FlowItem& operator=(FlowItem const&) = delete;
  virtual ~FlowItem() = default;
};

template <class T>
class FlowBox final : public FlowItem {
 public:
  explicit FlowBox(T value) : value(std::move(value)) {}
  T value;
};

class FlowOut : public PtrInterface {
 public:
  using KynPendingAbort = MapMember<AttributeId, bool>;
  using PendingAborts = HashMap<KynPendingAbort, AttributeId, bool>;

  // Data bits.
  static constexpr std::uint8_t endHeldBit = 0x04;  // a resend holds its end marker back
  static constexpr std::uint8_t pauseBit = 0x10;    // the flow stops at the current attribute

  FlowOut(Ptr<NboAttrLog::Out> const& out, Ptr<Entity::KynNboAttrLogSa> const& adapter,
          ConnectDesc const& connection, bool flag, AttributeId start);
  ~FlowOut() override;

  // Whether anything is owed besides what the entity's own part of the flow-out record notes: a
  // pending abort.
  virtual bool hasDirtyAttributes() const { return pendingAborts_.count() != 0; }

  AttributeId attrId() const noexcept { return attrId_; }
  // Moving to another attribute while resume state for the current one is held first
  // frees it (freeResyncState) and owes the other end an abort for a string of which a
  // piece has left.
  virtual void attrIdIs(AttributeId id);

  FlowItem* bookmark() const noexcept { return bookmark_.get(); }
  virtual void bookmarkIs(FlowItem* box) noexcept { bookmark_.reset(box); }
  FlowItem* valueIter() const noexcept { return valueIter_.get(); }
  virtual void valueIterIs(FlowItem* box) noexcept { valueIter_.reset(box); }
  FlowItem* valueIterKey() const noexcept { return valueIterKey_.get(); }
  virtual void valueIterKeyIs(FlowItem* box) noexcept { valueIterKey_.reset(box); }

  std::uint8_t dataBits() const noexcept { return dataBits_; }
  virtual void kynDataBitsIs(std::uint8_t bits) noexcept { dataBits_ = bits; }

  std::uint32_t outstandingKeys() const noexcept { return outstandingKeys_; }
  virtual void outstandingKeysIs(std::uint32_t keys) noexcept { outstandingKeys_ = keys; }
  virtual void outstandingKeysInc() noexcept { ++outstandingKeys_; }

  PendingAborts const& pendingAborts() const noexcept { return pendingAborts_; }
  virtual void pendingAbortIs(AttributeId id, bool flag);
  virtual void pendingAbortDel(AttributeId id);

  // Where the runtime's next flush of the flow-out record starts: its current attribute id at
  // first, then what the last flush returned.
  AttributeId kynResumeId() const noexcept { return resumeId_; }
  void kynResumeIdIs(AttributeId id) noexcept { resumeId_ = id; }

  Entity::KynNboAttrLogSa* adapter() const noexcept { return adapter_; }
  Ptr<NboAttrLog::Out> const& out() const noexcept { return out_; }
  AttributeId start() const noexcept { return start_; }

 private:
  Ptr<NboAttrLog::Out> out_;
  // The adapter holds its flow-out record, never the reverse.
  Entity::KynNboAttrLogSa* adapter_;
  AttributeId start_;
  AttributeId attrId_ = 0;
  AttributeId resumeId_ = 0;
  std::unique_ptr<FlowItem> bookmark_;
  std::unique_ptr<FlowItem> valueIter_;
  std::unique_ptr<FlowItem> valueIterKey_;
  std::uint8_t dataBits_ = 0;
  std::uint32_t outstandingKeys_ = 0;
  PendingAborts pendingAborts_;
};

class FlowIn : public PtrInterface {
 public:
  explicit FlowIn(EntityId const& id) noexcept : entityId_(id) {}

  EntityId const& entityId() const noexcept { return entityId_; }
  AttributeId aid() const noexcept { return aid_; }
  void aidIs(AttributeId id) noexcept { aid_ = id; }
  bool handlingTransaction() const noexcept { return handlingTransaction_; }
  void handlingTransactionIs(bool handling) noexcept { handlingTransaction_ = handling; }
  FlowItem* idx() const noexcept { return idx_.get(); }
  void idxIs(FlowItem* box) noexcept { idx_.reset(box); }
  FlowItem* iter() const noexcept { return iter_.get(); }
  void iterIs(FlowItem* box) noexcept { iter_.reset(box); }

 private:
  EntityId entityId_;
  AttributeId aid_ = 0;
  bool handlingTransaction_ = false;
  std::unique_ptr<FlowItem> idx_;
  std::unique_ptr<FlowItem> iter_;
};

namespace detail {
// A second item of a kind is a broken rule of the flow; it is refused, never stored.
inline void flowSlotFree(FlowItem const* held, char const* what) {
  if (held != nullptr) {
    throwInternalException(String8("NboAttrLogFlow: ") + String8(what));
  }
}
// Takes the held item back: its value is moved out before `clear`, the flow record's setter with
// null, frees the box.
template <class T, class Clear>
T flowTake(FlowItem* held, Clear const& clear, T none) {
  if (held == nullptr) {
    return none;
  }
  T value = std::move(static_cast<FlowBox<T>*>(held)->value);
  clear();
  return value;
}
}  // namespace detail

// Flow-out resume items. Each Enq refuses a second item of its kind with an
// InternalException; each Deq answers the default (the empty string, 0, offset 0 of the
// empty string) when none is held.

template <class K>
void kynFlowOutBookmarkEnq(Ptr<FlowOut> const& flow, K const& key) {
  detail::flowSlotFree(flow->bookmark(), "!rsc->bookmark()");
  flow->bookmarkIs(new FlowBox<K>(key));
}
template <class K>
K kynFlowOutBookmarkDeq(Ptr<FlowOut> const& flow) {
  return detail::flowTake(
      flow->bookmark(), [&] { flow->bookmarkIs(nullptr); }, K{});
}

inline void kynFlowOutValueEnq(Ptr<FlowOut> const& flow, String8::IteratorConst const& at) {
  detail::flowSlotFree(flow->valueIter(), "!rsc->valueIter()");
  flow->valueIterIs(new FlowBox<String8::IteratorConst>(at));
}
inline String8::IteratorConst kynFlowOutValueDeq(Ptr<FlowOut> const& flow) {
  return detail::flowTake(
      flow->valueIter(), [&] { flow->valueIterIs(nullptr); }, String8::IteratorConst(String8(), 0));
}

// Whether a piece of the flow-out record's saved string has left: the other end then holds the
// string in part, and is owed an abort when it is given up. A position at the start owes nothing.
inline bool kynFlowOutValueBegun(FlowOut const& flow) noexcept {
  auto const* const box = static_cast<FlowBox<String8::IteratorConst> const*>(flow.valueIter());
  return box != nullptr && box->value.position() != 0;
}

template <class K>
void kynFlowOutValueKeyEnq(Ptr<FlowOut> const& flow, K const& key) {
  detail::flowSlotFree(flow->valueIterKey(), "!rsc->valueIterKey()");
  flow->valueIterKeyIs(new FlowBox<K>(key));
}
// The held value key, or null; the box stays held.
template <class K>
K const* kynFlowOutValueKey(Ptr<FlowOut> const& flow) noexcept {
  auto const* const box = static_cast<FlowBox<K> const*>(flow->valueIterKey());
  return box == nullptr ? nullptr : &box->value;
}
template <class K>
K kynFlowOutValueKeyDeq(Ptr<FlowOut> const& flow) {
  return detail::flowTake(
      flow->valueIterKey(), [&] { flow->valueIterKeyIs(nullptr); }, K{});
}

// Flow-in resume items.

template <class K>
void kynFlowInIdxEnq(Ptr<FlowIn> const& flow, K const& key) {
  detail::flowSlotFree(flow->idx(), "!rsc->idx()");
  flow->idxIs(new FlowBox<K>(key));
}
// The held index, or null; it is read from the other end's messages, so a box of another
// key type answers null rather than being misread.
template <class K>
K const* kynFlowInIdx(FlowIn const* flow) noexcept {
  auto const* const box = dynamic_cast<FlowBox<K> const*>(flow->idx());
  return box == nullptr ? nullptr : &box->value;
}
template <class K>
K kynFlowInIdxDeq(Ptr<FlowIn> const& flow) {
  return detail::flowTake(
      flow->idx(), [&] { flow->idxIs(nullptr); }, K{});
}

inline void kynFlowInIteratorIs(FlowIn* flow, AttributeId id, String8::Iterator const& at) {
  detail::flowSlotFree(flow->iter(), "!rrc->iter()");
  flow->aidIs(id);
  flow->iterIs(new FlowBox<String8::Iterator>(at));
}
// The held partial-string position. None held: null when `noCreate`, else a new one at
// offset 0 of the empty string, stored with the attribute id.
inline String8::Iterator* kynFlowInIterator(FlowIn* flow, AttributeId id, bool noCreate) {
  if (flow->iter() == nullptr) {
    if (noCreate) {
      return nullptr;
    }
    kynFlowInIteratorIs(flow, id, String8::Iterator());
  }
  return &static_cast<FlowBox<String8::Iterator>*>(flow->iter())->value;
}
inline void kynFlowInIteratorDel(FlowIn* flow, AttributeId /*id*/) noexcept {
  if (flow->iter() != nullptr) {
    flow->iterIs(nullptr);
    flow->aidIs(0);
  }
}

}  // namespace Kyn::NboAttrLog
