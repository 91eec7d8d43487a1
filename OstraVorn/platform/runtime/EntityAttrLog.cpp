// The entity's attribute-log adapters, found through its notifiee list. Written once for
// every entity type; a type names its own adapter class through two hooks.
#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

namespace Kyn {

namespace {

// The adapter that a listed reactor forwards to, when it is an attribute-log adapter.
Entity::KynNboAttrLogSa* adapterOf(ListRaw::Link const& link) noexcept {
  PtrInterface::NotifieeConst* const reactor = link.kynRawReactor();
  if (reactor == nullptr || !reactor->isStreamAdapter()) {
    return nullptr;
  }
  return dynamic_cast<Entity::KynNboAttrLogSa*>(reactor);
}

// Whether the adapter's output reads the other direction through a demultiplexer.
bool hasReverseInput(StreamAdapter const& adapter) noexcept {
  Ptr<NboAttrLog::Out> const& out = adapter.nboAttrLogOut();
  return out && demuxFor(out->reverseLog()) != nullptr;
}

// What an adapter changed while it was not sending was neither sent nor noted: the end that
// publishes the entity on the log owes the other end all of it again. The other end knows
// the entity already, so it is not introduced anew.
void resendAll(Entity::KynNboAttrLogSa& adapter) {
  NboAttrLog::Demuxer* const demuxer = adapter.streamDemuxer();
  if (demuxer == nullptr || !adapter.hasUnifiedEntityId() ||
      !NboAttrLog::Demuxer::ownsId(adapter.entityId()) ||
      demuxer->reactor(adapter.entityId()).ptr() != &adapter) {
    return;
  }
  // A flow-out record that the adapter holds may have walked past what changed meanwhile.
  demuxer->restartFlowOut(Ptr<StreamAdapter>(&adapter));
}

}  // namespace

ValidPtr<Entity::KynNboAttrLogSa> Entity::kynNboAttrLogSaIs(
    PtrInterface::NotifieeConst::Kyn_BitSet bits, unsigned number, Ptr<NboAttrLog::Out> const& out,
    PtrInterface* context) {
  if (!out) {
    throwRangeException("null ValidPtr");
  }
  Ptr<KynNboAttrLogSa> const existing = kynNboAttrLogSa(Ptr<NboAttrLog::Out const>(out));
  if (existing && kynOwnsNboAttrLogSa(*existing)) {
    auto const mask = PtrInterface::NotifieeConst::Kyn_BitSet::notificationBitMask().value();
    if (PtrInterface::NotifieeConst::Kyn_BitSet(existing->flags() & mask) != bits) {
      bool const wasSilent = existing->flag(AttrLogFlag::notSending);
      PtrInterface::NotifieeConst::Kyn_BitSet word = existing->kyn_bitSet();
      word.notificationFlagsIs(bits);
      existing->kyn_bitSetIs(word);
      if (wasSilent && !existing->flag(AttrLogFlag::notSending)) {
        resendAll(*existing);
      }
    }
    return existing;
  }
  if (existing) {
    kynNboAttrLogSaDel(Ptr<NboAttrLog::Out const>(out));
  }
  Ptr<KynNboAttrLogSa> fresh = kynNewNboAttrLogSa(bits, number, out, context);
  fresh->hasNotificationActiveIs(true);
  return fresh;
}

Ptr<Entity::KynNboAttrLogSa> Entity::kynNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) {
  for (ListRaw::LrIterator at(notifiees_); at; at.advance()) {
    KynNboAttrLogSa* const candidate = adapterOf(*at.ptr());
    if (candidate == nullptr) {
      continue;
    }
    if (!out && candidate->hasUnifiedEntityId() && hasReverseInput(*candidate)) {
      return Ptr<KynNboAttrLogSa>(candidate);
    }
    if (candidate->nboAttrLogOut().ptr() == out.ptr()) {
      return Ptr<KynNboAttrLogSa>(candidate);
    }
    if (!out) {
      continue;
    }
    NboAttrLog::Demuxer* const demuxer = demuxFor(out->reverseLog());
    if (demuxer == nullptr) {
      return nullptr;
    }
    if (candidate->hasUnifiedEntityId()) {
      Ptr<StreamAdapter> const bound = demuxer->reactor(candidate->entityId());
      if (bound && bound->kynNotifierEntity() == this) {
        return Ptr<KynNboAttrLogSa>(dynamic_cast<KynNboAttrLogSa*>(bound.ptr()));
      }
    }
  }
  return nullptr;
}

Ptr<Entity::KynNboAttrLogSa> Entity::kynNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const {
  // The lookup changes nothing; the adapter it finds is the caller's to use.
  return const_cast<Entity*>(this)->kynNboAttrLogSa(
      out);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

Ptr<Entity::KynNboAttrLogSa> Entity::kynNboAttrLogSaForMsgChannel(
    Ptr<KynNboAttrLogSa> const& adapter) const {
  if (!adapter) {
    return nullptr;
  }
  MsgChannel::Constrainer::KynEntry const* const entry = adapter->msgChannelEntry();
  for (ListRaw::LrIterator at(notifiees_); at; at.advance()) {
    KynNboAttrLogSa* const candidate = adapterOf(*at.ptr());
    if (candidate == nullptr || candidate == adapter.ptr() || !candidate->hasUnifiedEntityId() ||
        !hasReverseInput(*candidate)) {
      continue;
    }
    if (entry == nullptr
            ? candidate->hasUnifiedEntityId() || candidate->msgChannelEntry() == nullptr
            : candidate->msgChannelEntry() == entry) {
      return Ptr<KynNboAttrLogSa>(candidate);
    }
  }
  return nullptr;
}

Ptr<Entity::KynNboAttrLogSa> Entity::kynNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out) {
  NboAttrLog::Demuxer* const demuxer = out ? demuxFor(out->reverseLog()) : nullptr;
  if (demuxer == nullptr) {
    return nullptr;
  }
  Ptr<KynNboAttrLogSa> existing = kynNboAttrLogSa(out);
  if (existing) {
    demuxer->reactorDel(existing->entityId());
  }
  return existing;
}

void Entity::kynNboAttrLogSaDelAll() {
  // The walk holds the reactor it stands on, which an adapter that ends unlinks.
  for (ListRaw::LrIterator at(notifiees_); at; at.advance()) {
    if (Ptr<KynNboAttrLogSa> const adapter{adapterOf(*at.ptr())}) {
      adapter->StreamAdapter::doRemountSelf(nullptr);
    }
  }
}

bool Entity::kynOwnsNboAttrLogSa(KynNboAttrLogSa const& /*adapter*/) const { return false; }

Ptr<Entity::KynNboAttrLogSa> Entity::kynNewNboAttrLogSa(
    PtrInterface::NotifieeConst::Kyn_BitSet /*bits*/, unsigned /*number*/,
    Ptr<NboAttrLog::Out> const& /*out*/, PtrInterface* /*context*/) {
  throwInternalException(String8("no attribute-log adapter for an entity of this type: ") +
                         fullName());
}

std::exception_ptr& kynNotificationError() noexcept {
  thread_local std::exception_ptr error;
  return error;
}

}  // namespace Kyn
