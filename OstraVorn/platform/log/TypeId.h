// The id of a type on an attribute log: its qualified name, such as "Acme::Widget", by which
// the other end finds the type's descriptor. Two ids are equal when their names are.
#pragma once

#include <OstraVorn/framework/String8.h>

#include <utility>

namespace Kyn {

class TypeId {
 public:
  TypeId() noexcept = default;
  explicit TypeId(String8 qualifiedName) noexcept : name_(std::move(qualifiedName)) {}

  String8 const& name() const noexcept { return name_; }

  friend bool operator==(TypeId const& a, TypeId const& b) noexcept { return a.name_ == b.name_; }

 private:
  String8 name_;
};

}  // namespace Kyn
