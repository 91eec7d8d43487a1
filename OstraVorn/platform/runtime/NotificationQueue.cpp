#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/NotificationQueue.h>

#include <utility>

namespace Kyn {

NotificationQueue::~NotificationQueue() {
  // Unbound first: a value that ends below finds no queue to leave.
  while (bound_ != nullptr) {
    GenericIf& value = *bound_;
    bound_ = value.queueNext_;
    value.queue_ = nullptr;
    value.queuePrevious_ = nullptr;
    value.queueNext_ = nullptr;
  }
  std::deque<Ptr<GenericIf>> const released = std::move(waiting_);
  for (Ptr<GenericIf> const& value : released) {
    value->queued_ = false;
  }
}

void NotificationQueue::kynBind(GenericIf& value) noexcept {
  value.queue_ = this;
  value.queuePrevious_ = nullptr;
  value.queueNext_ = bound_;
  if (bound_ != nullptr) {
    bound_->queuePrevious_ = &value;
  }
  bound_ = &value;
}

void NotificationQueue::kynUnbind(GenericIf& value) noexcept {
  if (value.queuePrevious_ != nullptr) {
    value.queuePrevious_->queueNext_ = value.queueNext_;
  } else {
    bound_ = value.queueNext_;
  }
  if (value.queueNext_ != nullptr) {
    value.queueNext_->queuePrevious_ = value.queuePrevious_;
  }
  value.queue_ = nullptr;
  value.queuePrevious_ = nullptr;
  value.queueNext_ = nullptr;
}

void NotificationQueue::enqueue(Ptr<GenericIf> const& value) {
  if (!value || value->queued_) {
    return;
  }
  value->queued_ = true;
  waiting_.push_back(value);
}

void NotificationQueue::run() {
  // The values do not hold the queue, and a reactor may drop its last reference.
  Ptr<NotificationQueue> const hold(this);
  while (!waiting_.empty()) {
    // Held until its replay ends: a reactor may drop the last other reference.
    Ptr<GenericIf> const value = std::move(waiting_.front());
    waiting_.pop_front();
    value->queued_ = false;
    // A host may run the queue again inside a replay; the outer replay goes on as one.
    struct Replaying {
      GenericIf& value;
      bool const outer;
      explicit Replaying(GenericIf& v) : value(v), outer(v.replaying_) { value.replaying_ = true; }
      Replaying(Replaying const&) = delete;
      Replaying& operator=(Replaying const&) = delete;
      ~Replaying() { value.replaying_ = outer; }
    } const replaying(*value);
    value->handleNotification(&activity_);
  }
}

}  // namespace Kyn
