// The demultiplexer of one attribute log: it owns the adapters of the log by entity id,
// routes every message that arrives to its adapter, keeps the flow-in records of the
// entities receiving strings in pieces, and runs the flush of the adapters that hold a
// flow-out record, as far as the output has room.
//
// Entity ids are given out by the end that publishes an entity, always unified (lowest bit
// set). On the log an id is written as its owner sees it; the reading end flips the low bit
// of the second word, so each end tells its own ids from the other end's and the two never
// collide.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Kyn::NboAttrLog {

class DemuxerManager;

struct EntityIdHash {
  std::size_t operator()(EntityId const& id) const noexcept {
    return std::hash<std::uint64_t>()(std::uint64_t{id.first()} << 32 | id.second());
  }
};

class Demuxer : public PtrInterface {
 public:
  // The reserved id of the log itself, under which entities are introduced.
  static constexpr EntityId logEntityId{1, 0};
  static constexpr AttributeId introductionId = 136;
  static constexpr AttributeId syncModeId = 135;

  // A demultiplexer for the log that `out` writes and `in` reads; it enters the global
  // manager until it ends.
  Demuxer(Ptr<Out> out, Ptr<In> in);
  ~Demuxer() override;

  // Ends the demultiplexer's part in the process before its owner lets go of it: it leaves
  // the manager, and a walk over the manager that holds it already passes over it.
  void end();
  bool ended() const;

  Ptr<Out> const& out() const noexcept { return out_; }
  Ptr<In> const& in() const noexcept { return in_; }

  // The adapter bound to an entity id, or null.
  Ptr<StreamAdapter> reactor(EntityId const& id) const;
  // The adapter bound to an entity id if it is `entity`'s, or null. Any thread may ask: the
  // table is read under its lock, and the adapter's entity so that the thread that owns it
  // may end it meanwhile.
  Ptr<StreamAdapter> reactorOf(EntityId const& id, Entity const& entity) const;
  // Unbinds and returns the adapter of an id, dropping its flow-out record and flow-in.
  Ptr<StreamAdapter> reactorDel(EntityId const& id);
  // Every adapter bound here, in no particular order.
  std::vector<Ptr<StreamAdapter>> reactors() const;
  // A new unified entity id owned by this end; an InternalException once the 2^31 - 2 ids
  // of an end are used up, as ids are never given out twice.
  EntityId newEntityId();
  // An id as read from the log, in this end's view (see above).
  static EntityId fromLog(EntityId const& id) noexcept {
    return EntityId(id.first(), id.second() ^ 1u);
  }
  // Whether this end gave out the id, and so publishes its entity.
  static bool ownsId(EntityId const& id) noexcept { return (id.second() & 1u) == 0; }

  // Makes the adapter's flow-out record when it has none, through its flowOutIs, and
  // queues the adapter for the flush. A flow-out record made with a start below the one held
  // replaces it (its resume state freed and half-sent strings aborted first). Answers the
  // adapter's current flow-out record.
  Ptr<FlowOut> createFlowOut(Ptr<StreamAdapter> const& adapter, ConnectDesc const& connection,
                             bool flag, AttributeId start);
  // Gives the adapter a flow-out record that owes all of the entity, in place of one that it
  // holds, however far that one's walk has gone: for a whole resend after changes that were
  // not noted. Queues the adapter for the flush.
  Ptr<FlowOut> restartFlowOut(Ptr<StreamAdapter> const& adapter);

  Ptr<FlowIn> flowIn(EntityId const& id) const noexcept;
  Ptr<FlowIn> flowInIs(EntityId const& id);
  // Drops a flow-in; the adapter is first handed an abort for what it holds.
  void flowInDel(EntityId const& id);

  void unknownEnumsInc(std::uint32_t count) noexcept { unknownEnums_ += count; }
  std::uint64_t unknownEnums() const noexcept { return unknownEnums_; }
  // Whether a child of that name, already present, must be made anew for the peer's id.
  bool checkEphemeralEntityDeletion(Entity* child, EntityId const& id, bool flag) const;

  // Below 2 while the log runs; the adapters open their own transactions only then.
  std::uint32_t mode() const noexcept { return mode_; }
  void modeIs(std::uint32_t mode) noexcept { mode_ = mode; }

  // The adapter and attribute of the message being applied, for the echo test.
  StreamAdapter const* applyingAdapter() const noexcept { return applyingAdapter_; }
  AttributeId applyingId() const noexcept { return applyingId_; }

  // Runs the flush of the queued adapters while the output has room. An adapter that fills
  // the output goes behind the others, so the next call begins with the one after it.
  void flush();
  // Handles the current message of the input: a marker, an introduction, or a message
  // for an adapter. An unknown entity id is skipped.
  void deliver();
  // What an introduction from the other end makes: the entity for a type and a name, with
  // the notification bits of its adapter. Without one, or when it answers null, the type's
  // descriptor makes a new entity.
  using Introduced = std::function<Ptr<Entity>(String8 const& type, Name const& name,
                                               PtrInterface::NotifieeConst::Kyn_BitSet& bits)>;
  void introducedIs(Introduced introduced) { introduced_ = std::move(introduced); }

