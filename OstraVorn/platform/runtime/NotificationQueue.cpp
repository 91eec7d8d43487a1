#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/NotificationQueue.h>

#include <utility>

namespace Kyn {

NotificationQueue::~NotificationQueue() = default;

void NotificationQueue::enqueue(Ptr<GenericIf> const& value) {
  if (!value || value->queued_) {
    return;
  }
  value->queued_ = true;
  waiting_.push_back(value);
}

void NotificationQueue::run() {
  while (!waiting_.empty()) {
    // Held until its replay ends: a reactor may drop the last other reference.
    Ptr<GenericIf> const value = std::move(waiting_.front());
    waiting_.pop_front();
    value->queued_ = false;
    struct Replaying {
      GenericIf& value;
      explicit Replaying(GenericIf& v) : value(v) { value.replaying_ = true; }
      Replaying(Replaying const&) = delete;
      Replaying& operator=(Replaying const&) = delete;
      ~Replaying() { value.replaying_ = false; }
    } const replaying(*value);
    value->handleNotification();
  }
}

}  // namespace Kyn
