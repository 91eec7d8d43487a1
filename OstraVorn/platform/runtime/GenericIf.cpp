#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/PlainValueGenericIf.h>
#include <OstraVorn/framework/TextForm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <pthread.h>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace Kyn {

// The blocks of the plain generic values.

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define KYN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KYN_ADDRESS_SANITIZER 1
#endif
#endif

// A kept block is out of bounds for the address checker until it is handed out again, so
// that a value used after its end is still reported.
void blockKept([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) noexcept {
#ifdef KYN_ADDRESS_SANITIZER
  __asan_poison_memory_region(block, size);
#endif
}
void blockTaken([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) noexcept {
#ifdef KYN_ADDRESS_SANITIZER
  __asan_unpoison_memory_region(block, size);
#endif
}

// Kept blocks by size, in steps of the alignment that operator new gives, and at most so many
// of each size per thread.
constexpr std::size_t blockStep = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t blockSizes = 16;
constexpr std::uint8_t keptPerSize = 8;

struct FreeBlock {
  FreeBlock* next;
};

// A thread's kept blocks. It has no destructor, so that a block freed while the thread ends
// finds it still there; the reaper gives the blocks back as the thread ends, and closes it.
struct BlockCache {
  std::array<FreeBlock*, blockSizes> heads;
  std::array<std::uint8_t, blockSizes> counts;
  bool armed;
  bool closed;
};
constinit thread_local BlockCache blockCache __attribute__((tls_model("initial-exec"))) = {};

// Runs once a thread's thread_local objects have ended, which may have freed values still.
void reapBlocks(void* /*cache*/) noexcept {
  BlockCache& cache = blockCache;
  cache.closed = true;
  for (std::size_t at = 0; at < blockSizes; ++at) {
    FreeBlock*& head = cache.heads[at];
    while (head != nullptr) {
      blockTaken(head, (at + 1) * blockStep);
      ::operator delete(std::exchange(head, head->next));
    }
  }
  cache.counts = {};
}

// The thread key whose destructor reaps. A thread_local object with a destructor would do
// as much, but the C library allocates to register one and ends the process when it finds
// no memory; a key's value for a thread takes none, and a key that cannot be had only
// means that no block is kept. The thread that ends the process runs no key destructor: it
// reaps as the process's own objects end.
struct Reaper {
  Reaper() noexcept : made(pthread_key_create(&key, reapBlocks) == 0) {}
  Reaper(Reaper const&) = delete;
  Reaper& operator=(Reaper const&) = delete;
  ~Reaper() { reapBlocks(nullptr); }
  pthread_key_t key{};
  bool made;
};
Reaper const& reaper() noexcept {
  static Reaper const made;
  return made;
}

// The list for blocks of that size, which are all as large as its largest; at or past
// blockSizes for a size that is not kept.
std::size_t sizeClass(std::size_t size) noexcept { return (size + blockStep - 1) / blockStep - 1; }

}  // namespace

void* detail::valueBlockNew(std::size_t size) {
  std::size_t const at = sizeClass(size);
  if (at < blockSizes) {
    BlockCache& cache = blockCache;
    if (FreeBlock* const kept = cache.heads[at]; kept != nullptr) {
      blockTaken(kept, (at + 1) * blockStep);
      cache.heads[at] = kept->next;
      --cache.counts[at];
      return kept;
    }
    return ::operator new((at + 1) * blockStep);
  }
  return ::operator new(size);
}

void detail::valueBlockDelete(void* block, std::size_t size) noexcept {
  std::size_t const at = sizeClass(size);
  BlockCache& cache = blockCache;
  if (at < blockSizes && !cache.closed && cache.counts[at] < keptPerSize) {
    if (!cache.armed) {
      Reaper const& blocks = reaper();
      if (!blocks.made || pthread_setspecific(blocks.key, &cache) != 0) {
        ::operator delete(block);
        return;
      }
      cache.armed = true;
    }
    cache.heads[at] = new (block) FreeBlock{cache.heads[at]};
    ++cache.counts[at];
    blockKept(block, (at + 1) * blockStep);
    return;
  }
  ::operator delete(block);
}

GenericIf::ConstException::ConstException(String8 const& text)
    : Error(text, text, IdBitArray().add(id)) {}

GenericIf::TypeException::TypeException(String8 const& text)
    : Error("generic value missing or of another type: " + text, text, IdBitArray().add(id)) {}

GenericIf::BadIndexAttrException::BadIndexAttrException(String8 const& text)
    : Error("attribute takes no key: " + text, text, IdBitArray().add(id)) {}

GenericIf::UnknownAttrException::UnknownAttrException(String8 const& text)
    : Error("no such attribute: " + text, text, IdBitArray().add(id)) {}

GenericIf::UnknownArgException::UnknownArgException(String8 const& text)
    : Error("too many constructor arguments for " + text, text, IdBitArray().add(id)) {}

GenericIf::OpNotSupportedException::OpNotSupportedException(String8 const& text,
                                                            AttributeOp::OpId code, bool flag)
    : Error(format("operation %d not supported by attribute ", static_cast<int>(code)) + text, text,
            IdBitArray().add(id)),
      code_(code),
      flag_(flag) {}

void GenericIf::throwConstException(String8 const& text) { throw ConstException(text); }

void GenericIf::throwTypeException(String8 const& text) { throw TypeException(text); }

void GenericIf::throwBadIndexAttrException(String8 const& text) {
  throw BadIndexAttrException(text);
}

void GenericIf::throwUnknownAttrException(String8 const& text) { throw UnknownAttrException(text); }

void GenericIf::throwUnknownArgException(String8 const& text) { throw UnknownArgException(text); }

void GenericIf::throwOpNotSupportedException(String8 const& text, AttributeOp::OpId code,
                                             bool flag) {
  throw OpNotSupportedException(text, code, flag);
}

GenericIf::~GenericIf() {
  if (queue_ != nullptr) {
    queue_->kynUnbind(*this);
  }
}

void GenericIf::genericReactorIs(Ptr<Reactor> const& reactor) {
  if (!reactor || std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end()) {
    return;
  }
  reactors_.push_back(reactor);
}

void GenericIf::genericReactorDel(Reactor const* reactor) {
  auto const found =
      std::find_if(reactors_.begin(), reactors_.end(),
                   [reactor](Ptr<Reactor> const& at) { return at.ptr() == reactor; });
  if (found != reactors_.end()) {
    reactors_.erase(found);
  }
}

void GenericIf::onAttribute(AttributeId id) { kynTell(id, nullptr); }

void GenericIf::onAttribute(AttributeId id, Ptr<GenericIf const> const& key) { kynTell(id, key); }

void GenericIf::kynTell(AttributeId id, Ptr<GenericIf const> const& key) {
  if (reactors_.empty()) {
    return;
  }
  // Over a copy: a reactor may attach or detach others, or itself, which moves the list.
  // One attached meanwhile hears the next change; one detached before its turn, none.
  std::vector<Ptr<Reactor>> const attached = reactors_;
  for (Ptr<Reactor> const& reactor : attached) {
    if (std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end()) {
      reactor->onAttribute(*this, id, key);
    }
  }
}

void GenericIf::notificationQueueIs(Ptr<NotificationQueue> const& queue) {
  if (queue.ptr() == queue_) {
    return;
  }
  if (queue_ != nullptr) {
    queue_->kynUnbind(*this);
  }
  if (queue) {
    queue->kynBind(*this);
    // A waiting change follows the value to its new queue.
    if (waitingIn_ != nullptr) {
      queue->enqueue(Ptr<GenericIf>(this));
    }
  }
}

bool GenericIf::kynOnAttribute(AttributeId id, std::uint8_t* count) {
  if (replaying_ || queue_ == nullptr || !queue_->deferring()) {
    return false;
  }
  if (count != nullptr && *count != std::numeric_limits<std::uint8_t>::max()) {
    ++*count;
  }
  if (pending_ == 0) {
    pending_ = id;
  } else if (pending_ != id && pending_ != pendingEverything) {
    pending_ = pendingSeveral;
  }
  queue_->enqueue(Ptr<GenericIf>(this));
  return true;
}

void GenericIf::handleNotification(ActivityConfig*) { pending_ = 0; }

void GenericIf::redispatch(ActivityConfig* activity) {
  if (activity != nullptr) {
    activity->redispatch();
  }
}

void const* GenericIf::voidPtrIs(Ptr<KynType const> const&) const {
  KynType const* const own = type();
  throwTypeException(own != nullptr ? own->name() : String8("Kyn::GenericIf"));
}

AttributeId GenericIf::attributeId(String8 const& name) const { throwUnknownAttrException(name); }

Ptr<GenericIf> GenericIf::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const&,
                                      Ptr<GenericIf> const&) {
  throwUnknownAttrException(valueToStrep(op.id));
}

