// References to entities in text: the text that names an entity, the entity it reads back
// as while it lives, null once it has ended or for a text that names none, the conversion
// error for an entity of another type, and every malformed text refused as a range error.
#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/types/TextForm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "GuardedText.h"

namespace {

using Kyn::Ptr;
using Kyn::String8;

// Reads the whole text as one reference and refuses anything left over, unlike sequenceToValue,
// which stops after the reference. The result holds a reference of its own for as long as the
// caller keeps it.
template <class X>
Ptr<X> reference(String8 const& text) {
  return Kyn::strepToValue<Ptr<X>>(text);
}

// Takes a raw pointer so that null can be passed too, which is written as "None".
std::string textOf(Kyn::PtrInterface const* object) {
  return std::string(Kyn::valueToStrepOfRawPtr(object).view());
}

// The message of the range error that reading the text raises, or "(read)".
template <class X>
std::string refusalOf(std::string_view text) {
  // Just the range error is turned into text; an exception of an unrelated type leaves the
  // function and fails the test.
  try {
    reference<X>(String8(text));
  } catch (Kyn::RangeException const& error) {
    return std::string(error.message().view());
  }
  // Equal to none of the expected messages, so a malformed text that is accepted shows as a
  // mismatch.
  return "(read)";
}

// An empty tag that carries a list of types, so the list can be passed as an argument without
// making an entity.
template <class... X>
struct Types {};
using EntityTypes = Types<Vorn::Config, Vorn::PlatformStatus, Vorn::StreamingStatus,
                          Vorn::Hardware::Platform, Vorn::Hardware::Status>;

// Calls the visitor once per type, in list order, through a fold over the comma operator. The
// argument is a null pointer from which the visitor deduces the type; it must not be dereferenced.
template <class... X, class Visit>
void forEachType(Types<X...>, Visit const& visit) {
  (visit(static_cast<X*>(nullptr)), ...);
}

TEST(EntityReferenceTest, TextNamesTheTypeAndTheSerialNumber) {
  auto const status = Kyn::make<Vorn::Hardware::Status>(Kyn::Name("hs"));
  EXPECT_EQ(textOf(status.ptr()),
            "Entity('Vorn::Hardware::Status', " + std::to_string(status->serial()) + ")");
  auto const config = Kyn::make<Vorn::Config>(Kyn::Name("c"));
  EXPECT_EQ(textOf(config.ptr()),
            "Entity('Vorn::Config', " + std::to_string(config->serial()) + ")");
  EXPECT_EQ(textOf(nullptr), "None");

  // Only an entity can be named.
  auto const reactor = Kyn::make<Kyn::PtrInterface::NotifieeConst>();
  // A notifiee can be held by the same pointer type but is no entity, so writing it is refused
  // instead of giving a text that nothing could read back.
  EXPECT_THROW(Kyn::valueToStrepOfRawPtr(reactor.ptr()), Kyn::RangeException);

  // Numbers are never given twice, also after an entity has ended.
  std::uint64_t const ended = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("p"))->serial();
  auto const later = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("p"));
  // Zero is never given to an entity, which leaves it free as a number that names nothing.
  EXPECT_GT(status->serial(), 0u);
  EXPECT_GT(config->serial(), status->serial());
  EXPECT_GT(ended, config->serial());
  // The entities were made in the order status, config, the ended one, later, so their numbers
  // must rise strictly in that order. Equality here would mean that the number of the ended entity
  // was given again.
  EXPECT_GT(later->serial(), ended);
}

TEST(EntityReferenceTest, LiveEntityReadsBackAsItselfHoldingOneReference) {
  forEachType(EntityTypes(), []<class X>(X*) {
    auto const entity = Kyn::make<X>(Kyn::Name("e"));
    // The baseline is taken while this test's own pointer is the holder, so one successful read
    // has to show as exactly one more.
    std::uint32_t const held = entity->references();
    String8 const text = Kyn::valueToStrepOfRawPtr(entity.ptr());
    {
      Ptr<X> const read = reference<X>(text);
      // Identity is checked, not equality of content: the text must lead to the same object and
      // not to a copy.
      EXPECT_EQ(read.ptr(), entity.ptr()) << text.view();
      EXPECT_EQ(entity->references(), held + 1);
    }
    EXPECT_EQ(entity->references(), held);

    // The sequence reader stops after the reference, blanks inside it are free.
    String8 const spaced(" Entity ( '" + std::string(Vorn::qualifiedNameOf<X>) + "' ,\n " +
                         std::to_string(entity->serial()) + " )  rest");
    // The reader moves this iterator forward, so afterwards it marks where reading stopped.
    String8::IteratorConst at(spaced, 0);
    String8::IteratorConst const end(spaced, static_cast<std::int32_t>(spaced.size()));
    // The null third argument just selects the result type. The returned pointer is a temporary
    // that ends with the statement, which is why the count is back at its baseline below.
    EXPECT_EQ(Kyn::sequenceToValue(at, end, static_cast<Ptr<X>*>(nullptr)).ptr(), entity.ptr())
        << spaced.view();
    // Both blanks before "rest" are still there, so the reader consumes nothing after the closing
    // parenthesis.
    EXPECT_EQ(String8(at), String8("  rest"));
    EXPECT_EQ(entity->references(), held);
  });
}

