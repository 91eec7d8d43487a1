// The runtime side of an entity's replication: the stream adapter base that every entity's
// attribute-log adapter derives from, the names of its flag bits, and the small runtime
// types that the adapters pass around.
//
// An adapter mirrors one entity on one attribute-log output. It is a reactor whose
// notifier is the entity; its flag word (the reactor's Kyn_BitSet) holds the notification
// bits that whoever asked for the adapter gave, and the runtime-state bits below. The
// adapter's demultiplexer (Demuxer.h) routes what arrives from the other end to it by its
// entity id and holds its flow-out record, the note of what is still to be sent.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/Wire.h>

#include <cstdint>

namespace Kyn {

class KynAttr;

namespace NboAttrLog {
class Demuxer;
class FlowOut;
class FlowIn;
}  // namespace NboAttrLog

// The bits of an adapter's flag word. The runtime-state bits (Kyn_BitSet::runtimeBits)
// survive notificationFlagsIs; the others are given with the adapter.
namespace AttrLogFlag {
inline constexpr std::uint32_t readOnly = 0x00000004u;         // changes are refused
inline constexpr std::uint32_t readOnlyProxy = 0x00000008u;    // the other end may not write
inline constexpr std::uint32_t busy = 0x00000010u;             // a received change is applied
inline constexpr std::uint32_t childAdapter = 0x00000020u;     // a child awaiting its reference
inline constexpr std::uint32_t weakReference = 0x00000040u;    // the entity is held weakly
inline constexpr std::uint32_t notSending = 0x00000100u;       // with childAdapter: send nothing
inline constexpr std::uint32_t syncModeApplied = 0x00002000u;  // a received sync mode is set
inline constexpr std::uint32_t registrationRemembered = 0x00080000u;
inline constexpr std::uint32_t scheduledSending = 0x00100000u;  // no flow-out record is held
inline constexpr std::uint32_t flushInProgress = 0x00400000u;   // the adapter's flush runs
inline constexpr std::uint32_t noChildRecord = 0x02000000u;     // no child reference is sent
inline constexpr std::uint32_t attached = 0x04000000u;          // the adapter may send
inline constexpr std::uint32_t bufferHold = 0x08000000u;        // defer even with room
// What a parent hands on to its child's adapter: its notification bits less these.
inline constexpr std::uint32_t notForChildren = 0x00003c30u;
}  // namespace AttrLogFlag

// A path that names an entity on a connection; the adapters only ever make empty ones.
class EntityUriPath {
 public:
  explicit EntityUriPath(String8 path = {}) noexcept : path_(std::move(path)) {}
  String8 const& path() const noexcept { return path_; }

 private:
  String8 path_;
};

// The two ends of a connection that a flow-out record is made for.
class ConnectDesc {
 public:
  ConnectDesc(EntityUriPath local, EntityUriPath remote) noexcept
      : local_(std::move(local)), remote_(std::move(remote)) {}
  EntityUriPath const& local() const noexcept { return local_; }
  EntityUriPath const& remote() const noexcept { return remote_; }

 private:
  EntityUriPath local_;
  EntityUriPath remote_;
};

namespace MsgChannel {
// How a message channel constrains what an adapter sends, as the received messages set it.
enum class Mode : std::uint32_t { open = 0, member = 1, closed = 2, synced = 3 };

class Constrainer {
 public:
  // An adapter's entry in a message channel.
  class KynEntry : public PtrInterface {
   public:
    Mode mode() const noexcept { return mode_; }
    void modeIs(Mode mode) noexcept { mode_ = mode; }

   private:
    Mode mode_ = Mode::open;
  };
};
}  // namespace MsgChannel

class StreamAdapter : public PtrInterface::NotifieeConst {
 public:
  using AttrTransactionType = NboAttrLog::AttrTransactionType;
  // How the adapter takes part in a whole synchronisation; resynchronizing turns the
  // transactions that an adapter opens for itself into beginnings.
  enum class SyncMode : std::uint32_t { none = 0, live = 1, resynchronizing = 2 };
  // A sync mode from its number; any other number is a RangeException.
  static SyncMode SyncModeInstance(std::uint32_t number);
  struct DeserializationOptions {
    std::uint32_t bits = 0;
  };

  // The adapter starts with the given notification bits, the attached bit and the
  // scheduled-sending bit (it has no flow-out record yet), no entity id and sync mode none.
  // The number and the context are the caller's; this runtime keeps neither.
  StreamAdapter(Kyn_BitSet bits, std::uint32_t number, Ptr<NboAttrLog::Out> const& out,
                PtrInterface* context);
  ~StreamAdapter() override;

  bool isStreamAdapter() const override { return true; }

