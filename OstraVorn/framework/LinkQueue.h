// Keyed link queues: a singly linked queue of counted members, each with a queue key that
// its owner gives it. Keys ascend from the head to the tail, except that they may wrap
// around once: past the wrap point a key is smaller than its predecessor's and the keys
// ascend again from there. The keys given out to one queue span less than half the key
// range at any time. The queue's version changes with every insertion and removal, and a
// walk that finds the version changed finds its place again by key, so it survives
// changes of the queue made while it is held.
#pragma once

#include <OstraVorn/framework/Ptr.h>

#include <cstdint>
#include <utility>

namespace Kyn {

template <class M, class K, class V>
class LinkQueue;

// What every member carries for its queue: its key and the counted link to its successor,
// the only reference that one member holds on another.
template <class M, class K>
class LinkQueueMember : public PtrInterface {
 public:
  K fwkQkey() const noexcept { return key_; }
  M* kynQNext() const noexcept { return next_.ptr(); }

 protected:
  explicit LinkQueueMember(K key) noexcept : key_(key) {}

 private:
  template <class, class, class>
  friend class LinkQueue;
  K key_;
  Ptr<M> next_;
};

// M derives from LinkQueueMember<M, K> and answers value() with its V as a plain pointer.
template <class M, class K, class V>
class LinkQueue {
 public:
  class IteratorConst;

  LinkQueue() noexcept = default;
  LinkQueue(LinkQueue const&) = delete;
  LinkQueue& operator=(LinkQueue const&) = delete;
  ~LinkQueue() { deleteAll(); }

  std::uint32_t version() const noexcept { return version_; }
  std::uint32_t count() const noexcept { return count_; }
  M* head() const noexcept { return head_.ptr(); }
  M* tail() const noexcept { return tail_; }

  // Appends a member that stands in no queue; its key must follow the tail's in the order
  // described above.
  void enq(Ptr<M> const& member) {
    member->next_ = nullptr;
    if (tail_ == nullptr) {
      head_ = member;
    } else {
      tail_->next_ = member;
    }
    tail_ = member.ptr();
    ++count_;
    ++version_;
  }

  // Removes the member; false when it is not in this queue. Its link is cleared, so a walk
  // that stands on it goes on by key.
  bool del(M const* member) {
    M* previous = nullptr;
    M* at = head_.ptr();
    while (at != nullptr && at != member) {
      previous = at;
      at = at->next_.ptr();
    }
    if (at == nullptr) {
      return false;
    }
    Ptr<M> const hold(at);  // released last, once the queue is whole again
    Ptr<M> next = std::move(at->next_);
    if (previous != nullptr) {
      previous->next_ = std::move(next);
    } else {
      head_ = std::move(next);
    }
    if (tail_ == at) {
      tail_ = previous;
    }
    --count_;
    ++version_;
    return true;
  }

  // Releases every member without nesting their destructors, however long the queue.
  void deleteAll() noexcept {
    Ptr<M> at = std::move(head_);
    tail_ = nullptr;
    count_ = 0;
    ++version_;
    while (at) {
      Ptr<M> next = std::move(at->next_);
      at = std::move(next);
    }
  }

  IteratorConst iterator() const { return IteratorConst(this); }

 private:
  // Where a walk that stood on a member of key k goes on after the queue changed: the
  // member that follows k in queue order, or null at the end.
  M* resumeAfter(K k) const noexcept;

  std::uint32_t version_ = 0;
  std::uint32_t count_ = 0;
  Ptr<M> head_;
  M* tail_ = nullptr;
};

// Holds its current member counted, so the member stays alive while the iterator stands
// on it, also after it has left the queue.
template <class M, class K, class V>
class LinkQueue<M, K, V>::IteratorConst {
 public:
  IteratorConst() noexcept = default;
  // At the member, or at the queue's first member when none is given; a null queue with
  // no member gives an iterator at the end.
  explicit IteratorConst(LinkQueue const* queue, M* member = nullptr)
      : queue_(queue),
        current_(member != nullptr ? member : (queue != nullptr ? queue->head() : nullptr)),
        version_(queue != nullptr ? queue->version() : 0) {}

  explicit operator bool() const noexcept { return static_cast<bool>(current_); }
  M* member() const noexcept { return current_.ptr(); }
  // The current member's value; only on an iterator that stands on a member.
  V* ptr() const noexcept { return current_->value(); }
  // Stands on a member whose key marks a place to resume from; key 0 marks none.
  bool hasBookmark() const noexcept { return current_ && current_->fwkQkey() != K{}; }

  // Steps to the next member, or to the end; only on an iterator that stands on a member.
  void advance() {
    M* next = nullptr;
    if (queue_ == nullptr || queue_->version() == version_) {
      next = current_->kynQNext();
    } else {
      next = queue_->resumeAfter(current_->fwkQkey());
    }
    current_ = next;
    version_ = queue_ != nullptr ? queue_->version() : 0;
  }
  IteratorConst& operator++() {
    advance();
    return *this;
  }

 private:
  LinkQueue const* queue_ = nullptr;
  Ptr<M> current_;
  std::uint32_t version_ = 0;
};

// Keys are compared by their distance from the head's key, counted upward with
// wrap-around: that distance ascends from head to tail whether or not the keys wrapped. A
// key beyond the tail's distance stood in the gap of unused keys, either past the tail or
// before the head; it is taken to be on the side it lies nearer to.
template <class M, class K, class V>
M* LinkQueue<M, K, V>::resumeAfter(K k) const noexcept {
  M* const first = head_.ptr();
  if (first == nullptr) {
    return nullptr;
  }
  K const kh = first->fwkQkey();
  auto const distance = [kh](K key) { return static_cast<K>(key - kh); };
  M* candidate = nullptr;
  if (kh == k) {
    candidate = first;
  } else if (tail_->fwkQkey() == k) {
    candidate = tail_;
  } else {
    K const dk = distance(k);
    K const dt = distance(tail_->fwkQkey());
    if (dk > dt) {
      K const pastTail = static_cast<K>(dk - dt);
      K const beforeHead = static_cast<K>(K{} - dk);
      return pastTail <= beforeHead ? nullptr : first;
    }
    candidate = first;
    while (candidate != nullptr && distance(candidate->fwkQkey()) < dk) {
      candidate = candidate->kynQNext();
    }
  }
  if (candidate != nullptr && candidate->fwkQkey() == k) {
    candidate = candidate->kynQNext();
  }
  return candidate;
}

}  // namespace Kyn
