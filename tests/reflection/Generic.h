// Shorthands of the reflection tests: attribute operations by id and code, native values
// out of generic ones, argument lists, and the check of a generic-interface error.
#pragma once

#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/TypeDescriptor.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace reflect {

using Kyn::GenericIf;
using Kyn::Ptr;
using Op = GenericIf::Op;

inline Ptr<GenericIf> op(GenericIf& wrapper, Kyn::AttributeId id, GenericIf::AttributeOp::OpId code,
                         Ptr<GenericIf const> const& key = nullptr,
                         Ptr<GenericIf> const& value = nullptr) {
  return wrapper.attributeOp({id, code}, key, value);
}

template <class T>
T native(GenericIf const& value) {
  return *static_cast<T const*>(value.voidPtrIs(Ptr<Kyn::KynType const>(Kyn::typeOf<T>())));
}

template <class T>
Ptr<GenericIf> generic(T const& value, bool readOnly = false) {
  return Kyn::typeOf<T>()->genericIf(static_cast<void const*>(&value), readOnly);
}

inline Ptr<GenericIf> list(std::initializer_list<Ptr<GenericIf>> values) {
  GenericIf::List arguments;
  for (Ptr<GenericIf> const& value : values) {
    arguments.enq(value);
  }
  return Kyn::make<GenericIf::List_>(std::move(arguments));
}

// The call raises an error of class E that keeps `text` and whose message contains it.
template <class E>
void expectError(std::function<void()> const& call, std::string const& text) {
  try {
    call();
    ADD_FAILURE() << "nothing raised, expected " << text;
  } catch (E const& error) {
    EXPECT_EQ(std::string(error.text().view()), text);
    EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
  }
}

}  // namespace reflect
