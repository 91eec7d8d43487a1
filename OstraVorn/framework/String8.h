// Counted byte strings. A Kyn::String8 holds any bytes, NUL included; copying one shares
// its data block and copies no bytes. The data is never changed once made.
#pragma once

#include <OstraVorn/framework/Ptr.h>

#include <compare>
#include <cstdint>
#include <string_view>

namespace Kyn {

class KynType;
class String8DataFactory;

class String8 {
 public:
  // The shared block: count word, byte length and cached hash, then the bytes.
  class Data : public VFPtrInterface {
   public:
    static Data* make(std::string_view bytes);
    static void kynFree(Data const* data) noexcept;

    std::uint32_t length() const noexcept { return length_; }
    // The bytes follow the block, ended by a NUL.
    char const* bytes() const noexcept { return reinterpret_cast<char const*>(this + 1); }
    std::string_view view() const noexcept { return {bytes(), length_}; }
    std::uint32_t hash() const noexcept;

    friend bool operator==(Data const& a, Data const& b) noexcept {
      return &a == &b || a.view() == b.view();
    }
    friend std::strong_ordering operator<=>(Data const& a, Data const& b) noexcept {
      return a.view() <=> b.view();
    }

   private:
    friend class String8DataFactory;
    explicit constexpr Data(std::uint32_t word) noexcept : VFPtrInterface(word) {}
    std::uint32_t length_ = 0;
    mutable std::uint32_t hash_ = 0;  // 0 until computed
  };

  class IteratorConst;
  class Iterator;

  String8() noexcept;
  String8(char const* text);        // NOLINT(google-explicit-constructor): a null text is ""
  String8(std::string_view bytes);  // NOLINT(google-explicit-constructor)
  explicit String8(IteratorConst const& from);  // the rest of the string from the position

  std::string_view view() const noexcept { return data_->view(); }
  char const* charPtr() const noexcept { return data_->bytes(); }
  std::uint32_t size() const noexcept { return data_->length(); }
  bool empty() const noexcept { return data_->length() == 0; }
  std::uint32_t hash() const noexcept { return data_->hash(); }
  // The hash that a string of these bytes has (FNV-1a, never 0), without making one.
  static std::uint32_t hashOf(std::string_view bytes) noexcept {
    constexpr std::uint32_t prime = 16777619u;
    std::uint32_t hash = 2166136261u;
    char const* at = bytes.data();
    char const* const end = at + bytes.size();
    // Four bytes a step: every received key is hashed, and the step's bookkeeping would
    // otherwise cost as much as the hashing.
    for (; end - at >= 4; at += 4) {
      hash = (hash ^ static_cast<unsigned char>(at[0])) * prime;
      hash = (hash ^ static_cast<unsigned char>(at[1])) * prime;
      hash = (hash ^ static_cast<unsigned char>(at[2])) * prime;
      hash = (hash ^ static_cast<unsigned char>(at[3])) * prime;
    }
    for (; at != end; ++at) {
      hash = (hash ^ static_cast<unsigned char>(*at)) * prime;
    }
    return hash == 0 ? 1 : hash;
  }
  Data const* data() const noexcept { return data_.ptr(); }

  // Up to length bytes from start; a start outside the string gives the empty string.
  String8 substr(std::int64_t start, std::uint32_t length = 0xffffffffu) const;
  String8 operator+(String8 const& tail) const;
  String8& operator+=(String8 const& tail);

  friend bool operator==(String8 const& a, String8 const& b) noexcept {
    return *a.data_ == *b.data_;
  }
  friend std::strong_ordering operator<=>(String8 const& a, String8 const& b) noexcept {
    return *a.data_ <=> *b.data_;
  }
  friend bool operator==(String8 const& a, char const* text) noexcept;

  // The shared block of the empty string.
  static Data const& nullStringData() noexcept;

 private:
  Ptr<Data const> data_;
};

String8 operator+(char const* head, String8 const& tail);

// A position inside a string; the string's data stays alive while the position is held.
class String8::IteratorConst {
 public:
  IteratorConst() = default;
  IteratorConst(String8 string, std::int32_t position) noexcept
      : string_(std::move(string)), position_(position) {}

  String8 const& string() const noexcept { return string_; }
  std::int32_t position() const noexcept { return position_; }
  void positionIs(std::int32_t position) noexcept { position_ = position; }
  // At or after the end; a negative position is never at the end.
  bool eot() const noexcept {
    return static_cast<std::int64_t>(position_) >= static_cast<std::int64_t>(string_.size());
  }

 private:
  String8 string_;
  std::int32_t position_ = 0;
};

class String8::Iterator : public String8::IteratorConst {
 public:
  using IteratorConst::IteratorConst;
};

// A name of an entity or of an attribute.
class Name : public String8 {
 public:
  using String8::String8;
  Name() noexcept = default;
  explicit Name(String8 const& string) noexcept : String8(string) {}

  // Builtin<Name>'s descriptor, "Kyn::Name": immortal, never null.
  static KynType* _fwkType();
};

}  // namespace Kyn
