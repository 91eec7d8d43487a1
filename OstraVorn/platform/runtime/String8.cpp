#include <OstraVorn/framework/String8.h>

#include <cstring>
#include <new>
#include <string>

namespace Kyn {

// Blocks are built here only. An object of this class is the block of the empty string,
// with room for its NUL; its keep-alive flag means that no count of it ever releases it,
// and it is never destroyed.
class String8DataFactory {
 public:
  constexpr String8DataFactory() noexcept : data(CountWord::keepAlive) {}
  static String8::Data* at(void* storage) noexcept { return new (storage) String8::Data(0); }

  String8::Data data;
  char nul = '\0';
};

namespace {
constinit String8DataFactory emptyBlock;
}  // namespace

String8::Data* String8::Data::make(std::string_view bytes) {
  if (bytes.size() >= 0xffffffffu) {
    throw std::bad_alloc();
  }
  void* const storage = ::operator new(sizeof(Data) + bytes.size() + 1);
  Data* const data = String8DataFactory::at(storage);
  data->length_ = static_cast<std::uint32_t>(bytes.size());
  char* const out = reinterpret_cast<char*>(data + 1);
  if (!bytes.empty()) {
    std::memcpy(out, bytes.data(), bytes.size());
  }
  out[bytes.size()] = '\0';
  return data;
}

void String8::Data::kynFree(Data const* data) noexcept {
  ::operator delete(const_cast<Data*>(data));
}

// FNV-1a, computed once per block: the data never changes after it is made.
std::uint32_t String8::Data::hash() const noexcept {
  std::atomic_ref<std::uint32_t> cached(hash_);
  std::uint32_t hash = cached.load(std::memory_order_relaxed);
  if (hash != 0) {
    return hash;
  }
  hash = String8::hashOf(view());
  cached.store(hash, std::memory_order_relaxed);
  return hash;
}

String8::Data const& String8::nullStringData() noexcept { return emptyBlock.data; }

String8::String8() noexcept : data_(&emptyBlock.data) {}

String8::String8(char const* text)
    : String8(text == nullptr ? std::string_view() : std::string_view(text)) {}

String8::String8(std::string_view bytes)
    : data_(bytes.empty() ? &emptyBlock.data : Data::make(bytes)) {}

String8::String8(IteratorConst const& from) : String8(from.string().substr(from.position())) {}

String8 String8::substr(std::int64_t start, std::uint32_t length) const {
  std::int64_t const size = this->size();
  if (start < 0 || start >= size) {
    return {};
  }
  std::int64_t const available = size - start;
  std::int64_t const taken = length < available ? length : available;
  if (start == 0 && taken == size) {
    return *this;
  }
  return {view().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(taken))};
}

String8 String8::operator+(String8 const& tail) const {
  if (tail.empty()) {
    return *this;
  }
  if (empty()) {
    return tail;
  }
  std::string joined;
  joined.reserve(std::size_t{size()} + tail.size());
  joined.append(view()).append(tail.view());
  return {std::string_view(joined)};
}

String8& String8::operator+=(String8 const& tail) { return *this = *this + tail; }

bool operator==(String8 const& a, char const* text) noexcept {
  return a.view() == (text == nullptr ? std::string_view() : std::string_view(text));
}

String8 operator+(char const* head, String8 const& tail) { return String8(head) + tail; }

}  // namespace Kyn
