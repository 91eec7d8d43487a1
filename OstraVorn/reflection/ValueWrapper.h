// The one wrapper of the bounded integers and the records, led by the type's table: a
// detached copy of one value whose fields and constants a generic caller reads by their
// ids, whose writable fields it writes, and which it tests for equality with another
// wrapper of the type. Writing changes only the copy and tells nobody.
//
//   attribute 0, Op::equals   true when the key's value equals this one; not on a type
//                             without equality
//   a field or constant       Op::read gives a new generic value of a copy, as read-only
//                             as this wrapper; Op::write, on a writable field, stores the
//                             native value of a generic value of the field's own type
//   any other id              the base's
//
// A bounded integer's number is written as the type makes it: an equal number stores
// nothing, a number out of range is refused with the type's own message.
#pragma once

#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/Record.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/reflection/GenericValues.h>

#include <concepts>
#include <utility>

namespace Vorn::reflection {

template <class V>
concept BoundedInteger = requires { typename V::Number; };

// What the wrapper reads of a field's trait, alike for both kinds of table.
template <class F>
constexpr bool isConstant() {
  if constexpr (requires { F::isConstant; }) {
    return F::isConstant;
  } else {
    return false;
  }
}

template <class F>
constexpr bool isWritable() {
  if constexpr (requires { F::isWritable; }) {
    return F::isWritable;
  } else if constexpr (requires { F::kind; }) {
    return F::kind == Kyn::FieldKind::writable;
  } else {
    return false;
  }
}

template <class F>
constexpr bool isConstructorArgument() {
  if constexpr (requires { F::isConstructorArgument; }) {
    return F::isConstructorArgument;
  } else {
    return !isConstant<F>();
  }
}

template <class V>
class VORN_INTERNAL ValueWrapper : public GenericIf {
 public:
  using Wrapper = typename V::GenericIf_;

  ValueWrapper(V value, bool readOnly) : GenericIf(readOnly), val_(std::move(value)) {}

  static Kyn::Ptr<Wrapper> GenericIf_Is(V value, bool readOnly) {
    return handedOut<Wrapper>(std::move(value), readOnly);
  }

  // A new writable wrapper of a value made from a Kyn::GenericIf::List_ of the type's
  // constructor arguments in order, each a generic value of the argument's type; an empty
  // list gives the default value. Refused in this order: no list (the type error naming
  // the list's class), an argument missing or null (the type error naming it), one of
  // another type (its own type error), a surplus one (the unknown-argument error naming
  // the type), and a number out of range (the type's message). The flag is ignored.
  static Kyn::Ptr<GenericIf> genericIfListConstructor(Kyn::Ptr<GenericIf const> const& arguments) {
    GenericIf::List const list = argumentsOf(arguments.ptr());
    if (list.empty()) {
      return GenericIf_Is(V(), false);
    }
    V built;
    [[maybe_unused]] typename Numbers::Number number{};
    auto at = list.begin();
    V::forEachField([&]<class F>(F) {
      if constexpr (isConstructorArgument<F>()) {
        GenericIf const* const element = at ? (*at).ptr() : nullptr;
        auto const& given = givenOf<typename F::Value>(element, Kyn::String8(F::text));
        if constexpr (BoundedInteger<V>) {
          number = given;
        } else {
          built.*F::field = given;
        }
        if (at) {
          ++at;
        }
      }
    });
    if (at) {
      throwUnknownArgException(V::_fwkType()->name());
    }
    if constexpr (BoundedInteger<V>) {
      return GenericIf_Is(V(number), false);
    } else {
      return GenericIf_Is(std::move(built), false);
    }
  }

  V const& val() const noexcept { return val_; }
  // Replaces the copy as it is: no test of the read-only flag or of the range.
  virtual void valIs(V value) { val_ = std::move(value); }

  Kyn::KynType const* type() const override { return V::_fwkType(); }
  void const* voidPtrIs(Kyn::Ptr<Kyn::KynType const> const& type) const override {
    if (type.ptr() != V::_fwkType()) {
      throwTypeException(V::_fwkType()->name());
    }
    return &val_;
  }
  // The ids that the type's descriptor declares for its fields and constants.
  AttributeId attributeId(Kyn::String8 const& name) const override {
    Kyn::KynAttr const* const found = V::_fwkType()->type_Attr()->attrRaw(name);
    return found != nullptr ? found->id() : GenericIf::attributeId(name);
  }
  Kyn::Ptr<GenericIf> attributeOp(AttributeOp const& op, Kyn::Ptr<GenericIf const> const& key,
                                  Kyn::Ptr<GenericIf> const& value) override {
    refuseChangeIfReadOnly(*this, op.code);
    if constexpr (std::equality_comparable<V>) {
      if (op.id == equalityId && op.code == Op::equals) {
        return wrapped<bool>(val_ == givenOf<V>(key.ptr(), "kynOpArg"), isReadOnly());
      }
    }
    bool found = false;
    Kyn::Ptr<GenericIf> result;
    V::forEachField([&]<class F>(F) {
      if (!found && F::id == op.id) {
        found = true;
        result = fieldOp<F>(op.code, key.ptr(), value.ptr());
      }
    });
    if (found) {
      return result;
    }
    return GenericIf::attributeOp(op, key, value);
  }
  Kyn::String8 strRep() const override { return valueToStrep(val_); }
  Kyn::Ptr<GenericIf> clone() override { return GenericIf_Is(val_, isReadOnly()); }

 private:
  // The number's type, for a bounded integer; a placeholder for a record.
  struct NoNumber {
    using Number = bool;
  };
  using Numbers = std::conditional_t<BoundedInteger<V>, V, NoNumber>;

  template <class F>
  Kyn::Ptr<GenericIf> fieldOp(OpId code, GenericIf const* key, GenericIf const* value) {
    Kyn::String8 const name(F::text);
    if (key != nullptr) {
      throwBadIndexAttrException(name);
    }
    if (code == Op::read) {
      if constexpr (isConstant<F>()) {
        return wrapped<typename F::Value>(F::value, isReadOnly());
      } else {
        return wrapped<typename F::Value>(val_.*F::field, isReadOnly());
      }
    }
    if constexpr (isWritable<F>()) {
      if (code == Op::write) {
        store<F>(givenOf<typename F::Value>(value, name));
        return nullptr;
      }
    }
    throwOpNotSupportedException(name, code, false);
  }

  template <class F>
  void store(typename F::Value const& given) {
    auto& stored = val_.*F::field;
    if constexpr (BoundedInteger<V>) {
      if (given != stored) {
        stored = Kyn::checkedNumber<V>(given);
      }
    } else {
      stored = given;
    }
  }

  V val_;
};

}  // namespace Vorn::reflection
