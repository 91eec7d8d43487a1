#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Flow.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace Kyn::NboAttrLog {

namespace {
std::mutex& managerLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

DemuxerManager& globalNboAttrLogDemuxerManager() noexcept {
  static DemuxerManager manager;
  return manager;
}

Demuxer::AdaptersGuard::AdaptersGuard(Demuxer const& demuxer)
    : locked_(PtrInterface::enableThreadSafePointers ? &demuxer.adaptersLock_ : nullptr) {
  if (locked_ != nullptr) {
    locked_->lock();
  }
}

Demuxer::AdaptersGuard::~AdaptersGuard() {
  if (locked_ != nullptr) {
    locked_->unlock();
  }
}

Demuxer::Demuxer(Ptr<Out> out, Ptr<In> in) : out_(std::move(out)), in_(std::move(in)) {
  if (!out_ || !in_) {
    throwInternalException("a demultiplexer needs an output and an input");
  }
  in_->demuxerIs(this);
  std::lock_guard const guard(managerLock());
  DemuxerManager& manager = globalNboAttrLogDemuxerManager();
  Demuxer** at = &manager.first_;
  while (*at != nullptr) {
    at = &(*at)->managerNext_;
  }
  *at = this;
  managed_ = true;
}

Demuxer::~Demuxer() {
  managerDel();
  in_->demuxerIs(nullptr);
  flushQueue_.clear();
  // The flow-ins free what they hold; then the adapters go, and with them their reactors.
  flowIns_.clear();
  auto adapters = std::move(adapters_);
  for (auto& [id, adapter] : adapters) {
    adapter->demuxer_ = nullptr;
    adapter->kynFlowOutIs(nullptr);
  }
}

void Demuxer::managerDel() noexcept {
  std::lock_guard const guard(managerLock());
  if (!std::exchange(managed_, false)) {
    return;
  }
  Demuxer** at = &globalNboAttrLogDemuxerManager().first_;
  while (*at != this) {
    at = &(*at)->managerNext_;
  }
  *at = managerNext_;
  managerNext_ = nullptr;
}

void Demuxer::end() {
  {
    AdaptersGuard const guard(*this);
    ended_ = true;
  }
  managerDel();
}

bool Demuxer::ended() const {
  AdaptersGuard const guard(*this);
  return ended_;
}

Ptr<StreamAdapter> Demuxer::reactor(EntityId const& id) const {
  AdaptersGuard const guard(*this);
  auto const found = adapters_.find(id);
  return found == adapters_.end() ? nullptr : found->second;
}

Ptr<StreamAdapter> Demuxer::reactorOf(EntityId const& id, Entity const& entity) const {
  AdaptersGuard const guard(*this);
  auto const found = adapters_.find(id);
  if (ended_ || found == adapters_.end() || found->second->kynNotifierEntity() != &entity) {
    return nullptr;
  }
  return found->second;
}

void Demuxer::reactorIs(EntityId const& id, Ptr<StreamAdapter> adapter) {
  AdaptersGuard const guard(*this);
  adapters_[id] = std::move(adapter);
}

Ptr<StreamAdapter> Demuxer::reactorDel(EntityId const& id) {
  // Only this demultiplexer's own thread changes the table, so it reads it unlocked.
  auto const found = adapters_.find(id);
  if (found == adapters_.end()) {
    return nullptr;
  }
  Ptr<StreamAdapter> adapter;
  {
    AdaptersGuard const guard(*this);
    adapter = std::move(found->second);
    adapters_.erase(found);
  }
  flowInDel(id);
  std::erase(flushQueue_, adapter);
  adapter->demuxer_ = nullptr;
  adapter->kynFlowOutIs(nullptr);
  return adapter;
}

EntityId Demuxer::newEntityId() {
  // First words 3, 5, 7, ...: never 1, the log's own id. The other end binds ids of its own
  // only (an introduction or a child reference that names one of this end's free ids is
  // refused); one bound all the same is passed over.
  for (;;) {
    if (nextId_ == 0x7fffffffu - 1) {
      throwInternalException("every entity id of this end of the log is given out");
    }
    ++nextId_;
    EntityId const id(nextId_ * 2 + 1, 0);
    if (adapters_.find(id) == adapters_.end()) {
      return id;
    }
  }
}

Ptr<FlowOut> Demuxer::createFlowOut(Ptr<StreamAdapter> const& adapter,
                                    ConnectDesc const& connection, bool flag, AttributeId start) {
  if (!adapter) {
    throwInternalException("createFlowOut without an adapter");
  }
  Ptr<FlowOut> held = adapter->flowOut();
  if (held && static_cast<std::uint32_t>(start) >= static_cast<std::uint32_t>(held->start())) {
    flushQueueIs(adapter.ptr(), false);
    return held;
  }
  return replaceFlowOut(adapter, held, connection, flag, start);
}

Ptr<FlowOut> Demuxer::restartFlowOut(Ptr<StreamAdapter> const& adapter) {
  if (!adapter) {
    throwInternalException("restartFlowOut without an adapter");
  }
  return replaceFlowOut(adapter, adapter->flowOut(), ConnectDesc(EntityUriPath(), EntityUriPath()),
                        false, 0);
}

Ptr<FlowOut> Demuxer::replaceFlowOut(Ptr<StreamAdapter> const& adapter, Ptr<FlowOut> const& held,
                                     ConnectDesc const& connection, bool flag, AttributeId start) {
  Ptr<FlowOut> fresh = adapter->flowOutIs(adapter->nboAttrLogOut(), connection, flag, start);
  if (!fresh) {
    throwInternalException("an adapter made no flow-out record");
  }
  if (held) {
    // What the old flow-out record owed the other end in aborts, a half-sent string's
    // included, the new one owes too.
    bool const halfSent = kynFlowOutValueBegun(*held);
    adapter->freeResyncState(held);
    if (halfSent) {
      fresh->pendingAbortIs(held->attrId(), true);
    }
    for (auto at = held->pendingAborts().begin(); at; at.advance()) {
      fresh->pendingAbortIs(at->key(), true);
    }
  }
  adapter->kynFlowOutIs(fresh);
  flushQueueIs(adapter.ptr(), false);
  return fresh;
}

Ptr<FlowIn> Demuxer::flowIn(EntityId const& id) const noexcept {
  auto const found = flowIns_.find(id);
  return found == flowIns_.end() ? nullptr : found->second;
}

Ptr<FlowIn> Demuxer::flowInIs(EntityId const& id) {
  Ptr<FlowIn>& slot = flowIns_[id];
  if (!slot) {
    slot = make<FlowIn>(id);
  }
  return slot;
}

void Demuxer::flowInDel(EntityId const& id) {
  auto const found = flowIns_.find(id);
  if (found == flowIns_.end()) {
    return;
  }
  Ptr<FlowIn> const flowIn = found->second;
  if (flowIn->iter() != nullptr || flowIn->idx() != nullptr) {
    if (Ptr<StreamAdapter> const adapter = reactor(id)) {
      adapter->handleAttrTransaction(flowIn->aid(), StreamAdapter::AttrTransactionType::abort, 0);
    }
  }
  flowIns_.erase(id);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): a runtime's policy
bool Demuxer::checkEphemeralEntityDeletion(Entity* /*child*/, EntityId const& /*id*/,
                                           bool /*flag*/) const {
  // This runtime makes no ephemeral entities: a child of the name asked for is kept.
  return false;
}

void Demuxer::errorIs(std::exception_ptr error) {
  if (!error) {
    return;
  }
  if (errors_.size() < maxKeptErrors) {
    errors_.push_back(std::move(error));
  } else {
    ++errorsNotKept_;
  }
}

void Demuxer::raiseHeldError() {
  if (errors_.empty()) {
    if (errorsNotKept_ != 0) {
      std::uint64_t const count = std::exchange(errorsNotKept_, 0);
      throwInternalException(format("%llu more errors of writers were raised",
                                    static_cast<unsigned long long>(count)));
    }
    return;
  }
  std::exception_ptr const error = errors_.front();
  errors_.erase(errors_.begin());
  std::rethrow_exception(error);
}

void Demuxer::flushQueueIs(StreamAdapter* adapter, bool first) {
  auto const found = std::find(flushQueue_.begin(), flushQueue_.end(), adapter);
  if (found != flushQueue_.end()) {
    if (first) {
      std::rotate(flushQueue_.begin(), found, found + 1);
    }
    return;
  }
  Ptr<StreamAdapter> held(adapter);
  if (first) {
    flushQueue_.insert(flushQueue_.begin(), std::move(held));
  } else {
    flushQueue_.push_back(std::move(held));
  }
}

void Demuxer::flushQueueLast(Ptr<StreamAdapter> const& adapter) {
  auto const found = std::find(flushQueue_.begin(), flushQueue_.end(), adapter);
  if (found != flushQueue_.end()) {
    std::rotate(found, found + 1, flushQueue_.end());
  }
}

DemuxerManager::NboDemuxerIterator DemuxerManager::nboDemuxerIterator() const {
  std::vector<Ptr<Demuxer>> demuxers;
  std::lock_guard const guard(managerLock());
  for (Demuxer* at = first_; at != nullptr; at = at->managerNext_) {
    // One whose last reference has gone is ending on another thread; it is not taken.
    if (at->kynReferencesIncUnlessEnding()) {
      Ptr<Demuxer> held(at);
      at->kynDropReference();  // `held` holds one in place of the one taken above
      demuxers.push_back(std::move(held));
    }
  }
  return NboDemuxerIterator(std::move(demuxers));
}

DemuxerManager::NboDemuxerIterator::NboDemuxerIterator(std::vector<Ptr<Demuxer>> demuxers)
    : demuxers_(std::move(demuxers)) {
  settle();
}

void DemuxerManager::NboDemuxerIterator::advance() {
  ++at_;
  settle();
}

void DemuxerManager::NboDemuxerIterator::settle() {
  while (at_ < demuxers_.size() && demuxers_[at_]->ended()) {
    ++at_;
  }
}

}  // namespace Kyn::NboAttrLog

namespace Kyn {

NboAttrLog::Demuxer* demuxFor(Ptr<NboAttrLog::In const> const& in) noexcept {
  return in ? in->demuxer() : nullptr;
}

}  // namespace Kyn