  Ptr<NboAttrLog::Out> const& nboAttrLogOut() const noexcept { return out_; }
  // The demultiplexer that routes to this adapter: the one it is bound to, else that of
  // its output's reverse input; null when neither has one.
  NboAttrLog::Demuxer* streamDemuxer() const noexcept {
    return demuxer_ != nullptr ? demuxer_ : outputDemuxer();
  }
  // The adapter's current flow-out record, held by the runtime; null when none.
  Ptr<NboAttrLog::FlowOut> const& flowOut() const noexcept { return flowOut_; }
  // True while the flush that is running may write another message: only with room for
  // one of the maximum size, and never again in a flush once it has said no.
  bool continueFlowOut() const {
    if (flowStopped_) {
      return false;
    }
    if (!out_ || !out_->hasSufficientBuffer()) {
      flowStopped_ = true;
      return false;
    }
    return true;
  }

  EntityId const& entityId() const noexcept { return entityId_; }
  // A unified entity id has its lowest bit set; every id that the runtime gives out is one.
  bool hasUnifiedEntityId() const noexcept { return (entityId_.first() & 1u) != 0; }
  SyncMode syncMode() const noexcept { return syncMode_; }
  MsgChannel::Constrainer::KynEntry* msgChannelEntry() const noexcept { return entry_.ptr(); }
  void msgChannelEntryIs(Ptr<MsgChannel::Constrainer::KynEntry> entry) noexcept {
    entry_ = std::move(entry);
  }

  // The entity that the adapter serves, taking no reference; null when none.
  virtual Entity* kynNotifierEntity() const = 0;

  // Whether a write that the other end sends to this read-only-proxy adapter may pass.
  bool readOnlyRemoteOk(AttributeId id) const;
  // Raises the read-only error for the attribute (its name, when given).
  [[noreturn]] static void doThrowReadOnly(Ptr<KynAttr const> const& attribute);

  // The flush: writes what the flow-out record says is still owed from `id` on and returns where
  // the next call resumes, 0 when done. The base handles the runtime's ids up to 257.
  virtual AttributeId handleAttrFlowOut(AttributeId id);
  // A transaction marker for the attribute arrived, or the adapter opens one itself. The
  // base drops, at an end, the entity's flow-in unless it holds a partial string.
  virtual void handleAttrTransaction(AttributeId id, AttrTransactionType type,
                                     std::uint32_t number);
  // One received message for the adapter: apply mode without an input (the adapter reads
  // its output's reverse input), answer mode with one. The base skips the message.
  virtual void handleAttrDeserialization(AttributeId id, DeserializationOptions options,
                                         std::uint32_t number, Ptr<NboAttrLog::In> const& in);
  // What the base does with a message that the adapter does not handle: skips it.
  void doBaseKynNboAttrLogSaMsg(AttributeId id, DeserializationOptions options,
                                std::uint32_t number, Ptr<NboAttrLog::In> const& in);
  // A new flow-out record of the adapter's own class; stored nowhere.
  virtual Ptr<NboAttrLog::FlowOut> flowOutIs(Ptr<NboAttrLog::Out> const& out,
                                             ConnectDesc const& connection, bool flag,
                                             AttributeId start) = 0;
  // Frees the resume state that the flow-out record holds for its current attribute.
  virtual void freeResyncState(Ptr<NboAttrLog::FlowOut> const& flow);
  // Writes the entity introduction, then doThis().
  virtual void doSerializeOrphan() = 0;
  // Starts a whole synchronisation: introduces the entity and makes a flow-out record that owes
  // every attribute.
  virtual void kynInstantiateSerialize();
  // Has the adapter write one attribute (a key given for a keyed one).
  virtual void doNotification(AttributeId id, void* key) = 0;
  virtual void syncModeIs(SyncMode mode) { syncMode_ = mode; }
  // Moves the adapter to another output (none: detaches it), dropping its flow-out record and its
  // binding.
  virtual void doRemountSelf(Ptr<NboAttrLog::Out> const& out);
  // Called once a new adapter is made by a parent's child writer: gives it an entity id.
  virtual void kynOnInit();

  // Binds the adapter to an entity id in a demultiplexer, unbinding its old id there and
  // dropping its flow-out record; an id already bound to another adapter is an InternalException.
  void doEntityIdIs(EntityId const& id, NboAttrLog::Demuxer* demuxer, bool fromPeer);
  // A child adapter has been announced: it may send, and the publishing end starts its
  // whole synchronisation.
  void doFixChildFlags(Ptr<StreamAdapter> const& child);
  // Has the runtime flush this adapter next.
  void doThis();

  // Runtime use: the flow-out record becomes the adapter's current one (null drops it); the
  // scheduled-sending bit is set exactly while there is none.
  void kynFlowOutIs(Ptr<NboAttrLog::FlowOut> flow);
  void kynFlowStoppedIs(bool stopped) noexcept { flowStopped_ = stopped; }