Ptr<GenericIf> GenericIf::clone() { throwOpNotSupportedException("clone", Op::read, false); }

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorConst(AttributeId id) const {
  throwUnknownAttrException(valueToStrep(id));
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorKeyConst(
    AttributeId id, Ptr<GenericIf const> const&) const {
  throwUnknownAttrException(valueToStrep(id));
}

Ptr<GenericIf> GenericIf::attributeIterator_iterObj(AttributeIteratorConst const&) {
  return nullptr;
}

void* GenericIf::attributeIterator_iterInc(AttributeIteratorConst const&) const { return nullptr; }

Ptr<GenericIf const> GenericIf::attributeIterator_iterKey(AttributeIteratorConst const&) const {
  return nullptr;
}

void* GenericIf::attributeIterator_iterClone(AttributeIteratorConst const&) const {
  return nullptr;
}

bool GenericIf::attributeIterator_nonNull(AttributeIteratorConst const&) const { return false; }

void* GenericIf::attributeIterator_iterDel(AttributeIteratorConst const&) const { return nullptr; }

void GenericIf::kynIteratorStateGone(AttributeIteratorConst const& iterator) noexcept {
  iterator.state_ = nullptr;
}

GenericIf::AttributeIteratorConst::AttributeIteratorConst(AttributeIteratorConst const& other)
    : owner_(other.owner_),
      id_(other.id_),
      state_(other.owner_ ? other.owner_->attributeIterator_iterClone(other) : nullptr) {}

GenericIf::AttributeIteratorConst::~AttributeIteratorConst() {
  if (owner_ && state_ != nullptr) {
    state_ = owner_->attributeIterator_iterDel(*this);
  }
}

GenericIf::AttributeIteratorConst& GenericIf::AttributeIteratorConst::operator++() {
  if (owner_) {
    owner_->attributeIterator_iterInc(*this);
  }
  return *this;
}

Ptr<GenericIf const> GenericIf::AttributeIteratorConst::key() const {
  return owner_ ? owner_->attributeIterator_iterKey(*this) : nullptr;
}

Ptr<GenericIf const> GenericIf::AttributeIteratorConst::value() const {
  return owner_ ? owner_->attributeIterator_iterObj(*this) : nullptr;
}

void GenericIf::kynDoZombieReactors(bool marked) {
  if (marked != kynMarkedForDeletion()) {
    kynMarkedForDeletionIs(marked);
  }
}

GenericIf::List_::~List_() = default;

KynType const* GenericIf::List_::type() const { return List::_fwkType(); }

void const* GenericIf::List_::voidPtrIs(Ptr<KynType const> const& type) const {
  if (type.ptr() != List::_fwkType()) {
    throwTypeException("Kyn::GenericIf::List_");
  }
  return &list_;
}

String8 GenericIf::List_::strRep() const {
  std::string text = "[";
  for (List::IteratorConst at = list_.begin(); at; ++at) {
    // Told by position, not by the text so far: an element's text may be empty.
    if (at.ptr() != list_.head()) {
      text += ", ";
    }
    text += *at ? (*at)->strRep().view() : std::string_view("None");
  }
  text += ']';
  return String8(text);
}

namespace {
KynType* makeListType() {
  Ptr<KynType> type = make<KynType>(Name("List"), nullptr, nullptr, KynType::KynTypeFlags());
  type->isValueIs(true);
  type->sizeIs(sizeof(GenericIf::List));
  type->referencesLeak();
  return type.ptr();
}
}  // namespace

KynType* GenericIf::List::_fwkType() {
  static KynType* const type = makeListType();
  return type;
}

}  // namespace Kyn
