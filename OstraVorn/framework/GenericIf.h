// The reflection base. A Kyn::GenericIf is a generic value: a counted reactor through
// which a caller reaches a value or an entity without knowing its type. Whether a caller
// may change the value through it is fixed when it is made.
//
// A caller reads and changes a generic value's attributes by id with attributeOp, finds an
// id by name with attributeId, asks for the text form with strRep and takes the native
// value out with voidPtrIs, naming the descriptor of the type it expects. Every refusal is
// one of the errors below, each a Kyn::Exception of its own class whose message says what
// was wrong and contains the text it was raised with.
#pragma once

#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/LinkedQueue.h>
#include <OstraVorn/framework/NotificationQueue.h>
#include <OstraVorn/framework/Reactor.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Kyn {

class KynType;

class GenericIf : public PtrInterface::Notifiee {
 public:
  class List;
  class List_;

  // What attributeOp is asked to do with which attribute.
  struct AttributeOp {
    using OpId = std::int32_t;
    AttributeId id = 0;
    OpId code = 0;
  };

  // The operation codes. Every code above lastReading modifies, also one that no attribute
  // accepts, and is refused on a read-only value before anything else is looked at.
  struct Op {
    static constexpr AttributeOp::OpId read = 0;
    static constexpr AttributeOp::OpId count = 1;
    static constexpr AttributeOp::OpId version = 2;
    static constexpr AttributeOp::OpId contains = 3;
    static constexpr AttributeOp::OpId equals = 100;
    static constexpr AttributeOp::OpId lastReading = 127;
    static constexpr AttributeOp::OpId write = 128;
    static constexpr AttributeOp::OpId del = 129;

    static constexpr bool modifies(AttributeOp::OpId code) noexcept { return code > lastReading; }
  };

  // The attribute that answers an equality test, with Op::equals and the other value as key.
  static constexpr AttributeId equalityId = 0;

  // The errors. Each keeps the text it was raised with.
  class Error : public Exception {
   public:
    Error(String8 message, String8 text, IdBitArray ids) noexcept
        : Exception(std::move(message), ids), text_(std::move(text)) {}
    String8 const& text() const noexcept { return text_; }

   private:
    String8 text_;
  };
  // A change asked of a read-only value.
  class ConstException;
  // A value missing, or of another type than the one asked for.
  class TypeException;
  // A key given with an attribute that has none.
  class BadIndexAttrException;
  // An attribute id or name that the value does not have.
  class UnknownAttrException;
  // More arguments than a constructor takes.
  class UnknownArgException;
  // An operation code that the attribute does not accept.
  class OpNotSupportedException;

  [[noreturn]] static void throwConstException(String8 const& text);
  [[noreturn]] static void throwTypeException(String8 const& text);
  [[noreturn]] static void throwBadIndexAttrException(String8 const& text);
  [[noreturn]] static void throwUnknownAttrException(String8 const& text);
  [[noreturn]] static void throwUnknownArgException(String8 const& text);
  [[noreturn]] static void throwOpNotSupportedException(String8 const& text, AttributeOp::OpId code,
                                                        bool flag);

  // Notification is on, as for every reactor.
  explicit GenericIf(bool readOnly) noexcept : readOnly_(readOnly) {}
  ~GenericIf() override;

  bool isReadOnly() const noexcept { return readOnly_; }

