// Linked queues of counted values: a singly linked list of counted nodes, each holding one
// counted value. The list holds its first node and every node its successor; a copy of a
// list has nodes of its own that share the values, which are never cloned.
#pragma once

#include <OstraVorn/framework/Ptr.h>

#include <cstdint>
#include <utility>

namespace Kyn {

template <class N, class T, class P>
class LinkedQueue;

template <class T, class P = Ptr<T>>
class LinkedQueueNode : public PtrInterface {
 public:
  explicit LinkedQueueNode(P value) noexcept : value_(std::move(value)) {}

  P const& value() const noexcept { return value_; }
  LinkedQueueNode* next() const noexcept { return next_.ptr(); }

 private:
  template <class, class, class>
  friend class LinkedQueue;
  // Declared in this order so that the link goes before the value.
  P value_;
  Ptr<LinkedQueueNode> next_;
};

// N is LinkedQueueNode<T, P>; the values are P, counted pointers to T.
template <class N, class T, class P>
class LinkedQueue {
 public:
  using Node = N;
  class IteratorConst;
  class Iterator;

  LinkedQueue() noexcept = default;
  // Shares the source's values in its order, in nodes of its own; the copy's version is 0.
  LinkedQueue(LinkedQueue const& other) {
    for (IteratorConst at(&other); at; ++at) {
      enq(*at);
    }
    version_ = 0;
  }
  LinkedQueue(LinkedQueue&& other) noexcept
      : count_(std::exchange(other.count_, 0)),
        head_(std::move(other.head_)),
        tail_(std::exchange(other.tail_, nullptr)) {
    ++other.version_;
  }
  LinkedQueue& operator=(LinkedQueue const& other) {
    if (this != &other) {
      *this = LinkedQueue(other);
    }
    return *this;
  }
  LinkedQueue& operator=(LinkedQueue&& other) noexcept {
    if (this != &other) {
      deleteAll();
      count_ = std::exchange(other.count_, 0);
      head_ = std::move(other.head_);
      tail_ = std::exchange(other.tail_, nullptr);
      ++other.version_;
    }
    return *this;
  }
  ~LinkedQueue() { deleteAll(); }

  // Rises with every change of the list.
  std::uint32_t version() const noexcept { return version_; }
  std::uint32_t count() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  N* head() const noexcept { return head_.ptr(); }
  N* tail() const noexcept { return tail_; }

  // Appends a value, null allowed.
  void enq(P value) {
    Ptr<N> node = make<N>(std::move(value));
    N* const added = node.ptr();
    if (tail_ == nullptr) {
      head_ = std::move(node);
    } else {
      tail_->next_ = std::move(node);
    }
    tail_ = added;
    ++count_;
    ++version_;
  }

  // Empties the list. Each node's link is cleared before the node is released, so a list
  // of any length is released without nesting node destructors; an iterator that still
  // holds a node keeps that node alone.
  void deleteAll() noexcept {
    Ptr<N> at = std::move(head_);
    tail_ = nullptr;
    count_ = 0;
    ++version_;
    while (at) {
      Ptr<N> next = std::move(at->next_);
      at = std::move(next);
    }
  }

  IteratorConst begin() const { return IteratorConst(this); }
  IteratorConst end() const { return IteratorConst(); }

 private:
  std::uint32_t version_ = 0;
  std::uint32_t count_ = 0;
  Ptr<N> head_;
  N* tail_ = nullptr;
};

// Holds its current node counted.
template <class N, class T, class P>
class LinkedQueue<N, T, P>::IteratorConst {
 public:
  IteratorConst() noexcept = default;
  // At the list's first node; a null list gives an iterator at the end.
  explicit IteratorConst(LinkedQueue const* list)
      : list_(list), current_(list != nullptr ? list->head() : nullptr) {}

  explicit operator bool() const noexcept { return static_cast<bool>(current_); }
  N* ptr() const noexcept { return current_.ptr(); }
  // The current node's value; only on an iterator that stands on a node.
  P const& operator*() const noexcept { return current_->value(); }
  bool operator==(IteratorConst const& other) const noexcept { return current_ == other.current_; }

  IteratorConst& operator++() {
    current_ = current_->next();
    return *this;
  }

 private:
  friend class Iterator;
  LinkedQueue const* list_ = nullptr;
  Ptr<N> current_;
};

// Also holds the node it last left, counted, so a caller may still use that node after
// the step.
template <class N, class T, class P>
class LinkedQueue<N, T, P>::Iterator : public LinkedQueue<N, T, P>::IteratorConst {
 public:
  Iterator() noexcept = default;
  explicit Iterator(LinkedQueue* list) : IteratorConst(list) {}

  // Null before the first step.
  N* previous() const noexcept { return previous_.ptr(); }

  Iterator& operator++() {
    if (previous_ != this->current_) {
      previous_ = this->current_;
    }
    this->current_ = this->current_->next();
    return *this;
  }

 private:
  Ptr<N> previous_;
};

}  // namespace Kyn
