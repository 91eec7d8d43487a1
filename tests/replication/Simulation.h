// A seeded simulation of two ends of an attribute log that mirror the model's five entities.
//
//   Replication::SimulationReport report = Replication::simulate(seed);
//   if (!report.passed) { ... report.failure ... }
//
// Everything that happens follows from the seed (a std::mt19937_64; nothing reads the
// clock), so a seed that fails fails again, and simulate(seed, {.trace = true}) tells the
// whole story of the run. A run makes the five entities at the publishing end, and at the
// other end either stale copies of its own, which it adopts, or none, so that the log's
// introductions make them. Then, in one to three rounds, it makes random changes (plain
// values, members set and removed, whole collections emptied, child entities set and
// removed, strings from empty to 100,000 bytes), moves random amounts of bytes each way
// through buffers as small as the log allows, and now and then drops the link, changes
// things while it is down, and makes it anew with fresh Peers, often again before the
// resend is through. In a quarter of the runs both ends write and each publishes some of
// the entities; otherwise one end only listens. In some of the runs where one end only
// listens, the publishing end now and then starts anew with a new Peer while the listening
// end keeps its own (see Restarts below).
//
// What is checked:
//   - a listening end never has a byte to send;
//   - no end ever holds a value, or a member, that nobody set at either end (every value
//     set is recorded per entity, attribute and key; a reactor at each copy checks every
//     change as it is announced);
//   - at the end of each round the log falls quiet within settleStepLimit exchange steps
//     (each step hands everything pending to the other end, cut at random places);
//   - then both ends are equal: every replicated attribute of every entity, collections
//     and maps member by member, child entities by name;
//   - in a load phase, which now and then follows a round, one end rewrites the strings of
//     a string map with more bytes per exchange step than the link carries, and meanwhile
//     changes a plain value of another entity: that change arrives within quietWaitLimit
//     steps, and once the writer stops the log falls quiet and both ends are equal again;
//   - in an oversized phase, rarer, the hardware status gets a member that no message can
//     carry, then other changes, then a new link: the member is refused once live and once
//     in the whole sync, each time with one error to the owner, and everything else arrives;
//   - no Peer call raises, but for the listening end's after a restart, and then only when
//     the call ends its Peer for good (the run then drops the link and makes both ends
//     anew, as after any drop).
#pragma once

#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/log/Wire.h>
#include <OstraVorn/platform/types/EthSpeed.h>
#include <OstraVorn/platform/types/VrfName.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Replication {

struct SimulationOptions {
  // Keep a line for every change, transfer and link event in the report.
  bool trace = false;
};

struct SimulationReport {
  bool passed = true;
  // What went wrong and when (round, step); empty when passed.
  std::string failure;
  std::vector<std::string> trace;
  std::uint64_t changes = 0;
  std::uint64_t linkDrops = 0;
  std::uint64_t bytesMoved = 0;
  std::uint64_t longStrings = 0;  // strings set of more than 32,000 bytes
  std::uint64_t mostSettleSteps = 0;
  std::uint64_t restarts = 0;           // of the publishing end, the listening end's Peer kept
  std::uint64_t restartsMidString = 0;  // while the listening end held a string in part
  std::uint64_t restartsMidResend = 0;  // while the publishing end owed messages
  std::uint64_t receiverEnds = 0;       // kept Peers that a restarted stream ended
  std::uint64_t loadPhases = 0;       // phases with a writer that pushes more than the link carries
  std::uint64_t mostQuietWait = 0;    // most exchange steps a quiet entity's change waited in one
  std::uint64_t oversizedPhases = 0;  // phases with a member that no message can carry

  // Adds another run's figures: counts are summed, the most steps kept.
  void add(SimulationReport const& other) {
    changes += other.changes;
    linkDrops += other.linkDrops;
    bytesMoved += other.bytesMoved;
    longStrings += other.longStrings;
    mostSettleSteps = std::max(mostSettleSteps, other.mostSettleSteps);
    restarts += other.restarts;
    restartsMidString += other.restartsMidString;
    restartsMidResend += other.restartsMidResend;
    receiverEnds += other.receiverEnds;
    loadPhases += other.loadPhases;
    mostQuietWait = std::max(mostQuietWait, other.mostQuietWait);
    oversizedPhases += other.oversizedPhases;
  }
};

inline SimulationReport simulate(std::uint64_t seed, SimulationOptions const& options = {});

// Each round must fall quiet within this many exchange steps.
inline constexpr std::uint32_t settleStepLimit = 20000;

// A load phase: the link carries loadLinkBytes an exchange step from the busy end, and the
// busy writer pushes at least loadBytesPerStep in string members each step.
inline constexpr std::size_t loadLinkBytes = 32768;
inline constexpr std::size_t loadBytesPerStep = 40000;
// The most exchange steps that a quiet entity's change may wait behind the busy writer: the
// steps that the bytes already in the output take to leave, then the busy entity's turn and
// its own, and a step for a message that the link cuts.
inline constexpr std::uint64_t quietWaitLimit(std::size_t bufferBytes) {
  return (bufferBytes + loadLinkBytes - 1) / loadLinkBytes + 4;
}

// The canonical form of a value: equal values, and only they, have the same form.

inline std::string canon(bool value) { return value ? "true" : "false"; }
template <class T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
std::string canon(T value) {
  return std::to_string(static_cast<long long>(value));
}
inline std::string canon(double value) {
  return "double:" + std::to_string(std::bit_cast<std::uint64_t>(value));
}
inline std::string canon(Kyn::String8 const& value) {
  return std::to_string(value.size()) + ":" + std::string(value.view());
}
template <class T>
  requires requires(T const& v) { v.value(); }
std::string canon(T const& value) {
  return canon(value.value());
}
inline std::string canon(L3::VrfName const& value) { return "vrf " + canon(value.name()); }
inline std::string canon(Vorn::PortConfig const& v) {
  return "PortConfig(" + canon(v.name()) + "," + canon(v.highThreshold()) + "," +
         canon(v.lowThreshold()) + "," + canon(v.validThreshold()) + "," +
         canon(v.mirroringEnabled()) + "," + canon(v.disabled()) + ")";
}
inline std::string canon(Vorn::GlobalThresholdsConfig const& v) {
  return "GlobalThresholdsConfig(" + canon(v.highThreshold()) + "," + canon(v.lowThreshold()) +
         "," + canon(v.valid()) + ")";
}
inline std::string canon(Vorn::DefaultThresholdsConfig const& v) {
  return "DefaultThresholdsConfig(" + canon(v.defHighThreshold()) + "," +
         canon(v.defLowThreshold()) + "," + canon(v.isActive()) + ")";
}
inline std::string canon(Vorn::PercentageThresholdsConfig const& v) {
  return "PercentageThresholdsConfig(" + canon(v.percentHighThreshold()) + "," +
         canon(v.percentLowThreshold()) + "," + canon(v.isActive()) + ")";
}
inline std::string canon(Vorn::Warning const& v) {
  return "Warning(" + canon(v.letterCode()) + "," + canon(v.summary()) + "," + canon(v.message()) +
         ")";
}