  // The flag word, read and changed by the adapters directly.
  std::uint32_t flags() const noexcept { return kyn_bitSet().value(); }
  void flagsIs(std::uint32_t bits, bool on) noexcept {
    Kyn_BitSet word = kyn_bitSet();
    word.bitsIs(bits, on);
    kyn_bitSetIs(word);
  }
  bool flag(std::uint32_t bit) const noexcept { return (flags() & bit) != 0; }

 private:
  friend class NboAttrLog::Demuxer;

  // The demultiplexer of the output's reverse input, or null.
  NboAttrLog::Demuxer* outputDemuxer() const noexcept;

  Ptr<NboAttrLog::Out> out_;
  NboAttrLog::Demuxer* demuxer_ = nullptr;  // the demultiplexer holds the adapter
  Ptr<NboAttrLog::FlowOut> flowOut_;
  Ptr<MsgChannel::Constrainer::KynEntry> entry_;
  EntityId entityId_;
  SyncMode syncMode_ = SyncMode::none;
  mutable bool flowStopped_ = false;
};

// The base of every entity type's attribute-log adapter.
class Entity::KynNboAttrLogSa : public StreamAdapter {
 public:
  using StreamAdapter::StreamAdapter;

  // True only while the adapter applies a received message for that attribute.
  bool handlingFlowInFor(AttributeId id) const;
  // Whether a change may be written now, with a flow-out record held: never outside the adapter's
  // flush; inside it, when the output has room for a message of the maximum size, else
  // the flow-out record's pause bit is set. The bool is the caller's view of the buffer and is
  // not relied on.
  bool prepareImmediateTransmission(AttributeId id, bool insufficientBuffer);
  // Whether a read-only adapter could be made writable: never.
  // A member, as another runtime may answer for the adapter.
  // NOLINTNEXTLINE(readability-convert-member-functions-to-static)
  bool convertedToWritable(bool) const noexcept { return false; }
  // Writes a transaction marker for the attribute.
  void sendTransactionMarker(AttributeId id, AttrTransactionType type, std::uint32_t number);

  // An error that a writer raised during the entity's notification pass: kept for the
  // owner of the log, who gets it at its next call.
  void onNotificationException(AttributeId id) override;
  void onZeroReferences() override {}

  // Sets or clears the flush-in-progress bit for its lifetime, then puts it back.
  class HandlingScheduledFlowOutAnchor {
   public:
    HandlingScheduledFlowOutAnchor(Ptr<KynNboAttrLogSa> adapter, bool inProgress) noexcept
        : adapter_(std::move(adapter)), previous_(adapter_->flag(AttrLogFlag::flushInProgress)) {
      adapter_->flagsIs(AttrLogFlag::flushInProgress, inProgress);
    }
    ~HandlingScheduledFlowOutAnchor() {
      adapter_->flagsIs(AttrLogFlag::flushInProgress, previous_);
    }
    HandlingScheduledFlowOutAnchor(HandlingScheduledFlowOutAnchor const&) = delete;
    HandlingScheduledFlowOutAnchor& operator=(HandlingScheduledFlowOutAnchor const&) = delete;

   private:
    Ptr<KynNboAttrLogSa> adapter_;
    bool previous_;
  };
};

// Refuses, with an InternalException, a write that the other end of a read-only proxy sends:
// when the adapter's read-only-proxy bit is set, and the runtime neither allows the write to
// that attribute nor can make the adapter writable. The incoming handler checks every message
// that it applies; the runtime checks every transaction marker before it delivers it, since a
// begin and an end alone would empty a collection.
void checkRemoteWrite(StreamAdapter const& adapter, AttributeId id);

// The read-only error: a change that a read-only adapter could not send.
class ReadOnlyException : public Exception {
 public:
  static constexpr Id id = 30;
  explicit ReadOnlyException(String8 message, IdBitArray ids = {}) noexcept
      : Exception(std::move(message), ids.add(id)) {}
};

// A child adapter's entity id is not known yet; its parent defers the reference.
class EntityIdUnavailableException : public Exception {
 public:
  static constexpr Id id = 48;
  explicit EntityIdUnavailableException(String8 message, IdBitArray ids = {}) noexcept
      : Exception(std::move(message), ids.add(id)) {}
};

// A log message could not be written for a passing reason; the writer may try again.
class AttrLogRecordException : public Exception {
 public:
  static constexpr Id id = 49;
  explicit AttrLogRecordException(String8 message, IdBitArray ids = {}) noexcept
      : Exception(std::move(message), ids.add(id)) {}
};

}  // namespace Kyn
