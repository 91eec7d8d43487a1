// A collection member that no message can carry (a string above 16 MiB) is refused once: its
// error reaches the owner of the log one time, and everything else arrives, in a whole sync
// as well as behind a full buffer: the other members, the attributes after the collection,
// and every later change.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/Warning.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/Peer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tests/replication/Fixture.h>
#include <type_traits>
#include <utility>

namespace {

using Kyn::Peer;
using Kyn::Ptr;
using Kyn::String8;
using Vorn::Hardware::Status;

// Longer than any message may be.
String8 const& oversized() {
  static String8 const value(std::string(Kyn::NboAttrLog::Wire::maxFrameLength + 1024 * 1024, 'o'));
  return value;
}

Vorn::Warning warning(char const* code, String8 const& summary = String8("s")) {
  return Vorn::Warning(String8(code), summary, String8("m"));
}

// Moves the bytes both ways until the log falls quiet, and answers how many times a call of
// either end raised a RangeException meanwhile. pending() raises before it flushes, so after
// an error it is asked again; sent() and received() raise after they have done their work.
// A flush that meets an error keeps it for the next call, so the log is quiet only after two
// rounds in a row that moved nothing and raised nothing.
int exchange(Peer& a, Peer& b) {
  int errors = 0;
  int quietRounds = 0;
  auto const attempt = [&errors](std::function<void()> const& call) {
    try {
      call();
    } catch (Kyn::RangeException const&) {
      ++errors;
    }
  };
  for (int round = 0; round < 200; ++round) {
    int const before = errors;
    bool moved = false;
    for (auto const& [sender, receiver] : {std::pair(&a, &b), std::pair(&b, &a)}) {
      Kyn::Peer* const from = sender;
      Kyn::Peer* const to = receiver;
      ReplTest::Bytes bytes;
      attempt([&] {
        std::span<std::byte const> const pending = from->pending();
        bytes.assign(pending.begin(), pending.end());
      });
      if (!bytes.empty()) {
        moved = true;
        attempt([&] { from->sent(bytes.size()); });
        to->received(bytes);
      }
    }
    quietRounds = !moved && errors == before ? quietRounds + 1 : 0;
    if (quietRounds == 2) {
      return errors;
    }
  }
  ADD_FAILURE() << "the log does not fall quiet";
  return errors;
}

// Every plain attribute after the warnings (266 to 297) away from its value, one way or back.
void changeTheAttributesAfterTheWarnings(Status& status, bool away) {
  Status::forEachAttribute([&]<class A>(A) {
    if constexpr (A::kind == Kyn::AttrKind::plain) {
      using Value = typename A::Value;
      if (A::id <= 265) {
        return;
      }
      Value const value = A::defaultValue();
      if constexpr (std::is_same_v<Value, bool>) {
        Kyn::EntityOps::change<A>(status, away != value);
      } else if constexpr (std::is_same_v<Value, std::uint16_t>) {
        Kyn::EntityOps::change<A>(status, static_cast<std::uint16_t>(value + (away ? 1 : 0)));
      } else if constexpr (std::is_same_v<Value, Vorn::QueueLength>) {
        Kyn::EntityOps::change<A>(status, Vorn::QueueLength(value.value() + (away ? 1 : 0)));
      } else {
        Kyn::EntityOps::change<A>(status, away ? Vorn::queueLenUnitBytes : value);
      }
    }
  });
}

void expectTheAttributesAfterTheWarningsAlike(Status const& source, Status const& copy) {
  int compared = 0;
  Status::forEachAttribute([&]<class A>(A) {
    if constexpr (A::kind == Kyn::AttrKind::plain) {
      if (A::id > 265) {
        ++compared;
        EXPECT_TRUE(Kyn::sameValue(Kyn::EntityOps::read<A>(source), Kyn::EntityOps::read<A>(copy)))
            << A::text;
      }
    }
  });
  EXPECT_GT(compared, 0);
}

// Where the oversized member stands: in the entity when it is published, so that the whole
// sync meets it, or set later behind a full buffer, so that the flush meets its dirty key.
struct RefusedCase {
  char const* name;
  bool inTheWholeSync;
  bool others;  // other members of both collections beside it
  std::function<void(Status&)> setOversized;
};

class RefusedMember : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMember, IsRefusedOnceAndEverythingElseArrives) {
  RefusedCase const& row = GetParam();
  // Small enough that a stalled output is full before the oversized member is set.
  Peer a("b", Kyn::NboAttrLog::Out::maxMessageBytes);
  Peer b("a");
  Ptr<Status> const source = Kyn::make<Status>(Kyn::Name("status"));
  if (row.others) {
    for (char const* code : {"B", "C", "D"}) {
      source->warningIs(warning(code));
    }
    source->vcnMacToSwNameMapIs(2, String8("sw2"));
    source->vcnMacToSwNameMapIs(3, String8("sw3"));
  }
  if (row.inTheWholeSync) {
    row.setOversized(*source);
    changeTheAttributesAfterTheWarnings(*source, true);
  }
  a.publish(source);
  int errors = exchange(a, b);
  Ptr<Status> const copy(dynamic_cast<Status*>(b.entity(Kyn::Name("status")).ptr()));
  ASSERT_TRUE(copy);
  if (!row.inTheWholeSync) {
    // The host asks for bytes and takes none: the output fills, and what follows is noted.
    source->warningIs(
        warning("F", String8(std::string(Kyn::NboAttrLog::Out::maxMessageBytes, 'f'))));
    static_cast<void>(a.pending());
    row.setOversized(*source);
    changeTheAttributesAfterTheWarnings(*source, true);
    source->warningDel(String8("F"));
    errors += exchange(a, b);
  }
  EXPECT_EQ(errors, 1);
  expectTheAttributesAfterTheWarningsAlike(*source, *copy);
  EXPECT_EQ(copy->warning().size(), row.others ? 3u : 0u);
  EXPECT_EQ(copy->vcnMacToSwNameMap().size(), row.others ? 2u : 0u);

  // Later changes arrive, and nothing is refused again.
  changeTheAttributesAfterTheWarnings(*source, false);
  source->warningIs(warning("E"));
  source->vcnMacToSwNameMapIs(4, String8("sw4"));
  EXPECT_EQ(exchange(a, b), 0);
  expectTheAttributesAfterTheWarningsAlike(*source, *copy);
  EXPECT_NE(copy->warning()[String8("E")], nullptr);
  EXPECT_EQ(copy->vcnMacToSwNameMap(4), "sw4");
}

void oversizedWarning(Status& status) { status.warningIs(warning("A", oversized())); }
void oversizedName(Status& status) { status.vcnMacToSwNameMapIs(1, oversized()); }

INSTANTIATE_TEST_SUITE_P(
    WarningOrName, RefusedMember,
    testing::Values(RefusedCase{"warningAloneInTheWholeSync", true, false, oversizedWarning},
                    RefusedCase{"warningAmongOthersInTheWholeSync", true, true, oversizedWarning},
                    RefusedCase{"nameAloneInTheWholeSync", true, false, oversizedName},
                    RefusedCase{"nameAmongOthersInTheWholeSync", true, true, oversizedName},
                    RefusedCase{"warningBehindAFullBuffer", false, true, oversizedWarning},
                    RefusedCase{"nameBehindAFullBuffer", false, true, oversizedName}),
    [](testing::TestParamInfo<RefusedCase> const& info) { return std::string(info.param.name); });

}  // namespace