// The error quotes the reference that was read, and only that.
TEST(EntityReferenceTest, EntityOfAnotherTypeIsAConversionErrorThatKeepsNoReference) {
  forEachType(EntityTypes(), []<class X>(X*) {
    auto const entity = Kyn::make<X>(Kyn::Name("e"));
    std::uint32_t const held = entity->references();
    String8 const text = Kyn::valueToStrepOfRawPtr(entity.ptr());
    // The message puts the reference in single quotes and escapes the quotes inside it, so for a
    // serial number of 7 it holds 'Entity(\'Vorn::Config\', 7)'.
    std::string const quoted = "'Entity(\\'" + std::string(Vorn::qualifiedNameOf<X>) + "\\', " +
                               std::to_string(entity->serial()) + ")'";
    forEachType(EntityTypes(), [&]<class Y>(Y*) {
      // A type paired with itself would read without an error, so it is left out at compile time.
      // Five types give twenty ordered pairs.
      if constexpr (!std::is_same_v<X, Y>) {
        // Stays empty if nothing is thrown, which then differs from the expected name; a plain
        // string could not tell that from an error with an empty name.
        std::optional<std::string> typeName;
        std::string message;
        try {
          reference<Y>(text);
        } catch (Kyn::ConversionException const& error) {
          typeName = std::string(error.typeName().view());
          message = std::string(error.message().view());
        }
        EXPECT_EQ(typeName, std::string(Vorn::qualifiedNameOf<Y>)) << text.view();
        EXPECT_EQ(message,
                  "cannot convert " + quoted + " to " + std::string(Vorn::qualifiedNameOf<Y>));
        // The entity was found before its type was refused, so any reference taken on the way must
        // have been given back.
        EXPECT_EQ(entity->references(), held);
      }
    });
  });

  // Read from a longer text: what follows the reference is not quoted.
  auto const status = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("p"));
  String8 const text("Entity('Vorn::PlatformStatus', " + std::to_string(status->serial()) +
                     ") rest");
  String8::IteratorConst at(text, 0);
  String8::IteratorConst const end(text, static_cast<std::int32_t>(text.size()));
  try {
    Kyn::sequenceToValue(at, end, static_cast<Ptr<Vorn::Config>*>(nullptr));
    // Reached when no exception was thrown; without it the test would pass silently.
    ADD_FAILURE() << "read as a Vorn::Config";
  } catch (Kyn::ConversionException const& error) {
    EXPECT_EQ(std::string(error.message().view()),
              "cannot convert 'Entity(\\'Vorn::PlatformStatus\\', " +
                  std::to_string(status->serial()) + ")' to Vorn::Config");
  }
}

TEST(EntityReferenceTest, TextThatNamesNoLiveEntityReadsAsNull) {
  auto status = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("p"));
  std::string const live = std::to_string(status->serial());
  String8 const endedText = Kyn::valueToStrepOfRawPtr(status.ptr());
  auto const address = reinterpret_cast<std::uintptr_t>(status.ptr());
  // The largest 64-bit number is well formed and so reads as null. One more, 18446744073709551616,
  // no longer fits and is a range error in the malformed cases.
  std::vector<std::string> const texts = {
      "None",
      " \t None",
      "Entity('Vorn::PlatformStatus', 0)",
      "Entity('Vorn::PlatformStatus', 18446744073709551615)",
      // An address is no serial number.
      "Entity('Vorn::PlatformStatus', " + std::to_string(address) + ")",
      // A live entity under another name than its own.
      "Entity('Vorn::Config', " + live + ")",
      "Entity('PlatformStatus', " + live + ")",
      "Entity('Vorn::PlatformStatus\\x00', " + live + ")",
  };
  status = nullptr;
  // Where no entity is found there is nothing to convert, so the answer is null for each requested
  // type and not a conversion error.
  forEachType(EntityTypes(), [&]<class X>(X*) {
    EXPECT_EQ(reference<X>(endedText), nullptr) << endedText.view();
    for (std::string const& text : texts) {
      EXPECT_EQ(reference<X>(String8(text)), nullptr) << text;
    }
  });
}

