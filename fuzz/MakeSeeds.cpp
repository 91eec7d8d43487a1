// Writes the seed corpus of the fuzz targets from real texts and real log bytes:
//
//   fuzz_seeds DIR     writes DIR/fuzz_text, DIR/fuzz_peer and DIR/fuzz_attribute_op
//
// The committed corpus in fuzz/corpus was made with it; make it anew when the text or the
// byte form of the log changes. Each seed is the choices that its target reads first
// (Fuzzing.h and the targets' headers say which), then the text or the bytes.
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/types/TextForm.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Fuzzing.h"

namespace {

using Kyn::Peer;
using Kyn::Ptr;
using Seed = std::vector<std::uint8_t>;

void append(Seed& seed, std::string_view bytes) {
  seed.insert(seed.end(), bytes.begin(), bytes.end());
}
void append(Seed& seed, std::span<std::byte const> bytes) {
  for (std::byte const byte : bytes) {
    seed.push_back(std::to_integer<std::uint8_t>(byte));
  }
}
// A text as Bytes::text reads it: a length byte, then the bytes.
void appendText(Seed& seed, std::string_view text) {
  text = text.substr(0, 255);
  seed.push_back(static_cast<std::uint8_t>(text.size()));
  append(seed, text);
}

void write(std::filesystem::path const& dir, std::string const& name, Seed const& seed) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<char const*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

std::size_t indexOf(Kyn::KynType const* type) {
  std::vector<Kyn::KynType const*> const& types = VornFuzz::typesWithText();
  for (std::size_t at = 0; at < types.size(); ++at) {
    if (types[at] == type) {
      return at;
    }
  }
  std::fprintf(stderr, "a type without a text form\n");
  std::exit(1);
}

// The text of the type's default value; empty for one that has none.
std::string defaultText(Kyn::KynType const& type) {
  try {
    Ptr<Kyn::GenericIf> const value = type.genericIf(static_cast<void const*>(nullptr), false);
    return value ? std::string(value->strRep().view()) : std::string();
  } catch (Kyn::Exception const&) {
    return {};
  }
}

// The text of every value type of the model with values of the filled entities, and of a
// reference to each entity; the entities are made first, as the target makes its own.
void textSeeds(std::filesystem::path const& dir, VornFuzz::Entities const& entities) {
  std::set<Kyn::KynType const*> seen;
  int number = 0;
  auto const seed = [&](Kyn::KynType const* type, std::string_view text) {
    Seed made{static_cast<std::uint8_t>(indexOf(type)), 0};
    append(made, text);
    write(dir, "text-" + std::to_string(number++), made);
  };
  for (Ptr<Kyn::Entity> const& entity : entities.all()) {
    Kyn::KynType const* const type = entity->fwkType();
    seed(type, Kyn::valueToStrepOfRawPtr(entity.ptr()).view());
    // A value or child of each type that an attribute holds, as the filled entity holds it.
    for (Kyn::KynAttr const* attribute : VornFuzz::attributesOf(*type)) {
      if (!seen.insert(attribute->type()).second) {
        continue;
      }
      Ptr<Kyn::GenericIf> const wrapper = type->genericIf(entity.ptr(), true);
      try {
        Ptr<Kyn::GenericIf> const value =
            wrapper->attributeOp({attribute->id(), Kyn::GenericIf::Op::read}, nullptr, nullptr);
        if (value && value->type() != nullptr) {
          seed(value->type(), value->strRep().view());
        }
      } catch (Kyn::Exception const&) {
        // Keyed attributes want a key; their members' types come in through the records.
      }
    }
  }
  Vorn::PortConfig port(Kyn::String8("Ethernet12/34"));
  port.highThresholdIs(Vorn::QueueLength(5000));
  port.disabledIs(true);
  seed(Vorn::PortConfig::_fwkType(), Vorn::valueToStrep(port).view());
  seed(Vorn::Warning::_fwkType(),
       Vorn::valueToStrep(
           Vorn::Warning(Kyn::String8("W'1"), Kyn::String8("\x01\xff"), Kyn::String8("a\nb")))
           .view());
  seed(Kyn::Builtin<double>::_fwkType(), "float('-inf')");
  seed(Kyn::Entity::_fwkType(), "None");
}

// A host that moves the bytes of two Peers, each cut whole, until the log falls quiet.
void settle(Peer& a, Peer& b, Seed* fromA, Seed* fromB) {
  for (bool moved = true; moved;) {
    moved = false;
    for (auto [from, to, record] : {std::tuple(&a, &b, fromA), std::tuple(&b, &a, fromB)}) {
      std::span<std::byte const> const bytes = from->pending();
      if (bytes.empty()) {
        continue;
      }
      std::vector<std::byte> const copy(bytes.begin(), bytes.end());
      from->sent(copy.size());
      if (record != nullptr) {
        append(*record, copy);
      }
      to->received(copy);
      moved = true;
    }
  }
}

// The choices of a seed followed by log bytes.
Seed joined(Seed seed, std::initializer_list<Seed const*> logs) {
  for (Seed const* log : logs) {
    seed.insert(seed.end(), log->begin(), log->end());
  }
  return seed;
}

void peerSeeds(std::filesystem::path const& dir) {
  // What a publishing end writes: the five entities whole, strings in pieces under a small
  // message size, then changes, removals and replacements.
  {
    VornFuzz::Entities const source;
    source.fill();
    Peer a("b");
    Peer b("a");
    a.out()->sizeLimitIs(256);
    Seed whole;
    for (Ptr<Kyn::Entity> const& entity : source.all()) {
      a.publish(entity);
    }
    settle(a, b, &whole, nullptr);
    Seed changes;
    source.change();
    settle(a, b, &changes, nullptr);

    write(dir, "published", joined({0x00, 0}, {&whole}));
    write(dir, "published-changed-adopted-in-cuts",
          joined({0x02, 3, 1, 7, 100}, {&whole, &changes}));
    write(dir, "published-with-own-changes", joined({0x22, 1, 200}, {&whole}));
    write(dir, "published-changed-framewise", joined({0x80, 0}, {&whole, &changes}));
  }
  // What the other end writes to the copies of the entities that the target publishes, in
  // the order in which it publishes them, so that the ids match.
  {
    VornFuzz::Entities const source;
    source.fill();
    Peer a("b");
    Peer b("a");
    for (Ptr<Kyn::Entity> const& entity : source.all()) {
      a.publish(entity);
    }
    settle(a, b, nullptr, nullptr);
    Seed writes;
    auto const config =
        Ptr<Vorn::Config>(dynamic_cast<Vorn::Config*>(b.entity(Kyn::Name("config")).ptr()));
    auto const streaming = Ptr<Vorn::StreamingStatus>(
        dynamic_cast<Vorn::StreamingStatus*>(b.entity(Kyn::Name("streaming")).ptr()));
    config->maxConnectionsIs(9);
    config->portConfigIs(Vorn::PortConfig(Kyn::String8("Ethernet5/1")));
    config->mirrorDestIntfIs(Kyn::String8("Port-Channel1"), false);
    config->serviceAclTypeVrfMapIs(Kyn::Name("other"));
    streaming->clientHostnamesIs(7, Kyn::String8("from-the-other-end"));
    settle(a, b, nullptr, &writes);

    write(dir, "writes-to-published", joined({0x01, 0}, {&writes}));
    write(dir, "writes-to-read-only-proxies", joined({0x09, 2, 30, 0}, {&writes}));
    write(dir, "writes-to-published-framewise", joined({0x81, 0}, {&writes}));
  }
}

// Scripts that run every attribute of every entity through its main codes, with keys and
// values that are the texts of real ones.
void attributeOpSeeds(std::filesystem::path const& dir, VornFuzz::Entities const& entities) {
  constexpr std::uint8_t read = 0;
  constexpr std::uint8_t count = 1;
  constexpr std::uint8_t contains = 3;
  constexpr std::uint8_t writing = 6;
  constexpr std::uint8_t del = 7;
  constexpr std::uint8_t none = 0;
  constexpr std::uint8_t ownText = 1;
  constexpr std::uint8_t list = 5;
  std::vector<Ptr<Kyn::Entity>> const all = entities.all();
  auto const script = [&](std::string const& name, std::uint8_t code, bool keys, bool values) {
    Seed seed{1};
    for (std::size_t at = 0; at < all.size(); ++at) {
      Kyn::KynType const& type = *all[at]->fwkType();
      std::vector<Kyn::KynAttr const*> const attributes = VornFuzz::attributesOf(type);
      for (std::size_t index = 0; index < attributes.size(); ++index) {
        Kyn::KynAttr const& attribute = *attributes[index];
        seed.push_back(static_cast<std::uint8_t>(at));
        seed.push_back(static_cast<std::uint8_t>(index));
        seed.push_back(code);
        // A keyed collection takes its key from the record that is written.
        bool const keyed =
            attribute.keyType() != nullptr && (code != writing || attribute.keyField().empty());
        if (keys && keyed) {
          seed.push_back(ownText);
          appendText(seed, defaultText(*attribute.keyType()));
        } else {
          seed.push_back(none);
        }
        bool const child = attribute.type() != nullptr && attribute.type()->isEntity();
        if (values && child) {
          // A child's name, as its list constructor takes it.
          seed.insert(seed.end(), {list, 1, 0});
          appendText(seed, "'child'");
        } else if (values && attribute.type() != nullptr) {
          seed.push_back(ownText);
          appendText(seed, defaultText(*attribute.type()));
        } else {
          seed.push_back(none);
        }
      }
    }
    write(dir, name, seed);
  };
  script("read-all", read, false, false);
  script("read-keys", read, true, false);
  script("write-all", writing, true, true);
  script("count-contains", count, false, false);
  script("contains", contains, true, false);
  script("delete-keys", del, true, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  std::filesystem::path const dir(argv[1]);
  VornFuzz::Entities const entities;
  entities.fill();
  textSeeds(dir / "fuzz_text", entities);
  peerSeeds(dir / "fuzz_peer");
  attributeOpSeeds(dir / "fuzz_attribute_op", entities);
  return 0;
}