  // The descriptor of the value's type; null for a value of no registered type.
  virtual KynType const* type() const { return nullptr; }
  // The native value's address when the descriptor is the value's own; any other
  // descriptor, null included, is refused with the type error naming the value's type.
  virtual void const* voidPtrIs(Ptr<KynType const> const& type) const;
  // The id of a named attribute; the base knows none and raises the unknown-attribute error.
  virtual AttributeId attributeId(String8 const& name) const;
  // The base knows no attribute and raises the unknown-attribute error naming the id.
  virtual Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& key,
                                     Ptr<GenericIf> const& value);
  // The value's text form; empty for a value that has none.
  virtual String8 strRep() const { return {}; }
  // A new generic value of a copy, as read-only as this one; the base has no copy to make
  // and raises the op-not-supported error.
  virtual Ptr<GenericIf> clone();
  Ptr<GenericIf const> clone() const { return const_cast<GenericIf*>(this)->clone(); }
  // Marks the value for deletion, or unmarks it; nothing when it already is so.
  virtual void kynDoZombieReactors(bool marked);
  // Walks over the members of a keyed attribute. The base has no such attribute: it refuses
  // to make a walk with the unknown-attribute error naming the id, and answers a handle
  // without a state as a walk at its end. A wrapper that walks keeps one state per handle,
  // made by the operations that make a walk or copy one and freed by
  // attributeIterator_iterDel; the stepping, freeing and copying operations answer the
  // handle's new state, always null but for the copy.
  class AttributeIteratorConst;
  // At the first member.
  virtual AttributeIteratorConst attributeIteratorConst(AttributeId id) const;
  // At the member with this key, or at the end when there is none.
  virtual AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                           Ptr<GenericIf const> const& key) const;
  // The current member's value, as read-only as this value; null at the end.
  virtual Ptr<GenericIf> attributeIterator_iterObj(AttributeIteratorConst const& iterator);
  Ptr<GenericIf const> attributeIterator_iterObj(AttributeIteratorConst const& iterator) const {
    return const_cast<GenericIf*>(this)->attributeIterator_iterObj(iterator);
  }
  // Steps to the next member; a walk at its end stays there.
  virtual void* attributeIterator_iterInc(AttributeIteratorConst const& iterator) const;
  // The current member's key, always read-only; null at the end.
  virtual Ptr<GenericIf const> attributeIterator_iterKey(
      AttributeIteratorConst const& iterator) const;
  virtual void* attributeIterator_iterClone(AttributeIteratorConst const& iterator) const;
  // The walk stands on a member.
  virtual bool attributeIterator_nonNull(AttributeIteratorConst const& iterator) const;
  // Frees the handle's state, which the handle forgets, so that it frees nothing twice.
  virtual void* attributeIterator_iterDel(AttributeIteratorConst const& iterator) const;

  // A generic reactor: told of each change of the generic values it is attached to. The key
  // is that of the one member of a keyed attribute that changed, as a generic value of the
  // key's type; it is null when the attribute changed as a whole.
  class Reactor : public PtrInterface {
   public:
    virtual void onAttribute(GenericIf& value, AttributeId id, Ptr<GenericIf const> const& key) = 0;
  };
  // Attaches the reactor behind those attached before; a reactor already attached, or
  // null, changes nothing. The value holds its reactors counted.
  void genericReactorIs(Ptr<Reactor> const& reactor);
  void genericReactorDel(Reactor const* reactor);
  std::size_t genericReactorCount() const noexcept { return reactors_.size(); }

  // The attribute with this id changed as a whole, or, with a key, the member of that key:
  // tells the generic reactors attached when the call began, in order of attachment, but
  // for those detached before their turn; the caller keeps the value alive.
  virtual void onAttribute(AttributeId id);
  virtual void onAttribute(AttributeId id, Ptr<GenericIf const> const& key);

  // Deferral. Bound to a queue that defers, the value leaves each change to the queue,
  // which holds it until the host replays it through handleNotification. The value does
  // not keep its queue: when the queue ends, every value bound to it delivers at once.
  // Bound to another queue while it waits, it waits there instead. A queue that lets a
  // waiting value go with changes untold, because it ends or because an error ends the
  // value's replay, drops them: the next change waits on its own.
  void notificationQueueIs(Ptr<NotificationQueue> const& queue);
  NotificationQueue* notificationQueue() const noexcept { return queue_; }
  // Pending ids that ask for a replay of every attribute: changes of two attributes or
  // more wait, or every attribute is to be told whether or not it changed.
  static constexpr AttributeId pendingSeveral = -1;
  static constexpr AttributeId pendingEverything = -2;
  // The change to replay: 0 for none, an attribute id, or one of the two above.
  AttributeId notificationPendingId() const noexcept { return pending_; }
  void notificationPendingIdIs(AttributeId id) noexcept { pending_ = id; }
  // True when the queue takes the change over: the id becomes the pending one, or
  // pendingSeveral once another id waits; a keyed change raises its collection's count,
  // which stops at its maximum rather than wrap to none; the value joins the queue. False
  // when the change is to be told now: without a deferring queue, or while replaying.
  bool kynOnAttribute(AttributeId id, std::uint8_t* count);
  // Replays the pending change on the host's activity, which may be null. The base knows
  // no attribute to replay and forgets it.
  virtual void handleNotification(ActivityConfig* activity);
  bool replaying() const noexcept { return replaying_; }
  // Hands the activity back to the host between two steps of a replay; nothing without one.
  static void redispatch(ActivityConfig* activity);

 protected:
  // Drops every change that waits: the pending id here, and what a value keeps of its
  // deferred changes beside it.
  virtual void kynDropDeferred() noexcept { pending_ = 0; }
  // For attributeIterator_iterDel: the handle forgets the state that the wrapper freed.
  static void kynIteratorStateGone(AttributeIteratorConst const& iterator) noexcept;

 private:
  friend class NotificationQueue;

  void kynTell(AttributeId id, Ptr<GenericIf const> const& key);

  bool readOnly_;
  bool replaying_ = false;
  AttributeId pending_ = 0;
  // The queue, not kept, and the links of its list of the values bound to it, which it
  // unbinds when it ends.
  NotificationQueue* queue_ = nullptr;
  // The queue that holds the value until its replay, or null.
  NotificationQueue* waitingIn_ = nullptr;
  GenericIf* queuePrevious_ = nullptr;
  GenericIf* queueNext_ = nullptr;
  std::vector<Ptr<Reactor>> reactors_;
};

