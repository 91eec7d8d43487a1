#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/NotificationQueue.h>
#include <OstraVorn/platform/runtime/Links.h>

#include <algorithm>
#include <exception>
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
    value->waitingIn_ = nullptr;
    value->kynDropDeferred();
  }
}

void NotificationQueue::kynBind(GenericIf& value) noexcept {
  value.queue_ = this;
  detail::linkFront<&GenericIf::queuePrevious_, &GenericIf::queueNext_>(bound_, value);
}

void NotificationQueue::kynUnbind(GenericIf& value) noexcept {
  detail::unlink<&GenericIf::queuePrevious_, &GenericIf::queueNext_>(bound_, value);
  value.queue_ = nullptr;
}

void NotificationQueue::enqueue(Ptr<GenericIf> const& value) {
  if (!value || value->waitingIn_ == this) {
    return;
  }
  waiting_.push_back(value);
  if (value->waitingIn_ != nullptr) {
    value->waitingIn_->kynWithdraw(*value);
  }
  value->waitingIn_ = this;
}

void NotificationQueue::kynWithdraw(GenericIf const& value) noexcept {
  auto const found =
      std::find_if(waiting_.begin(), waiting_.end(),
                   [&value](Ptr<GenericIf> const& at) { return at.ptr() == &value; });
  if (found != waiting_.end()) {
    waiting_.erase(found);
  }
}

void NotificationQueue::run() {
  // The values do not hold the queue, and a reactor may drop its last reference.
  Ptr<NotificationQueue> const hold(this);
  while (!waiting_.empty()) {
    // Held until its replay ends: a reactor may drop the last other reference.
    Ptr<GenericIf> const value = std::move(waiting_.front());
    waiting_.pop_front();
    value->waitingIn_ = nullptr;
    // A host may run the queue again inside a replay; the outer replay goes on as one. An
    // error ends the replay: what it had not yet told is dropped, not left to merge with
    // the value's next change.
    struct Replaying {
      GenericIf& value;
      bool const outer;
      int const errors = std::uncaught_exceptions();
      explicit Replaying(GenericIf& v) : value(v), outer(v.replaying_) { value.replaying_ = true; }
      Replaying(Replaying const&) = delete;
      Replaying& operator=(Replaying const&) = delete;
      ~Replaying() {
        value.replaying_ = outer;
        if (std::uncaught_exceptions() > errors && value.waitingIn_ == nullptr) {
          value.kynDropDeferred();
        }
      }
    } const replaying(*value);
    value->handleNotification(&activity_);
  }
}

}  // namespace Kyn
