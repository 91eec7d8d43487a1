#include <OstraVorn/framework/KynAttr.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

namespace Kyn {

namespace {
ConnectDesc noConnection() { return ConnectDesc(EntityUriPath(), EntityUriPath()); }
}  // namespace

StreamAdapter::SyncMode StreamAdapter::SyncModeInstance(std::uint32_t number) {
  if (number > static_cast<std::uint32_t>(SyncMode::resynchronizing)) {
    throwRangeException("SyncMode");
  }
  return static_cast<SyncMode>(number);
}

StreamAdapter::StreamAdapter(Kyn_BitSet bits, std::uint32_t /*number*/,
                             Ptr<NboAttrLog::Out> const& out, PtrInterface* /*context*/)
    : out_(out) {
  Kyn_BitSet word = kyn_bitSet();
  word.notificationFlagsIs(bits);
  word.bitsIs(AttrLogFlag::scheduledSending, true);
  kyn_bitSetIs(word);
}

StreamAdapter::~StreamAdapter() = default;

NboAttrLog::Demuxer* StreamAdapter::outputDemuxer() const noexcept {
  return out_ ? demuxFor(out_->reverseLog()) : nullptr;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): a runtime's policy
bool StreamAdapter::readOnlyRemoteOk(AttributeId /*id*/) const {
  // A read-only proxy's other end may read, never write.
  return false;
}

void StreamAdapter::doThrowReadOnly(Ptr<KynAttr const> const& attribute) {
  String8 const name = attribute ? String8(attribute->name()) : String8("(unknown)");
  throw ReadOnlyException("attribute " + name + " is read-only on this attribute log");
}

AttributeId StreamAdapter::handleAttrFlowOut(AttributeId /*id*/) {
  // The runtime keeps nothing of its own below the entities' first attribute.
  return 0;
}

void StreamAdapter::handleAttrTransaction(AttributeId /*id*/, AttrTransactionType type,
                                          std::uint32_t /*number*/) {
  if (type != AttrTransactionType::end) {
    return;
  }
  NboAttrLog::Demuxer* const demuxer = streamDemuxer();
  if (demuxer == nullptr) {
    return;
  }
  Ptr<NboAttrLog::FlowIn> const flowIn = demuxer->flowIn(entityId_);
  if (flowIn && flowIn->iter() == nullptr) {
    demuxer->flowInDel(entityId_);
  }
}

void StreamAdapter::handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                              std::uint32_t number, Ptr<NboAttrLog::In> const& in) {
  doBaseKynNboAttrLogSaMsg(id, options, number, in);
}

void StreamAdapter::doBaseKynNboAttrLogSaMsg(AttributeId /*id*/, DeserializationOptions /*options*/,
                                             std::uint32_t /*number*/,
                                             Ptr<NboAttrLog::In> const& /*in*/) {
  // An attribute that this end does not know: the input skips the rest of the message.
}

void StreamAdapter::freeResyncState(Ptr<NboAttrLog::FlowOut> const& /*flow*/) {
  // The base keeps no resume state of its own.
}

void StreamAdapter::kynInstantiateSerialize() {
  doSerializeOrphan();
  if (NboAttrLog::Demuxer* const demuxer = streamDemuxer()) {
    demuxer->createFlowOut(Ptr<StreamAdapter>(this), noConnection(), false, 0);
  }
}

void StreamAdapter::doRemountSelf(Ptr<NboAttrLog::Out> const& out) {
  Ptr<StreamAdapter> const hold(this);
  if (demuxer_ != nullptr) {
    demuxer_->reactorDel(entityId_);
  }
  kynFlowOutIs(nullptr);
  out_ = out;
}

void StreamAdapter::kynOnInit() {
  if (hasUnifiedEntityId()) {
    return;
  }
  if (NboAttrLog::Demuxer* const demuxer = streamDemuxer()) {
    doEntityIdIs(demuxer->newEntityId(), demuxer, false);
  }
}

