// The introspection reactor: where a library declares its schema, the namespaces, types
// and attributes that it brings, once the reactor is ready. The reactor makes the
// attributes it is asked to define and records everything declared, in order, so that a
// host can read the declared schema back.
//
// Declarations come in nested scopes: a namespace or a type opens one, handleScopeExit
// closes the innermost, and a type's qualified name is the names of the open scopes and
// its own short name joined by "::". An attribute announced with handleAttr opens an
// attribute context that handleAttrContextExit closes. Unbalanced scopes are refused with
// Kyn::RangeException.
//
// A reactor belongs to the thread that declares to it; libraries declare while they are
// loaded, on the loading thread.
#pragma once

#include <OstraVorn/framework/KynAttr.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/Ptr.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kyn {

class IntrospectionReactor : public PtrInterface {
 public:
  // One declared type: its qualified name and descriptor, the base it was declared with,
  // and its attributes in the order of declaration, defined and announced alike.
  struct DeclaredType {
    String8 qualifiedName;
    Ptr<KynType const> type;
    Ptr<KynType const> base;
    std::vector<Ptr<KynAttr const>> attributes;
  };

  // Ready, with nothing declared.
  IntrospectionReactor() noexcept = default;
  ~IntrospectionReactor() override;

  // The process's reactor: made on first use, ready until a host says otherwise, never
  // destroyed.
  static Ptr<IntrospectionReactor> global();

  // Libraries declare their schema only to a ready reactor; a host that wants a library
  // loaded without its schema makes the reactor not ready first.
  bool ready() const noexcept { return ready_; }
  void readyIs(bool ready) noexcept { ready_ = ready; }

  // Opens a namespace scope; an empty or null name is refused.
  virtual void handleNameSpace(char const* name);
  // Opens the scope of a type and records it, with the base it derives from or null.
  virtual void handleType(Ptr<KynType const> const& type, Ptr<KynType const> const& base);
  // Closes the innermost scope.
  virtual void handleScopeExit();
  // Makes an attribute of the owner, puts it in the owner's attribute set and queue, where
  // the owner's type_Attr finds it by name, records it and returns it. A null owner is
  // refused.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): type before key type, as declared
  virtual Ptr<KynAttr> defNoninstantiatingAttr(
      Ptr<KynType> const& owner, Name const& name, Ptr<KynType const> const& type,
      Ptr<KynType const> const& keyType, KynAttr::AttrFlags const& flags,
      KynAttr::KynAttrIntrospectionFlags introspectionFlags, AttributeId id);
  // Records an attribute that was made outside the reactor, under its owner type, and
  // opens its attribute context. A null attribute is refused.
  virtual void handleAttr(Ptr<KynAttr> const& attr);
  virtual void handleAttrContextExit();

  // What has been declared.

  // The qualified names of the namespaces, in the order in which they were first opened.
  std::span<String8 const> nameSpaces() const noexcept { return nameSpaces_; }
  std::span<DeclaredType const> declaredTypes() const noexcept { return declared_; }
  // The declared type of that qualified name, or null.
  DeclaredType const* declaredType(std::string_view qualifiedName) const noexcept;
  // The scopes and attribute contexts open now.
  std::uint32_t openScopes() const noexcept { return static_cast<std::uint32_t>(scopes_.size()); }
  std::uint32_t openAttrContexts() const noexcept { return attrContexts_; }

 private:
  // The record of the owner, made when the owner was not declared with handleType.
  DeclaredType& kynRecordOf(KynType const& owner);
  String8 kynScopedName(String8 const& name) const;

  bool ready_ = true;
  std::vector<String8> scopes_;  // the qualified name of each open scope
  std::uint32_t attrContexts_ = 0;
  std::vector<String8> nameSpaces_;
  std::vector<DeclaredType> declared_;
  std::unordered_map<KynType const*, std::size_t> declaredIndex_;
};

}  // namespace Kyn
