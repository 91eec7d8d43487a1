// Doubly linked lists threaded through their members: the runtime keeps an entity's
// children, the reactors bound to an entity and the values bound to a notification queue
// this way, so that linking and unlinking never allocate. A list is its head pointer; the
// two links of a member are named by the member pointers `previous` and `next`.
#pragma once

namespace Kyn::detail {

// Puts the item at the front of the list; it must stand in none.
template <auto previous, auto next, class T>
void linkFront(T*& head, T& item) noexcept {
  item.*previous = nullptr;
  item.*next = head;
  if (head != nullptr) {
    head->*previous = &item;
  }
  head = &item;
}

// Takes the item out of the list and clears its links; it must stand in this list.
template <auto previous, auto next, class T>
void unlink(T*& head, T& item) noexcept {
  (item.*previous != nullptr ? item.*previous->*next : head) = item.*next;
  if (item.*next != nullptr) {
    item.*next->*previous = item.*previous;
  }
  item.*previous = nullptr;
  item.*next = nullptr;
}

}  // namespace Kyn::detail
