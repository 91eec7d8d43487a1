// The entity wrappers' attributeOp with any id, code, key and value. The input is a script of
// operations on one entity of each type, filled with values or not (bit 0 of the first
// byte); each operation is five choices:
//
//   entity     the low bits pick one of the five; 0x08 a read-only wrapper; 0x70 all set a
//              wrapper of the type without an entity
//   attribute  below 0xf0 one of the type's own attributes, else any id from four bytes
//   code       one of the codes that mean something, else (0xf0 and above) any code from
//              four bytes; 0xe0 to 0xef walk the attribute instead
//   key        null, text read through the attribute's key type, text read through any type,
//              the default of any type, a wrapper of one of the entities, or a list of values
//   value      the same, with the attribute's value type in place of the key type
//
// An operation gives its result or one of the library's errors; an operation that raises
// leaves every entity's change counter as it was. Anything else that escapes is a finding.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "Fuzzing.h"

namespace {

using Kyn::GenericIf;
using Kyn::KynAttr;
using Kyn::KynType;
using Kyn::Ptr;

[[noreturn]] void finding(char const* what, int operation) {
  std::fprintf(stderr, "finding in operation %d: %s\n", operation, what);
  std::abort();
}

// The attributes of each type, found once.
std::vector<KynAttr const*> const& attributesOf(KynType const& type) {
  static std::map<KynType const*, std::vector<KynAttr const*>> found;
  auto [at, made] = found.try_emplace(&type);
  if (made) {
    at->second = VornFuzz::attributesOf(type);
  }
  return at->second;
}

class Script {
 public:
  static constexpr std::size_t entityCount = 5;

  Script(VornFuzz::Bytes& bytes, VornFuzz::Entities const& entities)
      : bytes_(bytes), entities_(entities.all()) {
    if (entities_.size() != entityCount) {
      std::abort();
    }
  }

  // One operation; false once the bytes are used up.
  bool step(int operation) {
    if (bytes_.empty()) {
      return false;
    }
    std::uint8_t const which = bytes_.byte();
    Ptr<Kyn::Entity> const& entity = entities_[which % entities_.size()];
    KynType const& type = *entity->fwkType();
    bool const readOnly = (which & 0x08) != 0;
    Ptr<GenericIf> const wrapper =
        (which & 0x70) == 0x70
            ? type.genericIf(entities_[(which + 1) % entities_.size()].ptr(), readOnly)
            : wrapperOf(which % entities_.size(), readOnly);

    std::vector<KynAttr const*> const& attributes = attributesOf(type);
    std::uint8_t const pick = bytes_.byte();
    KynAttr const* attribute = nullptr;
    Kyn::AttributeId id = 0;
    if (pick < 0xf0 && !attributes.empty()) {
      attribute = attributes[pick % attributes.size()];
      id = attribute->id();
    } else {
      id = static_cast<Kyn::AttributeId>(bytes_.word());
    }
    std::uint8_t const code = bytes_.byte();
    Ptr<GenericIf> const key = argument(attribute != nullptr ? attribute->keyType() : nullptr);
    Ptr<GenericIf> const value = argument(attribute != nullptr ? attribute->type() : nullptr);

    std::array<std::uint32_t, entityCount> const before = changeCounters();
    try {
      if (code >= 0xe0 && code < 0xf0) {
        walk(*wrapper, id, key);
      } else {
        GenericIf::AttributeOp::OpId const op =
            code >= 0xf0 ? static_cast<GenericIf::AttributeOp::OpId>(bytes_.word())
                         : VornFuzz::opCodes[code % VornFuzz::opCodes.size()];
        Ptr<GenericIf> const result = wrapper->attributeOp({id, op}, key, value);
        if (result) {
          static_cast<void>(result->strRep());
        }
      }
    } catch (Kyn::Exception const&) {
      if (changeCounters() != before) {
        finding("a refused operation changed an entity", operation);
      }
    }
    return true;
  }

 private:
  // A key or a value of one of the kinds the header lists; `own` is the attribute's type.
  Ptr<GenericIf> argument(KynType const* own) {
    std::vector<KynType const*> const& types = VornFuzz::typesWithText();
    std::uint8_t const kind = bytes_.byte();
    switch (kind % 6) {
      case 0:
        return nullptr;
      case 1:
        return own != nullptr ? fromText(*own, (kind & 0x80) != 0) : nullptr;
      case 2:
        return fromText(*types[bytes_.byte() % types.size()], (kind & 0x80) != 0);
      case 3:
        try {
          return types[bytes_.byte() % types.size()]->genericIf(static_cast<void const*>(nullptr),
                                                                (kind & 0x80) != 0);
        } catch (Kyn::Exception const&) {
          return nullptr;
        }
      case 4: {
        Ptr<Kyn::Entity> const& entity = entities_[bytes_.byte() % entities_.size()];
        return entity->fwkType()->genericIf(entity.ptr(), (kind & 0x80) != 0);
      }
      default: {
        // Names and other values, as the list constructors take them.
        GenericIf::List list;
        for (int count = bytes_.byte() % 4; count > 0; --count) {
          std::uint8_t const member = bytes_.byte();
          list.enq(member % 2 == 0 ? fromText(*Kyn::Name::_fwkType(), false)
                                   : fromText(*types[member / 2 % types.size()], false));
        }
        return Kyn::make<GenericIf::List_>(std::move(list));
      }
    }
  }

  Ptr<GenericIf> fromText(KynType const& type, bool readOnly) {
    Kyn::String8 const text(bytes_.text());
    try {
      return type.genericIf(text, readOnly);
    } catch (Kyn::Exception const&) {
      return nullptr;
    }
  }

  // A walk over the attribute's members from the first or from the key, reading each.
  static void walk(GenericIf& wrapper, Kyn::AttributeId id, Ptr<GenericIf const> const& key) {
    GenericIf::AttributeIteratorConst at =
        key ? wrapper.attributeIteratorKeyConst(id, key) : wrapper.attributeIteratorConst(id);
    GenericIf::AttributeIteratorConst const copy = at;
    for (int step = 0; at && step < 64; ++step, ++at) {
      static_cast<void>(at.key());
      static_cast<void>(at.value());
    }
    static_cast<void>(static_cast<bool>(copy));
  }

  // The wrappers of an entity, made once per input.
  Ptr<GenericIf> const& wrapperOf(std::size_t entity, bool readOnly) {
    Ptr<GenericIf>& wrapper = wrappers_[entity][readOnly ? 1 : 0];
    if (!wrapper) {
      wrapper = entities_[entity]->fwkType()->genericIf(entities_[entity].ptr(), readOnly);
    }
    return wrapper;
  }

  std::array<std::uint32_t, entityCount> changeCounters() const {
    std::array<std::uint32_t, entityCount> counters{};
    for (std::size_t at = 0; at < entityCount; ++at) {
      counters[at] = entities_[at]->changeCounter();
    }
    return counters;
  }

  VornFuzz::Bytes& bytes_;
  std::vector<Ptr<Kyn::Entity>> entities_;
  std::array<std::array<Ptr<GenericIf>, 2>, entityCount> wrappers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  VornFuzz::Bytes bytes(data, size);
  VornFuzz::Entities const entities;
  if ((bytes.byte() & 1) != 0) {
    entities.fill();
  }
  Script script(bytes, entities);
  for (int operation = 0; operation < 256 && script.step(operation); ++operation) {
  }
  return 0;
}
