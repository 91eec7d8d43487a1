#include <OstraVorn/framework/Builtin.h>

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

KynType* makeBuiltin(char const* name, std::uint32_t size) {
  Ptr<KynType> type = make<KynType>(Name(name), nullptr, nullptr, KynType::KynTypeFlags());
  type->isValueIs(true);
  type->sizeIs(size);
  type->referencesLeak();
  return type.ptr();
}
}  // namespace

// The registry records each under its qualified name when it is first used.
template <class T>
KynType* Builtin<T>::_fwkType() {
  static KynType* const type = makeBuiltin(BuiltinName<T>::text, sizeof(T));
  return type;
}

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
