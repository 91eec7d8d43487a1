#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/PlainValueGenericIf.h>

#include <cstdint>

namespace Kyn {

namespace {
template <class T>
struct BuiltinName;
template <>
struct BuiltinName<bool> {
  static constexpr char const* text = "bool";
};
template <>
struct BuiltinName<std::uint8_t> {
  static constexpr char const* text = "U8";
};
template <>
struct BuiltinName<std::uint16_t> {
  static constexpr char const* text = "U16";
};
template <>
struct BuiltinName<std::uint32_t> {
  static constexpr char const* text = "U32";
};
template <>
struct BuiltinName<std::uint64_t> {
  static constexpr char const* text = "U64";
};
template <>
struct BuiltinName<std::int64_t> {
  static constexpr char const* text = "I64";
};
template <>
struct BuiltinName<double> {
  static constexpr char const* text = "double";
};
template <>
struct BuiltinName<String8> {
  static constexpr char const* text = "String";
};
template <>
struct BuiltinName<Name> {
  static constexpr char const* text = "Name";
};

template <class T>
KynType* makeBuiltin(char const* name) {
  Ptr<KynType> type = make<PlainValueType<T>>(Name(name));
  type->isValueIs(true);
  type->sizeIs(sizeof(T));
  type->referencesLeak();
  return type.ptr();
}
}  // namespace

// The registry records each under its qualified name when it is first used.
template <class T>
KynType* Builtin<T>::_fwkType() {
  static KynType* const type = makeBuiltin<T>(BuiltinName<T>::text);
  return type;
}

KynType* Name::_fwkType() { return Builtin<Name>::_fwkType(); }

template class Builtin<bool>;
template class Builtin<std::uint8_t>;
template class Builtin<std::uint16_t>;
template class Builtin<std::uint32_t>;
template class Builtin<std::uint64_t>;
template class Builtin<std::int64_t>;
template class Builtin<double>;
template class Builtin<String8>;
template class Builtin<Name>;

}  // namespace Kyn