void StreamAdapter::doEntityIdIs(EntityId const& id, NboAttrLog::Demuxer* demuxer,
                                 bool /*fromPeer*/) {
  if (demuxer == nullptr) {
    throwInternalException("an entity id is bound in no demultiplexer");
  }
  Ptr<StreamAdapter> const hold(this);
  Ptr<StreamAdapter> const bound = demuxer->reactor(id);
  if (bound && bound.ptr() != this) {
    throwInternalException(
        format("entity id %u.%u is bound to another adapter", id.first(), id.second()));
  }
  if (demuxer_ != nullptr && !(demuxer_ == demuxer && entityId_ == id)) {
    demuxer_->reactorDel(entityId_);
  }
  kynFlowOutIs(nullptr);
  entityId_ = id;
  demuxer_ = demuxer;
  demuxer->reactorIs(id, hold);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): the parent's operation
void StreamAdapter::doFixChildFlags(Ptr<StreamAdapter> const& child) {
  if (!child) {
    throwInternalException("doFixChildFlags without a child adapter");
  }
  child->flagsIs(AttrLogFlag::childAdapter, false);
  NboAttrLog::Demuxer* const demuxer = child->streamDemuxer();
  if (demuxer != nullptr && NboAttrLog::Demuxer::ownsId(child->entityId())) {
    demuxer->createFlowOut(child, noConnection(), false, 0);
  }
}

void StreamAdapter::doThis() {
  NboAttrLog::Demuxer* const demuxer = streamDemuxer();
  if (demuxer != nullptr && flowOut_) {
    demuxer->flushQueueIs(this, true);
  }
}

void StreamAdapter::kynFlowOutIs(Ptr<NboAttrLog::FlowOut> flow) {
  flowOut_ = std::move(flow);
  flagsIs(AttrLogFlag::scheduledSending, !flowOut_);
}

bool Entity::KynNboAttrLogSa::handlingFlowInFor(AttributeId id) const {
  NboAttrLog::Demuxer const* const demuxer = streamDemuxer();
  return demuxer != nullptr && demuxer->applyingAdapter() == this && demuxer->applyingId() == id;
}

bool Entity::KynNboAttrLogSa::prepareImmediateTransmission(AttributeId /*id*/,
                                                           bool /*insufficientBuffer*/) {
  if (!flag(AttrLogFlag::flushInProgress)) {
    return false;
  }
  if (nboAttrLogOut() && nboAttrLogOut()->hasSufficientBuffer()) {
    return true;
  }
  if (flowOut()) {
    flowOut()->kynDataBitsIs(flowOut()->dataBits() | NboAttrLog::FlowOut::pauseBit);
  }
  return false;
}

void Entity::KynNboAttrLogSa::sendTransactionMarker(AttributeId id, AttrTransactionType type,
                                                    std::uint32_t number) {
  if (!nboAttrLogOut()) {
    throwInternalException("a transaction marker for an adapter without output");
  }
  nboAttrLogOut()->transactionMarkerIs(NboAttrLog::MsgHeader{entityId(), id, 1, 0, 0, 0}, type,
                                       number);
}

void Entity::KynNboAttrLogSa::onNotificationException(AttributeId /*id*/) {
  std::exception_ptr const error = kynNotificationError();
  NboAttrLog::Demuxer* const demuxer = streamDemuxer();
  if (error && demuxer != nullptr) {
    demuxer->errorIs(error);
  }
}

void checkRemoteWrite(StreamAdapter const& adapter, AttributeId id) {
  if (!adapter.flag(AttrLogFlag::readOnlyProxy) || adapter.readOnlyRemoteOk(id)) {
    return;
  }
  auto const* const writable = dynamic_cast<Entity::KynNboAttrLogSa const*>(&adapter);
  if (writable != nullptr && writable->convertedToWritable(false)) {
    return;
  }
  Entity const* const entity = adapter.kynNotifierEntity();
  Ptr<NboAttrLog::Out> const& out = adapter.nboAttrLogOut();
  throwInternalException(
      "write-update from readonly proxy: " + (entity != nullptr ? entity->fullName() : String8()) +
      " peerName: " + (out ? out->peerName() : String8()));
}

}  // namespace Kyn