  // Errors that writers raised while the entities' notification passes ran. At most
  // maxKeptErrors are kept; the ones after them are counted.
  static constexpr std::size_t maxKeptErrors = 16;
  void errorIs(std::exception_ptr error);
  // Raises the first error kept, if any, and forgets it; once the kept ones are raised, an
  // InternalException says how many more there were.
  void raiseError() {
    if (!errors_.empty() || errorsNotKept_ != 0) [[unlikely]] {
      raiseHeldError();
    }
  }

  // Queues an adapter for the flush, at the front when `first`.
  void flushQueueIs(StreamAdapter* adapter, bool first);

 private:
  friend class ::Kyn::StreamAdapter;
  friend class DemuxerManager;

  // Under thread-safe pointers, another thread's walk over the manager reads the adapters
  // of this demultiplexer: their table and the ended mark change under this lock, which is
  // held only while they are read or changed, never while a reactor runs. Without thread
  // safety it takes nothing. Inline and defined in Demuxer.cpp, its one file, so that a
  // lookup calls nothing for it.
  class AdaptersGuard {
   public:
    inline explicit AdaptersGuard(Demuxer const& demuxer);
    inline ~AdaptersGuard();
    AdaptersGuard(AdaptersGuard const&) = delete;
    AdaptersGuard& operator=(AdaptersGuard const&) = delete;

   private:
    std::recursive_mutex* locked_;
  };
  // A new flow-out record for the adapter in place of `held`, which passes on what it owed
  // the other end in aborts.
  Ptr<FlowOut> replaceFlowOut(Ptr<StreamAdapter> const& adapter, Ptr<FlowOut> const& held,
                              ConnectDesc const& connection, bool flag, AttributeId start);
  // Binds an adapter to an id, replacing what the id held.
  void reactorIs(EntityId const& id, Ptr<StreamAdapter> adapter);
  // Takes the demultiplexer out of the manager's list, if it is still there.
  void managerDel() noexcept;

  // raiseError's work once something is held.
  void raiseHeldError();

  // How far one adapter's flush got in a call of flush().
  enum class FlushOutcome : std::uint8_t {
    done,     // its flow-out record is dropped and it left the queue
    resting,  // it stays queued, but can do nothing more in this call
    noRoom,   // the output has no room for another message
  };
  FlushOutcome flushAdapter(Ptr<StreamAdapter> const& adapter);
  // Moves a queued adapter behind every other one.
  void flushQueueLast(Ptr<StreamAdapter> const& adapter);
  void deliverMarker(MsgHeader const& header);
  // An introduction from the other end: binds an entity's adapter to the id it gives.
  void introduce();
  // True for an id bound to the very entity introduced, whose copy stays; an id bound to
  // another entity breaks the input.
  bool introducedAgain(EntityId const& id, String8 const& typeName, Name const& name);
  // The entity that an introduction names: the host's, or one made anew, and not yet on the log.
  Ptr<Entity> introducedEntity(String8 const& typeName, Name const& name,
                               PtrInterface::NotifieeConst::Kyn_BitSet& bits);

  Ptr<Out> out_;
  Ptr<In> in_;
  std::unordered_map<EntityId, Ptr<StreamAdapter>, EntityIdHash> adapters_;
  std::unordered_map<EntityId, Ptr<FlowIn>, EntityIdHash> flowIns_;
  std::vector<Ptr<StreamAdapter>> flushQueue_;
  std::vector<std::exception_ptr> errors_;
  std::uint64_t errorsNotKept_ = 0;
  Introduced introduced_;
  std::uint64_t unknownEnums_ = 0;
  std::uint32_t nextId_ = 0;
  std::uint32_t mode_ = 0;
  StreamAdapter const* applyingAdapter_ = nullptr;
  AttributeId applyingId_ = 0;
  Demuxer* managerNext_ = nullptr;
  bool managed_ = false;
  bool ended_ = false;
  mutable std::recursive_mutex adaptersLock_;
};

// Every demultiplexer of the process, in the order they were made.
class DemuxerManager {
 public:
  // A walk over the demultiplexers that were in the manager when it began, each held
  // counted, so that one that ends meanwhile, on this thread or another, stays readable.
  // It stands only on demultiplexers that have not ended: one whose owner ends it during
  // the walk is passed over from then on. It holds no lock: the walk reads another
  // thread's demultiplexer only through `reactorOf`, which takes that one's lock for the
  // lookup alone, so no reactor runs under a lock.
  class NboDemuxerIterator {
   public:
    explicit NboDemuxerIterator(std::vector<Ptr<Demuxer>> demuxers);
    NboDemuxerIterator(NboDemuxerIterator const&) = delete;
    NboDemuxerIterator& operator=(NboDemuxerIterator const&) = delete;

    Demuxer* operator*() const noexcept { return demuxers_[at_].ptr(); }
    explicit operator bool() const noexcept { return at_ < demuxers_.size(); }
    void advance();

   private:
    // Stands on the first demultiplexer from the current position on that has not ended.
    void settle();

    std::vector<Ptr<Demuxer>> demuxers_;
    std::size_t at_ = 0;
  };
  NboDemuxerIterator nboDemuxerIterator() const;

 private:
  friend class Demuxer;
  Demuxer* first_ = nullptr;
};

DemuxerManager& globalNboAttrLogDemuxerManager() noexcept;

}  // namespace Kyn::NboAttrLog

namespace Kyn {
// The demultiplexer that reads from the input, or null.
NboAttrLog::Demuxer* demuxFor(Ptr<NboAttrLog::In const> const& in) noexcept;
}  // namespace Kyn