class GenericIf::ConstException final : public GenericIf::Error {
 public:
  static constexpr Id id = 20;
  explicit ConstException(String8 const& text);
};

class GenericIf::TypeException final : public GenericIf::Error {
 public:
  static constexpr Id id = 21;
  explicit TypeException(String8 const& text);
};

class GenericIf::BadIndexAttrException final : public GenericIf::Error {
 public:
  static constexpr Id id = 22;
  explicit BadIndexAttrException(String8 const& text);
};

class GenericIf::UnknownAttrException final : public GenericIf::Error {
 public:
  static constexpr Id id = 23;
  explicit UnknownAttrException(String8 const& text);
};

class GenericIf::UnknownArgException final : public GenericIf::Error {
 public:
  static constexpr Id id = 24;
  explicit UnknownArgException(String8 const& text);
};

class GenericIf::OpNotSupportedException final : public GenericIf::Error {
 public:
  static constexpr Id id = 25;
  OpNotSupportedException(String8 const& text, AttributeOp::OpId code, bool flag);
  AttributeOp::OpId code() const noexcept { return code_; }
  bool flag() const noexcept { return flag_; }

 private:
  AttributeOp::OpId code_;
  bool flag_;
};

// The handle of a walk: it holds the wrapper that made it, counted, and copies and frees
// the wrapper's state through that wrapper, so a copy walks on its own.
class GenericIf::AttributeIteratorConst {
 public:
  AttributeIteratorConst() noexcept = default;
  AttributeIteratorConst(Ptr<GenericIf const> owner, AttributeId id, void* state) noexcept
      : owner_(std::move(owner)), id_(id), state_(state) {}
  AttributeIteratorConst(AttributeIteratorConst const& other);
  AttributeIteratorConst(AttributeIteratorConst&& other) noexcept
      : owner_(std::move(other.owner_)), id_(other.id_), state_(other.state_) {
    other.state_ = nullptr;
  }
  AttributeIteratorConst& operator=(AttributeIteratorConst other) noexcept {
    std::swap(owner_, other.owner_);
    std::swap(id_, other.id_);
    std::swap(state_, other.state_);
    return *this;
  }
  ~AttributeIteratorConst();

  GenericIf const* owner() const noexcept { return owner_.ptr(); }
  AttributeId id() const noexcept { return id_; }
  void* state() const noexcept { return state_; }

  explicit operator bool() const { return owner_ && owner_->attributeIterator_nonNull(*this); }
  AttributeIteratorConst& operator++();
  Ptr<GenericIf const> key() const;
  Ptr<GenericIf const> value() const;

 private:
  friend class GenericIf;

  Ptr<GenericIf const> owner_;
  AttributeId id_ = 0;
  // Cleared through a constant handle once its wrapper has freed it.
  mutable void* state_ = nullptr;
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

  KynType const* type() const override;
  // The list for List::_fwkType().
  void const* voidPtrIs(Ptr<KynType const> const& type) const override;
  // The elements' texts in order, None for a null one: [5, 'port', None].
  String8 strRep() const override;

 private:
  List list_;
};

}  // namespace Kyn
