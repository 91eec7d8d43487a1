// The host's queue of deferred generic notifications. A generic value bound to a queue
// that defers keeps each change as its pending id and joins the queue once; the host
// replays the queue with run() on a thread of its choosing, the runtime starting none.
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/PtrInterface.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace Kyn {

class GenericIf;

// The host's activity on which deferred notifications are replayed. A replay of every
// attribute hands it back between two of its steps (redispatch), so that the host may do
// other work there; the runtime does nothing else with it.
class ActivityConfig {
 public:
  using Hook = std::function<void()>;

  // Runs at each hand-back; none by default.
  void redispatchHookIs(Hook hook) { hook_ = std::move(hook); }
  void redispatch() const {
    if (hook_) {
      hook_();
    }
  }

 private:
  Hook hook_;
};

class NotificationQueue : public PtrInterface {
 public:
  NotificationQueue() = default;
  NotificationQueue(NotificationQueue const&) = delete;
  NotificationQueue& operator=(NotificationQueue const&) = delete;
  // Unbinds every value bound to the queue, then releases the waiting ones: their changes
  // are dropped with the queue, so that none of them is merged with a later one, and a
  // value that only the queue held ends.
  ~NotificationQueue() override;

  // While off, the values bound to the queue deliver every change at once.
  bool deferring() const noexcept { return deferring_; }
  void deferringIs(bool deferring) noexcept { deferring_ = deferring; }

  // Holds the value counted until its replay; a value already waiting is not added twice.
  // A value waits in one queue at a time: one waiting in another moves here, so that the
  // queue that took its change over is the one that replays it.
  void enqueue(Ptr<GenericIf> const& value);
  // Replays every waiting value in order of arrival, those that join during the run
  // included, each on the queue's activity. A replay delivers: a change heard while
  // replaying is told at once. The queue is held while it runs. An error of a replay
  // leaves the run, the values behind still waiting; what the failed replay had not yet
  // told is dropped, unless its value waits again.
  void run();
  std::size_t size() const noexcept { return waiting_.size(); }
  ActivityConfig& activity() noexcept { return activity_; }

 private:
  friend class GenericIf;

  void kynBind(GenericIf& value) noexcept;
  void kynUnbind(GenericIf& value) noexcept;
  // Takes a waiting value out without replaying it.
  void kynWithdraw(GenericIf const& value) noexcept;

  bool deferring_ = false;
  ActivityConfig activity_;
  std::deque<Ptr<GenericIf>> waiting_;
  // Every value bound to the queue, linked through the values; no references held.
  GenericIf* bound_ = nullptr;
};

}  // namespace Kyn