TEST(EntityReferenceTest, MalformedReferenceIsARangeError) {
  auto const config = Kyn::make<Vorn::Config>(Kyn::Name("c"));
  std::string const text = textOf(config.ptr());
  struct Case {
    std::string text;
    std::string message;
  };
  // Columns count from zero: in "None x" the word fills 0 to 3, so the junk starts at 4. A quoted
  // rest is cut after 16 characters, so 'Vorn::Config, 1)' just fits while the long number ends in
  // dots. The "%s" must come back unchanged, which shows that the text is not used as a format
  // string.
  std::vector<Case> const cases = {
      {"", "expected 'Entity' but found the end of the text"},
      {"none", "expected 'Entity' but found 'none'"},
      {"Entity(Vorn::Config, 1)", "expected a string in quotes but found 'Vorn::Config, 1)'"},
      {"Entity('Vorn::Config')", "expected ',' but found ')'"},
      {"Entity('Vorn::Config', -1)", "expected an unsigned integer but found '-1)'"},
      {"Entity('Vorn::Config', 18446744073709551616)",
       "integer out of range: '1844674407370955'..."},
      {"Entity('Vorn::Config', 1", "expected ')' but found the end of the text"},
      {"None x", "junk at column 4 deserializing None x"},
      {text + "%s",
       "junk at column " + std::to_string(text.size()) + " deserializing " + text + "%s"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(refusalOf<Vorn::Config>(c.text), c.message) << c.text;
  }
}

// An entity that reads its own reference while it is being made and while it ends.
class SelfReader : public Kyn::Entity {
 public:
  // The base and the callback are initialised before the body runs, so the entity can already be
  // written as text and the callback can be called.
  explicit SelfReader(std::function<void(bool)> found)
      : Entity(Kyn::Name("self")), found_(std::move(found)) {
    found_(readSelf());
  }
  // The body of a destructor runs before the members and the base are destroyed, so the callback
  // and the serial number are still usable here.
  ~SelfReader() override { found_(readSelf()); }

 private:
  // Uses the reader without a requested type, so no conversion error can stand in for the answer.
  // A pointer obtained is dropped at once and just its presence is reported.
  bool readSelf() const {
    String8 const text = Kyn::valueToStrepOfRawPtr(this);
    String8::IteratorConst at(text, 0);
    String8::IteratorConst const end(text, static_cast<std::int32_t>(text.size()));
    return Kyn::sequenceToValueOfPtr(at, end) != nullptr;
  }

  std::function<void(bool)> found_;
};

TEST(EntityReferenceTest, EntityIsNotHandedOutWhileItIsMadeOrEnds) {
  std::vector<bool> found;
  // The lambda refers to the vector, which therefore has to be declared first: the destructor
  // calls the lambda once more.
  auto reader = Kyn::make<SelfReader>([&found](bool read) { found.push_back(read); });
  String8 const text = Kyn::valueToStrepOfRawPtr(reader.ptr());
  String8::IteratorConst at(text, 0);
  String8::IteratorConst const end(text, static_cast<std::int32_t>(text.size()));
  // Between making and ending the same text does find the entity, so the two false answers come
  // from the moment of reading and not from the type or the text.
  EXPECT_EQ(Kyn::sequenceToValueOfPtr(at, end).ptr(), reader.ptr());
  // Drops the last reference, as the pointer read above was a temporary, and so runs the
  // destructor before the answers are compared.
  reader = nullptr;
  EXPECT_EQ(found, (std::vector<bool>{false, false}));
}

TEST(EntityReferenceTest, CutOrMangledReferenceGivesAnEntityNullOrARangeError) {
  auto const status = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("p"));
  std::string const text = textOf(status.ptr());
  // Accepts an entity, null or a range error alike; any unrelated exception still escapes and
  // fails the test.
  auto const read = [](std::string_view bytes) {
    VornTest::GuardedText const guarded(bytes);
    try {
      static_cast<void>(reference<Vorn::PlatformStatus>(guarded.text()));
    } catch (Kyn::RangeException const&) {
    }
  };
  // The bound is inclusive, so the texts run from the empty one up to the complete reference.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    read(std::string_view(text).substr(0, cut));
  }
  // A fixed seed, with a generator whose output the standard defines, repeats the same texts on
  // each run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string mangled = text;
    // Each round starts from the intact text and changes one place. The position is below the
    // size, which keeps the erase below from throwing.
    std::size_t const at = random() % mangled.size();
    if (random() % 2 == 0) {
      // Any byte value can come up, zero and the original byte included, so an unchanged reference
      // is a possible input too.
      mangled[at] = static_cast<char>(random() % 256);
    } else {
      // Removes one to four bytes; erase clips the count at the end of the text.
      mangled.erase(at, 1 + random() % 4);
    }
    read(mangled);
  }
}

}  // namespace
