/*
 * Drops the resume state of the attribute being left when a flow-out record moves on, and notes an
 * abort for a string sent in part. Aborts sit in a map, one entry per attribute id.
 */
#include <OstraVorn/platform/log/Flow.h>

namespace Kyn::NboAttrLog {

FlowOut::FlowOut(Ptr<NboAttrLog::Out> const& out, Ptr<Entity::KynNboAttrLogSa> const& adapter,
                 ConnectDesc const& /*connection*/, bool /*flag*/, AttributeId start)
    : out_(out), adapter_(adapter.ptr()), start_(start) {}

FlowOut::~FlowOut() = default;

void FlowOut::attrIdIs(AttributeId id) {
  // Setting the same id again keeps the resume state, so an interrupted send can go on.
  if (id != attrId_ && (bookmark_ || valueIter_ || valueIterKey_)) {
    // A string half sent leaves a partial value at the other end, which an abort drops.
    bool const halfSent = kynFlowOutValueBegun(*this);
    if (adapter_ != nullptr) {
      adapter_->freeResyncState(Ptr<FlowOut>(this));
    }
    bookmarkIs(nullptr);
    valueIterIs(nullptr);
    valueIterKeyIs(nullptr);
    if (halfSent) {
      // attrId_ still names the attribute being left, since it changes only below.
      pendingAbortIs(attrId_, true);
    }
  }
  attrId_ = id;
}

void FlowOut::pendingAbortIs(AttributeId id, bool flag) {
  // A present entry is updated in place, which keeps ids unique.
  if (KynPendingAbort* const present = pendingAborts_[id]) {
    present->valueIs(flag);
    return;
  }
  Ptr<KynPendingAbort> const entry = make<KynPendingAbort>(id, flag);
  pendingAborts_.kynInsert(entry);
}

void FlowOut::pendingAbortDel(AttributeId id) {
  if (KynPendingAbort* const present = pendingAborts_[id]) {
    pendingAborts_.deleteMember(Ptr<HashMapMemberBase>(present));
  }
}

}  // namespace Kyn::NboAttrLog
