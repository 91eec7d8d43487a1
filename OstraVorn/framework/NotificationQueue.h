// The host's queue of deferred generic notifications. A generic value bound to a queue
// that defers keeps each change as its pending id and joins the queue once; the host
// replays the queue with run() on a thread of its choosing, the runtime starting none.
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/PtrInterface.h>

#include <cstddef>
#include <deque>

namespace Kyn {

class GenericIf;

class NotificationQueue : public PtrInterface {
 public:
  NotificationQueue() = default;
  NotificationQueue(NotificationQueue const&) = delete;
  NotificationQueue& operator=(NotificationQueue const&) = delete;
  ~NotificationQueue() override;

  // While off, the values bound to the queue deliver every change at once.
  bool deferring() const noexcept { return deferring_; }
  void deferringIs(bool deferring) noexcept { deferring_ = deferring; }

  // Holds the value counted until its replay; a value already waiting is not added twice.
  void enqueue(Ptr<GenericIf> const& value);
  // Replays every waiting value in order of arrival, those that join during the run
  // included. A replay delivers: a change heard while replaying is told at once.
  void run();
  std::size_t size() const noexcept { return waiting_.size(); }

 private:
  bool deferring_ = false;
  std::deque<Ptr<GenericIf>> waiting_;
};

}  // namespace Kyn