// A canonical form short enough for a message: long ones by their size, start and hash.
inline std::string abbreviated(std::string_view form) {
  std::string shown;
  std::size_t const keep = form.size() <= 64 ? form.size() : 24;
  for (char const c : form.substr(0, keep)) {
    auto const byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      shown += c;
    } else {
      static constexpr char digits[] = "0123456789abcdef";
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 15];
    }
  }
  if (keep < form.size()) {
    shown += "...(" + std::to_string(form.size()) + " bytes, hash " +
             std::to_string(std::hash<std::string_view>()(form)) + ")";
  }
  return shown;
}

template <class A>
inline constexpr bool keyedAttribute =
    A::kind == Kyn::AttrKind::collection || A::kind == Kyn::AttrKind::map;
template <class A>
inline constexpr bool replicatedAttribute =
    A::kind == Kyn::AttrKind::plain || keyedAttribute<A> || A::kind == Kyn::AttrKind::child;

// Every value ever set, per entity, attribute and key, as a hash of its canonical form.
class Registry {
 public:
  void noteSet(int entity, Kyn::AttributeId id, std::string_view key, std::string_view value) {
    set_.insert(hashOf(entity, id, key, value));
  }
  bool wasSet(int entity, Kyn::AttributeId id, std::string_view key, std::string_view value) const {
    return set_.contains(hashOf(entity, id, key, value));
  }

  // Notes every value that the entity holds.
  template <class E>
  void noteAll(int index, E const& entity) {
    visitHeld(entity, [&](Kyn::AttributeId id, std::string const& key, std::string const& value,
                          std::string_view) { noteSet(index, id, key, value); });
  }

  // The first value that the entity holds and nobody set, described; empty when none.
  template <class E>
  std::string unsetValue(int index, E const& entity, std::string const& entityName) const {
    std::string found;
    visitHeld(entity, [&](Kyn::AttributeId id, std::string const& key, std::string const& value,
                          std::string_view attribute) {
      if (found.empty() && !wasSet(index, id, key, value)) {
        found = entityName + "." + std::string(attribute) +
                (key.empty() ? "" : "[" + abbreviated(key) + "]") + " = " + abbreviated(value);
      }
    });
    return found;
  }

  // Calls visit(id, key, value, attribute name) for every plain value, member and child.
  template <class E, class Visit>
  static void visitHeld(E const& entity, Visit const& visit) {
    E::forEachAttribute([&]<class A>(A) {
      if constexpr (A::kind == Kyn::AttrKind::plain) {
        visit(A::id, std::string(), canon(Kyn::EntityOps::read<A>(entity)), A::text);
      } else if constexpr (keyedAttribute<A>) {
        for (auto const& member : Kyn::EntityOps::table<A>(entity)) {
          visit(A::id, canon(member.key()), canon(member.value()), A::text);
        }
      } else if constexpr (A::kind == Kyn::AttrKind::child) {
        if (auto const child = Kyn::EntityOps::childRead<A>(entity)) {
          visit(A::id, std::string(), canon(child->name()), A::text);
        }
      }
    });
  }

 private:
  static std::uint64_t mixed(std::uint64_t x) noexcept {
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
  }
  static std::uint64_t hashOf(int entity, Kyn::AttributeId id, std::string_view key,
                              std::string_view value) {
    std::hash<std::string_view> const hash;
    std::uint64_t h =
        mixed(static_cast<std::uint64_t>(entity) << 32 | static_cast<std::uint32_t>(id));
    h = mixed(h ^ hash(key));
    return mixed(h ^ hash(value));
  }

  std::unordered_set<std::uint64_t> set_;
};

// The first difference between two copies of an entity, described; empty when they are
// equal in every replicated attribute. A member for which skipped(attribute id, canonical
// key) is true is not compared.
template <class E>
std::string differences(
    E const& a, E const& b,
    std::function<bool(Kyn::AttributeId, std::string const&)> const& skipped = nullptr) {
  std::string found;
  auto const differ = [&found](std::string_view attribute, std::string const& key,
                               std::string const& left, std::string const& right) {
    if (found.empty()) {
      found = std::string(attribute) + (key.empty() ? "" : "[" + abbreviated(key) + "]") + ": " +
              abbreviated(left) + " / " + abbreviated(right);
    }
  };
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (A::kind == Kyn::AttrKind::plain) {
      auto const left = Kyn::EntityOps::read<A>(a);
      auto const right = Kyn::EntityOps::read<A>(b);
      if (!Kyn::sameValue(left, right)) {
        differ(A::text, std::string(), canon(left), canon(right));
      }
    } else if constexpr (keyedAttribute<A>) {
      auto const& left = Kyn::EntityOps::table<A>(a);
      auto const& right = Kyn::EntityOps::table<A>(b);
      for (auto const& member : left) {
        if (skipped && skipped(A::id, canon(member.key()))) {
          continue;
        }
        auto const* const other = right[member.key()];
        if (other == nullptr) {
          differ(A::text, canon(member.key()), canon(member.value()), "absent");
        } else if (!Kyn::sameValue(member.value(), other->value())) {
          differ(A::text, canon(member.key()), canon(member.value()), canon(other->value()));
        }
      }
      for (auto const& member : right) {
        if (left[member.key()] == nullptr && !(skipped && skipped(A::id, canon(member.key())))) {
          differ(A::text, canon(member.key()), "absent", canon(member.value()));
        }
      }
    } else if constexpr (A::kind == Kyn::AttrKind::child) {
      auto const left = Kyn::EntityOps::childRead<A>(a);
      auto const right = Kyn::EntityOps::childRead<A>(b);
      std::string const leftName = left ? canon(left->name()) : "none";
      std::string const rightName = right ? canon(right->name()) : "none";
      if (leftName != rightName) {
        differ(A::text, std::string(), leftName, rightName);
      }
    }
  });
  return found;
}

// A reactor at one copy of an entity that checks every change as it is announced: the
// value, member or child now held must be one that somebody set.
template <class E>
class Watcher final : public E::template ForwardingNotifiee<Watcher<E>> {
 public:
  Watcher(Registry const* registry, int index, std::string label, std::string* failure)
      : registry_(registry), index_(index), label_(std::move(label)), failure_(failure) {}

 private:
  friend typename E::template ForwardingNotifiee<Watcher<E>>;

