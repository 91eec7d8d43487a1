// Shorthands of the reflection tests: attribute operations by id and code, native values
// out of generic ones, argument lists, the class of a generic value and the check of a
// generic-interface error.
#pragma once

#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/TypeDescriptor.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <typeinfo>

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

// The class of a generic value, as its type information names it: the wrapper classes are
// the library's own, and a caller meets them only through the base.
inline std::string className(GenericIf const& value) {
  std::type_info const& type = typeid(value);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> const name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 ? name.get() : type.name();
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
