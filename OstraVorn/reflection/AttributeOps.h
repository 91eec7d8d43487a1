// One handling per kind of entity attribute, led by the entity's attribute traits: what an
// entity wrapper's attributeOp does with the attribute that the id names.
//
//   kind         codes                      key                      value of a write
//   plain        read, write                none                     of the attribute's type
//   constant     read                       none
//   collection   read, count, version,      the key field's type;    the record
//                contains, write, del       none for write
//   map          as a collection            the map's key type       of the map's value type
//   view         read, write, del           the view's key type      of the view's value type
//   child        read, write, del           none                     a Kyn::GenericIf::List_
//                                                                    of one Kyn::Name
//
// Refused in this order: a key where the kind takes none (the bad-index error naming the
// attribute), a code that the kind does not accept (the op-not-supported error), a missing
// key (the type error naming the key: the key field's name, or "kyn_index"), a key of
// another type (its own type error), a missing value (the type error naming the attribute)
// or one of another type (its own), and last a wrapper without an entity
// (Kyn::RangeException). Each test comes before the entity is touched, so a refused
// operation changes nothing.
//
// Reads hand out a new generic value of a copy, as read-only as the wrapper; a child comes
// out as its own wrapper, null without one. Counts, versions and tests of a key count no
// read. Writes and deletions go through the entity's own operations, Kyn::EntityOps, so
// every reactor hears them as it hears a typed change.
#pragma once

#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/GenericIfEntity.h>
#include <OstraVorn/framework/Record.h>
#include <OstraVorn/reflection/GenericValues.h>

#include <cstdint>

namespace Vorn::reflection {

// The text of the type error for a missing key of a map or view.
inline constexpr char const* indexText = "kyn_index";

// The wrapper of an entity, made by the descriptor of its own type; null for null.
Kyn::Ptr<GenericIf> entityWrapperOf(Kyn::Entity* entity, bool readOnly);

// One call of attributeOp on one attribute A of the entity E.
template <class E, class A>
class AttributeCall {
 public:
  AttributeCall(Kyn::GenericIfEntity const& wrapper, OpId code, GenericIf const* key,
                GenericIf const* value)
      : wrapper_(wrapper), code_(code), key_(key), value_(value) {}

  Kyn::Ptr<GenericIf> run() {
    if constexpr (A::kind == Kyn::AttrKind::plain) {
      return plain();
    } else if constexpr (A::kind == Kyn::AttrKind::constant) {
      return constant();
    } else if constexpr (A::kind == Kyn::AttrKind::collection || A::kind == Kyn::AttrKind::map) {
      return keyed();
    } else if constexpr (A::kind == Kyn::AttrKind::view) {
      return view();
    } else {
      return child();
    }
  }

  // A collection's key is its record's key field; a map's and a view's has no name.
  static Kyn::String8 keyText() {
    if constexpr (A::kind == Kyn::AttrKind::collection) {
      Kyn::String8 text;
      A::Value::forEachField([&text]<class F>(F) {
        if constexpr (F::kind == Kyn::FieldKind::key) {
          text = Kyn::String8(F::text);
        }
      });
      return text;
    } else {
      return Kyn::String8(indexText);
    }
  }

 private:
  using Value = typename A::Value;

  Kyn::Ptr<GenericIf> plain() {
    refuseKey();
    if (code_ == Op::read) {
      return out(Kyn::EntityOps::read<A>(entity()));
    }
    if (code_ == Op::write) {
      Value const& given = value();
      Kyn::EntityOps::change<A>(entity(), given);
      return nullptr;
    }
    refuseCode();
  }

  Kyn::Ptr<GenericIf> constant() {
    refuseKey();
    if (code_ != Op::read) {
      refuseCode();
    }
    return out(A::value);
  }