  template <class A>
  void kynForward(A) {
    E const* const entity = this->notifier();
    if (entity == nullptr) {
      return;
    }
    if constexpr (A::kind == Kyn::AttrKind::plain) {
      check<A>(std::string(), canon(Kyn::EntityOps::read<A>(*entity)));
    } else if constexpr (A::kind == Kyn::AttrKind::child) {
      if (auto const child = Kyn::EntityOps::childRead<A>(*entity)) {
        check<A>(std::string(), canon(child->name()));
      }
    }
  }
  template <class A>
  void kynForwardKey(A, typename A::Key const& key) {
    E const* const entity = this->notifier();
    if constexpr (keyedAttribute<A>) {
      if (entity == nullptr) {
        return;
      }
      if (auto const* const member = Kyn::EntityOps::table<A>(*entity)[key]) {
        check<A>(canon(key), canon(member->value()));
      }
    }
  }
  template <class A>
  void kynForwardAll(A) {}

  template <class A>
  void check(std::string const& key, std::string const& value) {
    if (failure_->empty() && !registry_->wasSet(index_, A::id, key, value)) {
      *failure_ = label_ + "." + std::string(A::text) +
                  (key.empty() ? "" : "[" + abbreviated(key) + "]") +
                  " took a value that nobody set: " + abbreviated(value);
    }
  }

  Registry const* registry_;
  int index_;
  std::string label_;
  std::string* failure_;
};

namespace detail {

// Raised inside a run to end it with a failure.
struct Failed {
  std::string what;
};

// The two copies of one entity, one at each end.
template <class E>
struct Mirror {
  int index = 0;
  std::string name;
  int owner = 0;  // the end that publishes it
  std::array<Kyn::Ptr<E>, 2> copy;
  std::array<Kyn::Ptr<Watcher<E>>, 2> watcher;
};

template <class T>
struct Tag {};

class Simulation {
 public:
  Simulation(std::uint64_t seed, SimulationOptions const& options)
      : rng_(seed), tracing_(options.trace) {}

  SimulationReport run() {
    try {
      setUp();
      std::uint64_t const rounds = 1 + below(3);
      for (round_ = 1; round_ <= rounds; ++round_) {
        runRound();
      }
    } catch (Failed const& failed) {
      fail(failed.what);
    } catch (std::exception const& error) {
      fail(std::string("raised: ") + error.what());
    } catch (...) {
      fail("raised an exception of unknown type");
    }
    tearDown();
    return std::move(report_);
  }

 private:
  using Rng = std::mt19937_64;
  using Mirrors = std::tuple<Mirror<Vorn::Config>, Mirror<Vorn::Hardware::Status>,
                             Mirror<Vorn::Hardware::Platform>, Mirror<Vorn::PlatformStatus>,
                             Mirror<Vorn::StreamingStatus>>;
  static constexpr std::array<char const*, 5> entityNames = {
      "config", "hardwareStatus", "hardwarePlatform", "platformStatus", "streamingStatus"};
  static constexpr std::array<char const*, 2> sideNames = {"A", "B"};
  static constexpr std::uint32_t peerBufferSizes[] = {32768, 32768, 33000,  40000,
                                                      49152, 65536, 100000, 262144};

  // A replicated attribute, by entity and by its place in the entity's table.
  struct Slot {
    int entity;
    int attribute;
  };

  // Random numbers, drawn by hand rather than through the standard distributions, whose
  // results differ between standard libraries: a seed tells the same story everywhere.

