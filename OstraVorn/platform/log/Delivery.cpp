// The demultiplexer's two moving parts: the flush, which lets the queued adapters write what
// their flow-out records owe while the output has room, and the delivery of one received message to
// the adapter it names.
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/InternalException.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace Kyn::NboAttrLog {

namespace {

// Whole walks over an entity that one call of flush() may start after a walk that ended
// with something still owed. Two suffice when nothing stands in the way (a first walk from
// the middle, then one from the start); the bound keeps a stuck adapter from spinning.
constexpr int walksPerFlush = 4;
// Calls of one adapter's flush that write nothing and still leave it owing, per call of
// flush(), before it rests until the next one.
constexpr int idleCallsPerFlush = 4;

// Undoes a change of a value when it leaves scope.
template <class T>
class Restore {
 public:
  Restore(T& slot, T value) noexcept : slot_(slot), previous_(std::exchange(slot, value)) {}
  ~Restore() { slot_ = previous_; }
  Restore(Restore const&) = delete;
  Restore& operator=(Restore const&) = delete;

 private:
  T& slot_;
  T previous_;
};

// The attribute that a message names, without the sign of a removal.
AttributeId attributeOf(AttributeId id) noexcept {
  return id < 0 && id != std::numeric_limits<AttributeId>::min() ? -id : id;
}

// Where a flow-out record's next flush starts: where the last one stopped, else the attribute that
// the flow-out record was made for, else the first attribute.
AttributeId resumeAt(FlowOut const& flow) noexcept {
  if (flow.kynResumeId() != 0) {
    return flow.kynResumeId();
  }
  return flow.attrId() != 0 ? flow.attrId() : firstEntityAttributeId;
}

// A flow-out record that owes nothing more leaves its adapter. What it still holds of a resend is
// freed first, and the other end is told to drop a string that it holds half.
void dropFlow(StreamAdapter& adapter, Ptr<FlowOut> const& flow) {
  bool const halfSent = kynFlowOutValueBegun(*flow);
  AttributeId const at = flow->attrId();
  adapter.freeResyncState(flow);
  if (auto* const runtime = dynamic_cast<Entity::KynNboAttrLogSa*>(&adapter)) {
    for (auto entry = flow->pendingAborts().begin(); entry; entry.advance()) {
      runtime->sendTransactionMarker(entry->key(), AttrTransactionType::abort, 0);
    }
    if (halfSent && flow->pendingAborts()[at] == nullptr) {
      runtime->sendTransactionMarker(at, AttrTransactionType::abort, 0);
    }
  }
  adapter.kynFlowOutIs(nullptr);
}

// Whether the entity's flow-in holds a value of the attribute still missing pieces.
bool partialValueHeld(FlowIn const* flowIn, AttributeId attribute) noexcept {
  return flowIn != nullptr && flowIn->iter() != nullptr && flowIn->aid() == attribute;
}

}  // namespace

std::vector<Ptr<StreamAdapter>> Demuxer::reactors() const {
  std::vector<Ptr<StreamAdapter>> all;
  all.reserve(adapters_.size());
  for (auto const& [id, adapter] : adapters_) {
    all.push_back(adapter);
  }
  return all;
}

void Demuxer::flush() {
  // The host asks before every send, and usually nobody owes anything.
  if (flushQueue_.empty()) {
    return;
  }
  // Adapters that can do nothing more in this call; usually none, so nothing is allocated.
  std::vector<Ptr<StreamAdapter>> resting;
  for (;;) {
    if (!out_->hasSufficientBuffer()) {
      return;
    }
    // The queue changes under the flush (a child's adapter may join it at the front), so
    // each turn takes the first adapter that is not resting.
    Ptr<StreamAdapter> adapter;
    for (Ptr<StreamAdapter> const& queued : flushQueue_) {
      if (std::find(resting.begin(), resting.end(), queued) == resting.end()) {
        adapter = queued;
        break;
      }
    }
    if (!adapter) {
      return;
    }
    FlushOutcome outcome = FlushOutcome::resting;
    try {
      outcome = flushAdapter(adapter);
    } catch (...) {
      // A writer's error goes to the owner of the log; the adapter keeps what it owes, and
      // the other adapters go on.
      errorIs(std::current_exception());
      // Its next flush resumes at the attribute where the error arose, where a resend goes
      // on from its bookmark; from an earlier one, the walk would drop the bookmark and
      // begin the resend again.
      if (Ptr<FlowOut> const flow = adapter->flowOut(); flow && flow->attrId() != 0) {
        flow->kynResumeIdIs(flow->attrId());
      }
    }
    if (outcome == FlushOutcome::noRoom) {
      // The output is full with what this adapter wrote: the next flush begins with the
      // adapter after it, so that one busy entity never holds the others back.
      flushQueueLast(adapter);
      return;
    }
    if (outcome == FlushOutcome::resting) {
      resting.push_back(std::move(adapter));
    }
  }
}

Demuxer::FlushOutcome Demuxer::flushAdapter(Ptr<StreamAdapter> const& adapter) {
  int walks = 0;
  int idleCalls = 0;
  for (;;) {
    Ptr<FlowOut> const flow = adapter->flowOut();
    if (!flow || adapter->streamDemuxer() != this) {
      std::erase(flushQueue_, adapter);
      return FlushOutcome::done;
    }
    if (!out_->hasSufficientBuffer()) {
      return FlushOutcome::noRoom;
    }
    AttributeId const at = resumeAt(*flow);
    std::size_t const before = out_->pending().size();
    adapter->kynFlowStoppedIs(false);
    AttributeId const next = adapter->handleAttrFlowOut(at);
    bool const idle = out_->pending().size() == before && ++idleCalls > idleCallsPerFlush;
    if (adapter->flowOut() != flow) {
      // The flush replaced or dropped the flow-out record: go on with what the adapter holds now.
      if (idle) {
        return FlushOutcome::resting;
      }
      continue;
    }
    if (next == 0 && !flow->hasDirtyAttributes()) {
      dropFlow(*adapter, flow);
      std::erase(flushQueue_, adapter);
      return FlushOutcome::done;
    }
    // Stopped for lack of room, or paused at an attribute: the next call resumes there. A
    // walk that ended while something is still owed (a change behind it, say) is followed
    // by a walk from the start.
    flow->kynResumeIdIs(next != 0 ? next : firstEntityAttributeId);
    if (idle || (next == 0 && ++walks >= walksPerFlush)) {
      return FlushOutcome::resting;
    }
  }
}

void Demuxer::deliver() {
  if (!in_->hasMessage()) {
    return;
  }
  MsgHeader const header = in_->header();
  if (in_->kind() == TransactToken::marker) {
    deliverMarker(header);
    return;
  }
  if (header.entityId == logEntityId && header.attributeId == introductionId) {
    introduce();
    return;
  }
  EntityId const id = fromLog(header.entityId);
  Ptr<StreamAdapter> const adapter = reactor(id);
  if (!adapter) {
    // An entity that this end does not know, or no longer: the message is skipped.
    return;
  }
  AttributeId const attribute = attributeOf(header.attributeId);
  {
    // While the change is applied, the adapter's writers know it for the echo test.
    Restore<StreamAdapter const*> const applying(applyingAdapter_, adapter.ptr());
    Restore<AttributeId> const applyingId(applyingId_, attribute);
    adapter->handleAttrDeserialization(header.attributeId, {}, in_->payloadBytes(), nullptr);
  }
  // The publishing end settles writes that cross: having applied the other end's write, it
  // has the adapter answer with its own value, which the other end applies last. A string
  // is answered once its last piece has arrived.
  if (!ownsId(id) || attribute < firstEntityAttributeId || reactor(id) != adapter ||
      partialValueHeld(flowIn(id).ptr(), attribute)) {
    return;
  }
  in_->positionIs(0);
  in_->limitIs(in_->payloadBytes());
  adapter->handleAttrDeserialization(header.attributeId, {}, in_->payloadBytes(), in_);
}

void Demuxer::deliverMarker(MsgHeader const& header) {
  In::Marker const marker = in_->nextMarker();
  Ptr<StreamAdapter> const adapter = reactor(fromLog(header.entityId));
  if (!adapter) {
    return;
  }
  // A read-only proxy may not empty a collection with a begin and an end either.
  checkRemoteWrite(*adapter, header.attributeId);
  adapter->handleAttrTransaction(header.attributeId, marker.type, marker.number);
}

bool Demuxer::introducedAgain(EntityId const& id, String8 const& typeName, Name const& name) {
  Ptr<StreamAdapter> const bound = reactor(id);
  if (!bound) {
    return false;
  }
  Entity const* const entity = bound->kynNotifierEntity();
  if (entity != nullptr && entity->name() == name && entity->fwkType() != nullptr &&
      entity->fwkType()->qualifiedName() == typeName) {
    // Introduced again, as a new whole synchronisation begins: the copy stays, and a
    // string that it holds in part is dropped, since the other end starts it anew.
    flowInDel(id);
    return true;
  }
  // The other end gave this id to another entity: what follows is not the stream that
  // this log was reading, and its messages would reach the wrong copy.
  in_->breakWith(
      format("entity introduction: %u.%u is bound to another entity", id.first(), id.second()));
  return false;
}

Ptr<Entity> Demuxer::introducedEntity(String8 const& typeName, Name const& name,
                                      PtrInterface::NotifieeConst::Kyn_BitSet& bits) {
  Ptr<Entity> entity = introduced_ ? introduced_(typeName, name, bits) : nullptr;
  if (!entity) {
    KynType const* const descriptor = KynType::typeNode(Name(typeName));
    if (descriptor == nullptr || !descriptor->isEntity()) {
      throwInternalException("entity introduction: no entity type " + typeName);
    }
    bits = {};
    entity = descriptor->newEntity(name);
  }
  if (Ptr<Entity::KynNboAttrLogSa> const present = entity->kynNboAttrLogSa(Ptr<Out const>(out_));
      present && reactor(present->entityId()) == present) {
    // The entity is on this log already, under another id; binding it anew would cut it.
    // That contradicts nothing that the other end said: an entity that the host adopted
    // under a name stands for whichever of the other end's entities comes with that name,
    // and the other end may end one and make another of the same name. The id stays free,
    // so the new entity's messages are skipped.
    throwInternalException("entity introduction: " + entity->fullName() +
                           " is on this log already");
  }
  return entity;
}

void Demuxer::introduce() {
  auto const section = [this](PayloadSection expected) {
    if (in_->nextPayloadSection() != expected) {
      throwInternalException("entity introduction: payload sections out of order");
    }
  };
  section(PayloadSection::first);
  TypeId const type = in_->nextTypeId();
  section(PayloadSection::third);
  Name const name(in_->nextString());
  section(PayloadSection::fourth);
  EntityId const id = fromLog(in_->nextEntityId());

  // First word 1 is the log's, in the view of either end.
  if ((id.first() & 1u) == 0 || id.first() == logEntityId.first()) {
    throwInternalException(
        format("entity introduction: %u.%u is no entity id of the log", id.first(), id.second()));
  }
  if (ownsId(id)) {
    // The other end may introduce only ids that it gives out itself.
    throwInternalException(format("entity introduction: %u.%u is an id that this end gives out",
                                  id.first(), id.second()));
  }
  if (introducedAgain(id, type.name(), name)) {
    return;
  }
  PtrInterface::NotifieeConst::Kyn_BitSet bits;
  Ptr<Entity> const entity = introducedEntity(type.name(), name, bits);
  Ptr<Entity::KynNboAttrLogSa> const adapter = entity->kynNboAttrLogSaIs(bits, 1, out_, nullptr);
  adapter->doEntityIdIs(id, this, true);
}

}  // namespace Kyn::NboAttrLog