  Kyn::Ptr<GenericIf> keyed() {
    switch (code_) {
      case Op::read: {
        auto const& given = key();
        return out(Kyn::EntityOps::readAt<A>(entity(), given));
      }
      case Op::count:
        return out(table().count());
      case Op::version:
        return out(table().version());
      case Op::contains: {
        auto const& given = key();
        return out(table()[given] != nullptr);
      }
      case Op::write:
        return keyedWrite();
      case Op::del: {
        auto const& given = key();
        return out(Kyn::EntityOps::del<A>(entity(), given));
      }
      default:
        refuseCode();
    }
  }

  Kyn::Ptr<GenericIf> keyedWrite() {
    if constexpr (A::kind == Kyn::AttrKind::collection) {
      refuseKey();
      Value const& record = value();
      Kyn::EntityOps::set<A>(entity(), record.kynKey(), record);
    } else {
      auto const& givenKey = key();
      Value const& given = value();
      Kyn::EntityOps::set<A>(entity(), givenKey, given);
    }
    return nullptr;
  }

  Kyn::Ptr<GenericIf> view() {
    switch (code_) {
      case Op::read: {
        auto const& given = key();
        return out(Kyn::EntityOps::viewRead<A>(entity(), given));
      }
      case Op::write: {
        auto const& givenKey = key();
        Value const& given = value();
        Kyn::EntityOps::set<typename A::Map>(entity(), givenKey, given);
        return nullptr;
      }
      case Op::del: {
        auto const& given = key();
        return out(Kyn::EntityOps::del<typename A::Map>(entity(), given));
      }
      default:
        refuseCode();
    }
  }

  Kyn::Ptr<GenericIf> child() {
    refuseKey();
    switch (code_) {
      case Op::read:
        return childOut(Kyn::EntityOps::childRead<A>(entity()).ptr());
      case Op::write:
        return childWrite();
      case Op::del:
        return childOut(Kyn::EntityOps::childDel<A>(entity()).ptr());
      default:
        refuseCode();
    }
  }

  // The new child's name comes as the entity list constructors take theirs.
  Kyn::Ptr<GenericIf> childWrite() {
    Kyn::Name childName;
    {
      GenericIf::List const arguments = argumentsOf(value_);
      auto at = arguments.begin();
      GenericIf const* const first = at ? (*at).ptr() : nullptr;
      childName = givenOf<Kyn::Name>(first, "name");
      ++at;
      if (at) {
        GenericIf::throwUnknownArgException(name());
      }
    }
    return childOut(Kyn::EntityOps::childIs<A>(entity(), childName).ptr());
  }

  Kyn::Ptr<GenericIf> childOut(Value* child) const {
    return entityWrapperOf(child, wrapper_.isReadOnly());
  }

  // The table of a collection or map, read without counting.
  auto const& table() { return entity().*A::field; }

  E& entity() {
    Kyn::Entity* const held = wrapper_.obj();
    if (held == nullptr) {
      Kyn::throwRangeException("no entity behind the wrapper for " + name());
    }
    return static_cast<E&>(*held);
  }

  // The texts of the errors are made only when one is raised: a read allocates nothing
  // but its result.
  auto const& key() const {
    if (key_ == nullptr) {
      GenericIf::throwTypeException(keyText());
    }
    return nativeOf<typename A::Key>(*key_);
  }

  Value const& value() const {
    if (value_ == nullptr) {
      GenericIf::throwTypeException(name());
    }
    return nativeOf<Value>(*value_);
  }

  static Kyn::String8 name() { return Kyn::String8(A::text); }

  template <class T>
  Kyn::Ptr<GenericIf> out(T const& native) const {
    return wrapped<T>(native, wrapper_.isReadOnly());
  }

  void refuseKey() const {
    if (key_ != nullptr) {
      GenericIf::throwBadIndexAttrException(name());
    }
  }

  [[noreturn]] void refuseCode() const {
    GenericIf::throwOpNotSupportedException(name(), code_, false);
  }

  Kyn::GenericIfEntity const& wrapper_;
  OpId code_;
  GenericIf const* key_;
  GenericIf const* value_;
};

}  // namespace Vorn::reflection