  std::uint64_t below(std::uint64_t bound) { return rng_() % bound; }
  template <class T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t at = items.size(); at > 1; --at) {
      std::swap(items[at - 1], items[below(at)]);
    }
  }
  bool chance(std::uint64_t percent) { return below(100) < percent; }
  template <class T, std::size_t n>
  T pick(T const (&choices)[n]) {
    return choices[below(n)];
  }

  // Values of every type that the entities hold.

  bool value(Tag<bool>) { return chance(50); }
  double value(Tag<double>) { return static_cast<double>(below(40)) * 0.5; }
  std::uint16_t value(Tag<std::uint16_t>) {
    static constexpr std::uint16_t common[] = {0, 1, 10, 512, 65535};
    return chance(50) ? pick(common) : static_cast<std::uint16_t>(below(65536));
  }
  Vorn::QueueLength value(Tag<Vorn::QueueLength>) {
    static constexpr std::uint32_t common[] = {0, 1, 2, 512, 1000000, 2147483648u};
    return Vorn::QueueLength(chance(50) ? pick(common)
                                        : static_cast<std::uint32_t>(below(2147483649u)));
  }
  Vorn::Percentage value(Tag<Vorn::Percentage>) {
    return Vorn::Percentage(static_cast<std::uint8_t>(below(101)));
  }
  Vorn::QLenInterval value(Tag<Vorn::QLenInterval>) {
    static constexpr std::uint32_t common[] = {80, 5000000, 10000000};
    return Vorn::QLenInterval(chance(30) ? pick(common)
                                         : static_cast<std::uint32_t>(80 + below(10000000 - 79)));
  }
  Vorn::VornEnabled value(Tag<Vorn::VornEnabled>) {
    return Vorn::VornEnabledInstance(static_cast<std::uint32_t>(below(3)));
  }
  Vorn::QueueLenUnit value(Tag<Vorn::QueueLenUnit>) {
    return Vorn::QueueLenUnitInstance(static_cast<std::uint32_t>(below(2)));
  }
  L3::VrfName value(Tag<L3::VrfName>) {
    static constexpr char const* common[] = {"default", "mgmt", "red", ""};
    if (chance(70)) {
      return L3::VrfName(pick(common));
    }
    return L3::VrfName(Kyn::String8(std::string(1 + below(L3::VrfName::maxBytes), 'v')));
  }
  Vorn::GlobalThresholdsConfig value(Tag<Vorn::GlobalThresholdsConfig>) {
    Vorn::GlobalThresholdsConfig made;
    made.highThresholdIs(value(Tag<Vorn::QueueLength>()));
    made.lowThresholdIs(value(Tag<Vorn::QueueLength>()));
    made.validIs(value(Tag<bool>()));
    return made;
  }
  Vorn::DefaultThresholdsConfig value(Tag<Vorn::DefaultThresholdsConfig>) {
    Vorn::DefaultThresholdsConfig made;
    made.defHighThresholdIs(value(Tag<Vorn::QueueLength>()));
    made.defLowThresholdIs(value(Tag<Vorn::QueueLength>()));
    made.isActiveIs(value(Tag<bool>()));
    return made;
  }
  Vorn::PercentageThresholdsConfig value(Tag<Vorn::PercentageThresholdsConfig>) {
    Vorn::PercentageThresholdsConfig made;
    made.percentHighThresholdIs(value(Tag<Vorn::Percentage>()));
    made.percentLowThresholdIs(value(Tag<Vorn::Percentage>()));
    made.isActiveIs(value(Tag<bool>()));
    return made;
  }
  // The strings of the string maps: from empty to several messages long.
  Kyn::String8 value(Tag<Kyn::String8>) {
    std::size_t length = 0;
    std::uint64_t const r = below(100);
    if (r < 10) {
      length = 0;
    } else if (r < 40 - longStrings_) {
      length = 1 + below(16);
    } else if (r < 65 - longStrings_) {
      length = 17 + below(1000);
    } else if (r < 80) {
      length = 1017 + below(32000);
    } else if (r < 85) {
      // Near the ends of the first, second and third piece.
      static constexpr std::size_t pieceEnds[] = {32700, 65400, 98100};
      length = pick(pieceEnds) + below(128);
    } else {
      length = 33017 + below(100000 - 33017 + 1);
    }
    if (length > 32000) {
      ++report_.longStrings;
    }
    return text(length);
  }
  Vorn::PortConfig record(Tag<Vorn::PortConfig>, Kyn::String8 const& key) {
    Vorn::PortConfig made(key);
    made.highThresholdIs(value(Tag<Vorn::QueueLength>()));
    made.lowThresholdIs(value(Tag<Vorn::QueueLength>()));
    made.validThresholdIs(value(Tag<bool>()));
    made.mirroringEnabledIs(value(Tag<bool>()));
    made.disabledIs(value(Tag<bool>()));
    return made;
  }
  // Now and then a warning longer than one message.
  Vorn::Warning record(Tag<Vorn::Warning>, Kyn::String8 const& key) {
    std::size_t const summary = below(40);
    std::size_t const message = chance(3) ? 30000 + below(10000) : below(200);
    return Vorn::Warning(key, text(summary), text(message));
  }
  // Random bytes, every value of a byte included.
  Kyn::String8 text(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t at = 0; at < length; at += 8) {
      std::uint64_t word = rng_();
      for (std::size_t i = at; i < std::min(length, at + 8); ++i, word >>= 8) {
        bytes[i] = static_cast<char>(word & 0xff);
      }
    }
    return Kyn::String8(std::string_view(bytes));
  }

  // In a focused run, keys from the start of the pool only.
  template <class T, std::size_t n>
  T keyFrom(T const (&pool)[n]) {
    return pool[below(std::min<std::uint64_t>(n, keySpread_))];
  }
  // Keys, from small pools, so that members are often replaced and removed; the empty
  // string and 0 are keys too.
  Kyn::String8 key(Tag<Kyn::String8>) {
    static constexpr char const* pool[] = {"Ethernet1",      "Ethernet2", "Ethernet3/1",
                                           "Port-Channel10", "x",         ""};
    return Kyn::String8(keyFrom(pool));
  }
  std::uint16_t key(Tag<std::uint16_t>) {
    static constexpr std::uint16_t pool[] = {0, 1, 2, 7, 300, 65535};
    return keyFrom(pool);
  }
  std::uint8_t key(Tag<std::uint8_t>) {
    static constexpr std::uint8_t pool[] = {0, 1, 3, 7, 200, 255};
    return keyFrom(pool);
  }
  Interface::EthSpeed key(Tag<Interface::EthSpeed>) {
    return Interface::EthSpeedInstance(static_cast<std::uint32_t>(below(11)));
  }

  template <class A>
  typename A::Value memberValue(typename A::Key const& key) {
    if constexpr (A::kind == Kyn::AttrKind::collection) {
      return record(Tag<typename A::Value>(), key);
    } else {
      return value(Tag<typename A::Value>());
    }
  }

  // The run.

  template <class F>
  void forEachMirror(F const& f) {
    std::apply([&](auto&... mirror) { (f(mirror), ...); }, mirrors_);
  }
  template <class F>
  void withMirror(int index, F const& f) {
    std::apply([&](auto&... mirror) { ((mirror.index == index ? f(mirror) : void()), ...); },
               mirrors_);
  }
  template <class E, class F>
  static void withAttribute(int index, F const& f) {
    int at = 0;
    E::forEachAttribute([&]<class A>(A attribute) {
      if (at++ == index) {
        f(attribute);
      }
    });
  }

  template <class E>
  static Kyn::AttributeId idOf(std::string_view text) {
    Kyn::AttributeId found = 0;
    E::forEachAttribute([&]<class A>(A) {
      if (A::text == text) {
        found = A::id;
      }
    });
    return found;
  }
  template <class E>
  static constexpr std::uint64_t attributeCount() {
    std::uint64_t count = 0;
    E::forEachAttribute([&]<class A>(A) { ++count; });
    return count;
  }

  void setUp() {
    twoWay_ = chance(25);
    longStrings_ = chance(25) ? 20 : 0;
    dropEvery_ = chance(35) ? 0 : 8 + below(50);
    restartEvery_ = !twoWay_ && chance(40) ? 4 + below(40) : 0;
    trace([&] {
      return std::string("two-way ") + (twoWay_ ? "yes" : "no") + ", drop every " +
             std::to_string(dropEvery_) + " steps, restart every " + std::to_string(restartEvery_) +
             ", long strings " + std::to_string(longStrings_);
    });
    int index = 0;
    forEachMirror([&]<class E>(Mirror<E>& mirror) {
      mirror.index = index++;
      mirror.name = entityNames[static_cast<std::size_t>(mirror.index)];
      mirror.owner = twoWay_ && chance(50) ? 1 : 0;
      // The defaults count as set: a copy that the log makes starts with them.
      registry_.noteAll(mirror.index, *Kyn::make<E>(Kyn::Name(mirror.name)));
      auto const owner = static_cast<std::size_t>(mirror.owner);
      mirror.copy[owner] = Kyn::make<E>(Kyn::Name(mirror.name));
      // Otherwise the log makes the other end's copy.
      if (chance(70)) {
        mirror.copy[1 - owner] = Kyn::make<E>(Kyn::Name(mirror.name));
      }
      int at = 0;
      E::forEachAttribute([&]<class A>(A) {
        Slot const slot{mirror.index, at++};
        if constexpr (A::kind == Kyn::AttrKind::plain) {
          plainSlots_.push_back(slot);
        } else if constexpr (keyedAttribute<A>) {
          keyedSlots_.push_back(slot);
          if constexpr (std::is_same_v<typename A::Value, Kyn::String8>) {
            stringSlots_.push_back(slot);
          }
        } else if constexpr (A::kind == Kyn::AttrKind::child) {
          childSlots_.push_back(slot);
        }
      });
      watch(mirror, 0);
      watch(mirror, 1);
    });
    // A focused run changes a few attributes and keys over and over, so that changes
    // overtake each other on the way and writes at the two ends cross.
    if (chance(40)) {
      focus(plainSlots_, 1 + below(4));
      focus(keyedSlots_, 1 + below(3));
      keySpread_ = 2;
      trace([&] { return std::string("focused"); });
    }
    // What the ends hold before the first link: the copies of the end that does not
    // publish an entity are stale.
    for (std::uint64_t n = below(40); n > 0; --n) {
      change(static_cast<int>(below(2)), /*beforeLink=*/true);
    }
    connect();
  }

  void focus(std::vector<Slot>& slots, std::uint64_t count) {
    shuffle(slots);
    slots.resize(std::min<std::size_t>(slots.size(), count));
  }

  void runRound() {
    std::uint64_t const steps = 10 + below(110);
    std::uint64_t forcedDrop = 0;
    for (step_ = 1; step_ <= steps; ++step_) {
      for (std::uint64_t n = chance(40) ? 0 : 1 + below(3); n > 0; --n) {
        change(twoWay_ ? static_cast<int>(below(2)) : 0, false);
      }
      exchange(false);
      maybeRestart();
      if ((dropEvery_ != 0 && below(dropEvery_) == 0) || step_ == forcedDrop) {
        dropLink();
        // Often again soon, while the resend of the new link is on its way.
        forcedDrop = chance(25) ? step_ + 1 + below(4) : 0;
      }
    }
    settle();
    checkEnds();
    if (chance(20)) {
      loadPhase();
      settle();
      checkEnds();
    }
    if (chance(1)) {
      oversizedPhase();
      settle();
      checkEnds();
    }
  }

  // After the log fell quiet: both ends hold every entity, only values that somebody set,
  // and the same ones.
  void checkEnds() {
    forEachMirror([&]<class E>(Mirror<E>& mirror) {
      auto const& a = mirror.copy[0];
      auto const& b = mirror.copy[1];
      if (!a || !b) {
        throw Failed{mirror.name + " never reached end " +
                     sideNames[static_cast<std::size_t>(1 - mirror.owner)]};
      }
      for (std::size_t side = 0; side < 2; ++side) {
        if (peers_[side]->entity(Kyn::Name(mirror.name)) != mirror.copy[side]) {
          throw Failed{"end " + std::string(sideNames[side]) + "'s Peer names another entity " +
                       mirror.name};
        }
        std::string const unset =
            registry_.unsetValue(mirror.index, *mirror.copy[side], mirror.name);
        if (!unset.empty()) {
          throw Failed{"end " + std::string(sideNames[side]) +
                       " holds a value nobody set: " + unset};
        }
      }
      std::string const differ = differences(*a, *b);
      if (!differ.empty()) {
        throw Failed{"the ends differ after the log fell quiet: " + mirror.name + "." + differ +
                     " (A / B)"};
      }
    });
    trace([&] { return "round " + std::to_string(round_) + ": both ends are equal"; });
  }

  // A load phase. The busy end is the one that publishes a string map, the quiet entity
  // another entity that the same end publishes.
  void loadPhase() {
    Slot const busy = stringSlots_[below(stringSlots_.size())];
    int const side = ownerOf(busy.entity);
    std::vector<Slot> quiet;
    for (Slot const slot : plainSlots_) {
      if (slot.entity != busy.entity && ownerOf(slot.entity) == side) {
        quiet.push_back(slot);
      }
    }
    if (quiet.empty()) {
      return;
    }
    ++report_.loadPhases;
    auto const owner = static_cast<std::size_t>(side);
    std::uint64_t const limit = quietWaitLimit(peers_[owner]->out()->bufferBytes());
    trace([&] { return "a load phase from end " + std::string(sideNames[owner]); });
    // The busy writer first fills the output, then a quiet change is made while it is full.
    std::uint64_t const fill = 2 + below(4);
    for (loadStep_ = 1; loadStep_ <= fill; ++loadStep_) {
      loadExchange(busy, owner);
    }
    static_cast<void>(peers_[owner]->pending());
    Slot const changed = quiet[below(quiet.size())];
    std::string expected;
    withMirror(changed.entity, [&]<class E>(Mirror<E>& mirror) {
      withAttribute<E>(changed.attribute, [&]<class A>(A) {
        if constexpr (A::kind == Kyn::AttrKind::plain) {
          operate<E, A>(mirror, side);
          expected = canon(Kyn::EntityOps::read<A>(*mirror.copy[owner]));
        }
      });
    });
    std::uint64_t waited = 0;
    while (!arrived(changed, 1 - owner, expected)) {
      if (++waited > limit) {
        throw Failed{"a change of " +
                     std::string(entityNames[static_cast<std::size_t>(changed.entity)]) +
                     " waited more than " + std::to_string(limit) + " exchange steps behind " +
                     entityNames[static_cast<std::size_t>(busy.entity)]};
      }
      ++loadStep_;
      loadExchange(busy, owner);
    }
    report_.mostQuietWait = std::max(report_.mostQuietWait, waited);
    trace([&] { return "the quiet change arrived after " + std::to_string(waited) + " steps"; });
    loadStep_ = 0;
  }

  int ownerOf(int entity) {
    int owner = 0;
    withMirror(entity, [&](auto const& mirror) { owner = mirror.owner; });
    return owner;
  }

  // Whether the copy at an end holds the value of a plain attribute.
  bool arrived(Slot const slot, std::size_t side, std::string const& expected) {
    bool holds = false;
    withMirror(slot.entity, [&]<class E>(Mirror<E>& mirror) {
      withAttribute<E>(slot.attribute, [&]<class A>(A) {
        if constexpr (A::kind == Kyn::AttrKind::plain) {
          holds = canon(Kyn::EntityOps::read<A>(*mirror.copy[side])) == expected;
        }
      });
    });
    return holds;
  }

  // One step of a load phase: the busy writer's strings, then what the link carries from
  // the busy end, and everything from the other end.
  void loadExchange(Slot const busy, std::size_t owner) {
    withMirror(busy.entity, [&]<class E>(Mirror<E>& mirror) {
      withAttribute<E>(busy.attribute, [&]<class A>(A) {
        if constexpr (keyedAttribute<A> && std::is_same_v<typename A::Value, Kyn::String8>) {
          flood<E, A>(mirror);
        }
      });
    });
    for (std::size_t side : {owner, 1 - owner}) {
      Kyn::Peer& from = *peers_[side];
      std::span<std::byte const> const bytes = from.pending();
      if (!twoWay_ && side == 1 && !bytes.empty()) {
        throw Failed{"the listening end has " + std::to_string(bytes.size()) + " bytes to send"};
      }
      std::size_t const leaving =
          side == owner ? std::min(bytes.size(), loadLinkBytes) : bytes.size();
      auto& wire = wire_[side];
      wire.insert(wire.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(leaving));
      from.sent(leaving);
      checkWatchers();
      deliver(side, wire.size());
    }
  }

  // The busy writer: string members of the map, mostly in one piece each, now and then one
  // in pieces, at least loadBytesPerStep in all.
  template <class E, class A>
  void flood(Mirror<E>& mirror) {
    E& entity = *mirror.copy[static_cast<std::size_t>(mirror.owner)];
    std::size_t pushed = 0;
    while (pushed < loadBytesPerStep) {
      typename A::Key const key = this->key(Tag<typename A::Key>());
      std::size_t const length = chance(20) ? 33017 + below(20000) : 8000 + below(4000);
      Kyn::String8 const set = text(length);
      registry_.noteSet(mirror.index, A::id, canon(key), canon(set));
      Kyn::EntityOps::set<A>(entity, key, set);
      ++report_.changes;
      pushed += length;
    }
    checkWatchers();
  }

  // An oversized phase, on the hardware status, under a key that no other change uses.
  void oversizedPhase() {
    withMirror(1, [&]<class E>(Mirror<E>& mirror) {
      if constexpr (std::is_same_v<E, Vorn::Hardware::Status>) {
        oversizedPhase(mirror);
      }
    });
  }

  void oversizedPhase(Mirror<Vorn::Hardware::Status>& mirror) {
    using Status = Vorn::Hardware::Status;
    ++report_.oversizedPhases;
    auto const owner = static_cast<std::size_t>(mirror.owner);
    Status& source = *mirror.copy[owner];
    Kyn::String8 const huge(
        std::string(Kyn::NboAttrLog::Wire::maxFrameLength + 1 + below(4096), 'o'));
    bool const asWarning = chance(50);
    Kyn::AttributeId const id = idOf<Status>(asWarning ? "warning" : "vcnMacToSwNameMap");
    Kyn::String8 const warningKey("oversized");
    std::uint8_t const nameKey = 77;
    std::string const key = asWarning ? canon(warningKey) : canon(nameKey);
    trace([&] { return std::string("an oversized ") + (asWarning ? "warning" : "name"); });
    if (asWarning) {
      Vorn::Warning const set(warningKey, Kyn::String8("summary"), huge);
      registry_.noteSet(mirror.index, id, key, canon(set));
      source.warningIs(set);
    } else {
      registry_.noteSet(mirror.index, id, key, canon(huge));
      source.vcnMacToSwNameMapIs(nameKey, huge);
    }
    // Attributes after the collections.
    for (std::uint64_t n = 1 + below(3); n > 0; --n) {
      std::uint64_t const at = below(attributeCount<Status>());
      withAttribute<Status>(static_cast<int>(at), [&]<class A>(A) {
        if constexpr (A::kind == Kyn::AttrKind::plain) {
          operate<Status, A>(mirror, mirror.owner);
        }
      });
    }
    auto const skipped = [&](Kyn::AttributeId attribute, std::string const& member) {
      return attribute == id && member == key;
    };
    for (char const* const when : {"as it is set", "in the whole sync of a new link"}) {
      std::uint64_t const errors = settleCountingErrors();
      if (errors != 1) {
        throw Failed{"the oversized member raised " + std::to_string(errors) + " errors " + when};
      }
      std::string const differ = differences(*mirror.copy[0], *mirror.copy[1], skipped);
      if (!differ.empty()) {
        throw Failed{std::string("beside the oversized member ") + when +
                     ", the ends differ: " + differ + " (A / B)"};
      }
      unlink();
      connect();
    }
    if (asWarning) {
      source.warningDel(warningKey);
    } else {
      source.vcnMacToSwNameMapDel(nameKey);
    }
  }

  // Moves everything both ways until the log falls quiet, counting the range errors that
  // the Peers raise meanwhile. A Peer raises a writer's error at its next call, whichever it
  // is; pending() raises before it flushes, so it is asked again after an error, and the
  // log is quiet after two steps that moved nothing and raised nothing.
  std::uint64_t settleCountingErrors() {
    std::uint64_t errors = 0;
    int quietSteps = 0;
    auto const attempt = [&](auto const& call) {
      try {
        call();
      } catch (Kyn::RangeException const& error) {
        ++errors;
        trace([&] { return std::string("raised: ") + error.what(); });
      }
    };
    for (settleStep_ = 1; settleStep_ <= settleStepLimit; ++settleStep_) {
      std::uint64_t const before = errors;
      bool moved = false;
      for (std::size_t const side : {std::size_t{0}, std::size_t{1}}) {
        std::vector<std::byte> bytes;
        attempt([&] {
          std::span<std::byte const> const pending = peers_[side]->pending();
          bytes.assign(pending.begin(), pending.end());
        });
        if (!twoWay_ && side == 1 && !bytes.empty()) {
          throw Failed{"the listening end has " + std::to_string(bytes.size()) + " bytes to send"};
        }
        if (!bytes.empty()) {
          moved = true;
          attempt([&] { peers_[side]->sent(bytes.size()); });
          attempt([&] { peers_[1 - side]->received(bytes); });
          report_.bytesMoved += bytes.size();
          trace([&] {
            return std::string(sideNames[side]) + " -> " + sideNames[1 - side] + ": " +
                   std::to_string(bytes.size());
          });
          checkWatchers();
        }
      }
      discover();
      quietSteps = !moved && errors == before ? quietSteps + 1 : 0;
      if (quietSteps == 2) {
        settleStep_ = 0;
        return errors;
      }
    }
    throw Failed{"the log did not fall quiet within " + std::to_string(settleStepLimit) +
                 " exchange steps"};
  }

  // One random change at one end, of a copy that the end has. Before a link, or at a
  // listening end while no link is up, anything goes; otherwise children are set and
  // removed at the publishing end only.
  void change(int side, bool beforeLink) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::uint64_t const r = below(100);
      auto const& slots = longStrings_ != 0 && chance(longStrings_) ? stringSlots_
                          : r < 40                                  ? plainSlots_
                          : r < 85                                  ? keyedSlots_
                                                                    : childSlots_;
      Slot const slot = slots[below(slots.size())];
      bool done = false;
      withMirror(slot.entity, [&]<class E>(Mirror<E>& mirror) {
        if (!mirror.copy[static_cast<std::size_t>(side)]) {
          return;
        }
        withAttribute<E>(slot.attribute, [&]<class A>(A) {
          if constexpr (replicatedAttribute<A>) {
            if (A::kind != Kyn::AttrKind::child || side == mirror.owner || beforeLink) {
              operate<E, A>(mirror, side);
              done = true;
            }
          }
        });
      });
      if (done) {
        return;
      }
    }
  }

  template <class E, class A>
  void operate(Mirror<E>& mirror, int side) {
    E& entity = *mirror.copy[static_cast<std::size_t>(side)];
    auto const where = [&] {
      return std::string(sideNames[static_cast<std::size_t>(side)]) + " " + mirror.name + "." +
             std::string(A::text);
    };
    ++report_.changes;
    if constexpr (A::kind == Kyn::AttrKind::plain) {
      typename A::Value const set = value(Tag<typename A::Value>());
      std::string const form = canon(set);
      trace([&] { return where() + " = " + abbreviated(form); });
      registry_.noteSet(mirror.index, A::id, {}, form);
      Kyn::EntityOps::change<A>(entity, set);
    } else if constexpr (keyedAttribute<A>) {
      std::uint64_t const r = below(100);
      typename A::Key const key = this->key(Tag<typename A::Key>());
      if (r < 65) {
        typename A::Value const set = memberValue<A>(key);
        std::string const form = canon(set);
        trace([&] { return where() + "[" + abbreviated(canon(key)) + "] = " + abbreviated(form); });
        registry_.noteSet(mirror.index, A::id, canon(key), form);
        Kyn::EntityOps::set<A>(entity, key, set);
      } else if (r < 94) {
        trace([&] { return where() + "[" + abbreviated(canon(key)) + "] removed"; });
        Kyn::EntityOps::del<A>(entity, key);
      } else {
        trace([&] { return where() + ": all removed"; });
        Kyn::EntityOps::delAll<A>(entity);
      }
    } else if constexpr (A::kind == Kyn::AttrKind::child) {
      if (chance(70)) {
        static constexpr char const* names[] = {"acl-1", "acl-2", "acl-3"};
        Kyn::Name const name(pick(names));
        trace([&] { return where() + " = child " + std::string(name.view()); });
        registry_.noteSet(mirror.index, A::id, {}, canon(name));
        Kyn::EntityOps::childIs<A>(entity, name);
      } else {
        trace([&] { return where() + ": child removed"; });
        Kyn::EntityOps::childDel<A>(entity);
      }
    }
    checkWatchers();
  }

  // The link.

  void connect() {
    for (std::size_t side = 0; side < 2; ++side) {
      std::uint32_t const bytes = pick(peerBufferSizes);
      trace([&] {
        return "end " + std::string(sideNames[side]) + " has a new Peer of " +
               std::to_string(bytes) + " bytes";
      });
      peers_[side] = std::make_unique<Kyn::Peer>(Kyn::String8(sideNames[1 - side]), bytes);
    }
    std::vector<int> order = {0, 1, 2, 3, 4};
    shuffle(order);
    publishOrder_ = order;
    restarted_ = false;
    for (int const index : order) {
      withMirror(index, [&]<class E>(Mirror<E>& mirror) {
        auto const owner = static_cast<std::size_t>(mirror.owner);
        peers_[owner]->publish(mirror.copy[owner]);
        if (auto const& copy = mirror.copy[1 - owner]) {
          peers_[1 - owner]->adopt(copy);
        }
      });
    }
    checkWatchers();
  }

  // Both Peers end, and what was on the way is lost.
  void unlink() {
    std::size_t const first = below(2);
    peers_[first].reset();
    peers_[1 - first].reset();
    wire_[0].clear();
    wire_[1].clear();
    checkWatchers();
  }

  void dropLink() {
    ++report_.linkDrops;
    trace([&] {
      return "the link drops with " + std::to_string(wire_[0].size()) + " and " +
             std::to_string(wire_[1].size()) + " bytes on the way";
    });
    unlink();
    for (std::uint64_t n = below(4); n > 0; --n) {
      // A listening end that changes its copy while no link is up is only stale again.
      change(static_cast<int>(below(2)), !twoWay_);
    }
    connect();
  }

  // One exchange step in each direction: random amounts leave each end and random amounts
  // of what is on the way arrive, cut at random places; or, to settle, everything.
  void exchange(bool everything) {
    std::size_t const first = below(2);
    for (std::size_t side : {first, 1 - first}) {
      Kyn::Peer& from = *peers_[side];
      std::span<std::byte const> const bytes = from.pending();
      if (!twoWay_ && side == 1 && !bytes.empty()) {
        throw Failed{"the listening end has " + std::to_string(bytes.size()) + " bytes to send"};
      }
      std::size_t const leaving = everything ? bytes.size() : amount(bytes.size());
      auto& wire = wire_[side];
      wire.insert(wire.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(leaving));
      from.sent(leaving);
      checkWatchers();
      std::size_t const arriving = everything ? wire.size() : amount(wire.size());
      deliver(side, arriving);
    }
    discover();
  }

  std::size_t amount(std::size_t available) {
    if (available == 0) {
      return 0;
    }
    std::uint64_t const r = below(10);
    return r < 2 ? 0 : r < 6 ? available : 1 + below(available);
  }

  void deliver(std::size_t side, std::size_t count) {
    if (count == 0) {
      return;
    }
    auto& wire = wire_[side];
    std::uint64_t pieces = count <= 64 && chance(10) ? count : 1 + below(3);
    std::string cuts;
    std::size_t done = 0;
    while (done < count) {
      std::size_t const cut = pieces <= 1 ? count - done : 1 + below(count - done);
      --pieces;
      if (tracing_) {
        cuts += " " + std::to_string(cut);
      }
      if (!receivedOrEnded(1 - side, std::span<std::byte const>(wire.data() + done, cut))) {
        return;
      }
      done += cut;
      checkWatchers();
    }
    report_.bytesMoved += count;
    trace([&] { return std::string(sideNames[side]) + " -> " + sideNames[1 - side] + ":" + cuts; });
    wire.erase(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(count));
  }

  // Restarts. The publishing end of a one-way run starts anew with a new Peer, which
  // publishes the same entities, often in the same order, while the listening end keeps its
  // own Peer. The first link stops between two messages (a kept Peer cannot tell the rest of
  // a message from the start of the next link's bytes), often in the middle of a string
  // that the listening end holds in part, or of a resend. The kept Peer must then either
  // take the new stream and follow it, or end at the first message that contradicts the old
  // stream, never holding a value that nobody set.

  void maybeRestart() {
    if (restartEvery_ == 0 || peers_[1]->demuxer().in()->bytesHeld() != 0) {
      return;
    }
    bool const midString = holdsPartialString(*peers_[1]);
    if (!(midString ? chance(25) : below(restartEvery_) == 0)) {
      return;
    }
    bool const midResend = owesMessages(*peers_[0]);
    ++report_.restarts;
    report_.restartsMidString += midString ? 1 : 0;
    report_.restartsMidResend += midResend ? 1 : 0;
    std::size_t const arriving = wholeMessagesOnTheWay(wire_[0]);
    trace([&] {
      return std::string("end A starts anew, end B keeps its Peer") +
             (midString ? ", holding a string in part" : "") +
             (midResend ? ", end A owing messages" : "") + "; of " +
             std::to_string(wire_[0].size()) + " bytes on the way " + std::to_string(arriving) +
             " arrive";
    });
    if (arriving != 0 &&
        !receivedOrEnded(1, std::span<std::byte const>(wire_[0].data(), arriving))) {
      return;
    }
    peers_[0].reset();
    wire_[0].clear();
    checkWatchers();
    for (std::uint64_t n = below(3); n > 0; --n) {
      change(0, false);
    }
    if (chance(40)) {
      shuffle(publishOrder_);
    }
    peers_[0] = std::make_unique<Kyn::Peer>(Kyn::String8(sideNames[1]), pick(peerBufferSizes));
    for (int const index : publishOrder_) {
      withMirror(index, [&]<class E>(Mirror<E>& mirror) { peers_[0]->publish(mirror.copy[0]); });
    }
    restarted_ = true;
    checkWatchers();
  }

  // The bytes of a random number of the whole messages at the start of the wire.
  std::size_t wholeMessagesOnTheWay(std::vector<std::byte> const& wire) {
    namespace Wire = Kyn::NboAttrLog::Wire;
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    while (wire.size() - at >= Wire::lengthBytes) {
      std::size_t const end = at + Wire::lengthBytes + Wire::load32(wire.data() + at);
      if (end > wire.size()) {
        break;
      }
      ends.push_back(end);
      at = end;
    }
    std::uint64_t const count = below(ends.size() + 1);
    return count == 0 ? 0 : ends[count - 1];
  }

  static bool owesMessages(Kyn::Peer const& peer) {
    for (Kyn::Ptr<Kyn::StreamAdapter> const& adapter : peer.demuxer().reactors()) {
      if (adapter->flowOut()) {
        return true;
      }
    }
    return false;
  }

  static bool holdsPartialString(Kyn::Peer const& peer) {
    for (Kyn::Ptr<Kyn::StreamAdapter> const& adapter : peer.demuxer().reactors()) {
      Kyn::Ptr<Kyn::NboAttrLog::FlowIn> const flowIn = peer.demuxer().flowIn(adapter->entityId());
      if (flowIn && flowIn->iter() != nullptr) {
        return true;
      }
    }
    return false;
  }

  // Hands bytes to an end; false when they ended the listening end's Peer after a restart,
  // which then is made anew with the publishing end's. Any other error passes on.
  bool receivedOrEnded(std::size_t side, std::span<std::byte const> bytes) {
    Kyn::Peer& to = *peers_[side];
    try {
      to.received(bytes);
      return true;
    } catch (std::exception const& error) {
      if (!restarted_ || side != 1 || !to.demuxer().in()->broken()) {
        throw;
      }
      ++report_.receiverEnds;
      trace([&] { return std::string("end B's kept Peer ends: ") + error.what(); });
    }
    checkWatchers();
    forEachMirror([&]<class E>(Mirror<E>& mirror) {
      if (mirror.copy[1]) {
        std::string const unset = registry_.unsetValue(mirror.index, *mirror.copy[1], mirror.name);
        if (!unset.empty()) {
          throw Failed{"end B's ended Peer left a value nobody set: " + unset};
        }
      }
    });
    dropLink();
    return false;
  }

  // Everything leaves and arrives until neither end has anything to send.
  void settle() {
    for (settleStep_ = 1; settleStep_ <= settleStepLimit; ++settleStep_) {
      exchange(true);
      if (peers_[0]->pending().empty() && peers_[1]->pending().empty()) {
        report_.mostSettleSteps = std::max<std::uint64_t>(report_.mostSettleSteps, settleStep_);
        trace([&] { return "quiet after " + std::to_string(settleStep_) + " steps"; });
        settleStep_ = 0;
        return;
      }
    }
    throw Failed{"the log did not fall quiet within " + std::to_string(settleStepLimit) +
                 " exchange steps"};
  }

  // The copies that the log made, once they appear.
  void discover() {
    forEachMirror([&]<class E>(Mirror<E>& mirror) {
      auto const side = static_cast<std::size_t>(1 - mirror.owner);
      if (mirror.copy[side]) {
        return;
      }
      Kyn::Ptr<Kyn::Entity> const made = peers_[side]->entity(Kyn::Name(mirror.name));
      if (!made) {
        return;
      }
      auto* const typed = dynamic_cast<E*>(made.ptr());
      if (typed == nullptr) {
        throw Failed{"end " + std::string(sideNames[side]) + " made " + mirror.name +
                     " of another type"};
      }
      trace([&] {
        return "end " + std::string(sideNames[side]) + " has made its copy of " + mirror.name;
      });
      mirror.copy[side] = Kyn::Ptr<E>(typed);
      std::string const unset = registry_.unsetValue(mirror.index, *typed, mirror.name);
      if (!unset.empty()) {
        throw Failed{"end " + std::string(sideNames[side]) + " holds a value nobody set: " + unset};
      }
      watch(mirror, static_cast<int>(side));
    });
  }

  template <class E>
  void watch(Mirror<E>& mirror, int side) {
    auto const at = static_cast<std::size_t>(side);
    if (!mirror.copy[at] || mirror.watcher[at]) {
      return;
    }
    auto watcher = Kyn::make<Watcher<E>>(
        &registry_, mirror.index, std::string(sideNames[at]) + " " + mirror.name, &watchFailure_);
    watcher->isRegisteredNotifieeIs(true);
    watcher->notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(mirror.copy[at]));
    watcher->isWeakReferenceIs(true);
    mirror.watcher[at] = std::move(watcher);
  }

  void checkWatchers() {
    if (!watchFailure_.empty()) {
      throw Failed{watchFailure_};
    }
  }

  void tearDown() {
    peers_[0].reset();
    peers_[1].reset();
    forEachMirror([](auto& mirror) {
      mirror.watcher = {};
      mirror.copy = {};
    });
  }

  // Keeps the line that `line` makes, when tracing.
  template <class Line>
  void trace(Line const& line) {
    if (tracing_) {
      report_.trace.push_back(position() + " " + line());
    }
  }
  std::string position() const {
    return "round " + std::to_string(round_) + ", step " + std::to_string(step_) +
           (loadStep_ != 0 ? ", load step " + std::to_string(loadStep_) : "") +
           (settleStep_ != 0 ? ", settling step " + std::to_string(settleStep_) : "");
  }

  void fail(std::string const& what) {
    report_.passed = false;
    report_.failure = position() + ": " + what;
  }

  Rng rng_;
  bool tracing_;
  SimulationReport report_;
  Registry registry_;
  std::string watchFailure_;
  Mirrors mirrors_;
  std::vector<Slot> plainSlots_;
  std::vector<Slot> keyedSlots_;
  std::vector<Slot> childSlots_;
  std::vector<Slot> stringSlots_;  // the maps of strings
  std::array<std::unique_ptr<Kyn::Peer>, 2> peers_;
  std::array<std::vector<std::byte>, 2> wire_;
  bool twoWay_ = false;
  std::uint64_t longStrings_ = 0;
  std::uint64_t dropEvery_ = 0;
  std::uint64_t restartEvery_ = 0;
  std::vector<int> publishOrder_;
  bool restarted_ = false;  // since the last link that both ends made anew
  std::uint64_t keySpread_ = 6;
  std::uint64_t round_ = 0;
  std::uint64_t step_ = 0;
  std::uint32_t settleStep_ = 0;
  std::uint64_t loadStep_ = 0;
};

}  // namespace detail

inline SimulationReport simulate(std::uint64_t seed, SimulationOptions const& options) {
  return detail::Simulation(seed, options).run();
}

}  // namespace Replication
