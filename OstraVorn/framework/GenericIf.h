// The reflection base. A Kyn::GenericIf is a generic value: a counted reactor through
// which a caller reaches a value or an entity without knowing its type. Whether a caller
// may change the value through it is fixed when it is made.
#pragma once

#include <OstraVorn/framework/LinkedQueue.h>
#include <OstraVorn/framework/Reactor.h>

namespace Kyn {

class KynType;

class GenericIf : public PtrInterface::Notifiee {
 public:
  class List;
  class List_;

  explicit GenericIf(bool readOnly) noexcept : readOnly_(readOnly) {}
  ~GenericIf() override;

  bool isReadOnly() const noexcept { return readOnly_; }

 private:
  bool readOnly_;
};

// A list of generic values, null ones allowed: the positional arguments of a generic
// constructor. Copies share the values.
class GenericIf::List : public LinkedQueue<LinkedQueueNode<GenericIf>, GenericIf, Ptr<GenericIf>> {
 public:
  using KynGenericIf = LinkedQueueNode<GenericIf>;
  using LinkedQueue::LinkedQueue;

  // Immortal, never null; recorded in the registry as "Kyn::GenericIf::List".
  static KynType* _fwkType();
};

// A generic value that holds a list: how a list of arguments travels as one argument.
class GenericIf::List_ final : public GenericIf {
 public:
  explicit List_(List list, bool readOnly = false) noexcept
      : GenericIf(readOnly), list_(std::move(list)) {}
  ~List_() override;

  List const& list() const noexcept { return list_; }

 private:
  List list_;
};

}  // namespace Kyn
