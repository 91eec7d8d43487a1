// The entity wrappers' attribute operations, one handling per kind of attribute: what each
// code does to the entity and its counters, and each refusal, in the order of its checks,
// with nothing changed.
#include <OstraVorn/reflection/EntityWrappers.h>
#include <OstraVorn/types/ModelTypes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tests/log/Allocations.h>
#include <tests/model/Tables.h>
#include <vector>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::String8;
using Vorn::Config;
using Vorn::PortConfig;
using Vorn::QueueLength;
using HwStatus = Vorn::Hardware::Status;

// Builds the generic wrapper through the entity type's own descriptor, so the same numeric id can
// mean another attribute for another E. The readOnly flag belongs to the wrapper and not to the
// entity: one entity can be wrapped both ways at once.
template <class E>
Ptr<GenericIf> wrap(Ptr<E> const& entity, bool readOnly = false) {
  // The static cast compiles for an E related by inheritance to Kyn::PtrInterface; the entity is
  // passed on as a raw pointer.
  return E::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(entity.ptr()), readOnly);
}

// Mirroring is set explicitly because the default record has it on: port("eth1", false) differs
// from PortConfig() in both name and flag.
PortConfig port(char const* name, bool mirroring) {
  PortConfig record{String8(name)};
  record.mirroringEnabledIs(mirroring);
  return record;
}

// A reactor that logs the changes of the attributes it hears.
class ConfigLog final : public Config::Notifiee {
 public:
  // The log is borrowed, so it must outlive the reactor; the tests declare the vector first, which
  // destroys it last.
  explicit ConfigLog(std::vector<std::string>* log) : log_(log) {}
  void onEnabled() override { log_->emplace_back("enabled"); }
  // The key goes into the entry, so a change of eth1 is logged as "portConfig eth1".
  void onPortConfig(String8 key) override {
    log_->push_back("portConfig " + std::string(key.view()));
  }
  void onServiceAclTypeVrfMap() override { log_->emplace_back("serviceAclTypeVrfMap"); }

 private:
  std::vector<std::string>* log_;
};

TEST(AttributeOpTest, PlainAndRecordAttributes) {
  auto const entity = Kyn::make<Config>(Kyn::Name("config"));
  std::vector<std::string> log;
  auto const reactor = Kyn::make<ConfigLog>(&log);
  // Attaching the reactor logs nothing by itself: the later comparison with exactly one "enabled"
  // entry would fail if it did.
  reactor->isRegisteredNotifieeIs(true);
  reactor->notifierIs(Ptr<Kyn::PtrInterface const>(entity));
  Ptr<GenericIf> const wrapper = wrap(entity);

  // Counters are compared with a sample taken just before the operation, so setup that moves them
  // does not matter.
  std::uint32_t const reads = entity->readCounter();
  Ptr<GenericIf> const enabled = op(*wrapper, 261, Op::read);
  EXPECT_EQ(native<Vorn::VornEnabled>(*enabled), Vorn::platformDefault);
  EXPECT_FALSE(enabled->isReadOnly());
  EXPECT_EQ(entity->readCounter(), reads + 1);

  std::uint32_t const changes = entity->changeCounter();
  // Writing a plain attribute returns null; the effect shows in the entity, its change counter and
  // the reactor.
  EXPECT_EQ(op(*wrapper, 261, Op::write, nullptr, generic(Vorn::enabledByCli)), nullptr);
  EXPECT_EQ(entity->enabled(), Vorn::enabledByCli);
  EXPECT_EQ(entity->changeCounter(), changes + 1);
  // Writing the value already held is no change: the counter stays at changes + 1 and the log
  // keeps its single entry.
  op(*wrapper, 261, Op::write, nullptr, generic(Vorn::enabledByCli));
  EXPECT_EQ(entity->changeCounter(), changes + 1);
  EXPECT_EQ(log, std::vector<std::string>{"enabled"});
  // Reading through a read-only wrapper is allowed, and the value handed out inherits the flag.
  EXPECT_TRUE(op(*wrap(entity, true), 261, Op::read)->isReadOnly());

  // A record attribute is one value, written whole.
  Vorn::GlobalThresholdsConfig thresholds;
  thresholds.highThresholdIs(QueueLength(70));
  op(*wrapper, 265, Op::write, nullptr, generic(thresholds));
  EXPECT_EQ(native<Vorn::GlobalThresholdsConfig>(*op(*wrapper, 265, Op::read)), thresholds);
  EXPECT_EQ(native<L3::VrfName>(*op(*wrapper, 263, Op::read)), L3::VrfName("default"));
  // The generic value carries the C++ type of its argument, and a value of another type is
  // refused, so the literal is given its exact width.
  op(*wrapper, 264, Op::write, nullptr, generic(std::uint16_t{77}));
  EXPECT_EQ(entity->maxConnections(), 77);
}

TEST(AttributeOpTest, KeyedRecordCollections) {
  auto const entity = Kyn::make<Config>(Kyn::Name("config"));
  Ptr<GenericIf> const wrapper = wrap(entity);
  Ptr<GenericIf> const eth1 = generic(String8("eth1"));

  // An absent key reads as the default record and inserts nothing.
  std::uint32_t reads = entity->readCounter();
  auto const absent = native<PortConfig>(*op(*wrapper, 258, Op::read, eth1));
  EXPECT_EQ(absent, PortConfig());
  // Pins the default that makes port("eth1", false) below distinguishable from a record that was
  // never stored.
  EXPECT_TRUE(absent.mirroringEnabled());
  EXPECT_EQ(entity->readCounter(), reads + 1);
  // Sampled again after the read above, to show that contains and count leave the read counter
  // alone, whereas reading an absent key moved it by one.
  reads = entity->readCounter();
  EXPECT_FALSE(native<bool>(*op(*wrapper, 258, Op::contains, eth1)));
  EXPECT_EQ(native<std::uint32_t>(*op(*wrapper, 258, Op::count)), 0u);
  EXPECT_EQ(entity->readCounter(), reads);

  auto const version = native<std::uint32_t>(*op(*wrapper, 258, Op::version));
  // A record collection is written with no key argument: the record brings its own, here the name
  // "eth1". Passing a key as well is refused with a bad index.
  EXPECT_EQ(op(*wrapper, 258, Op::write, nullptr, generic(port("eth1", false))), nullptr);
  EXPECT_EQ(native<std::uint32_t>(*op(*wrapper, 258, Op::count)), 1u);
  // Adding a key changes the version. Just the difference is checked, not the amount.
  EXPECT_NE(native<std::uint32_t>(*op(*wrapper, 258, Op::version)), version);
  EXPECT_TRUE(native<bool>(*op(*wrapper, 258, Op::contains, eth1)));
  EXPECT_EQ(native<PortConfig>(*op(*wrapper, 258, Op::read, eth1)), port("eth1", false));

  // Replacing in place leaves the table's version.
  auto const filled = native<std::uint32_t>(*op(*wrapper, 258, Op::version));
  op(*wrapper, 258, Op::write, nullptr, generic(port("eth1", true)));
  EXPECT_EQ(native<std::uint32_t>(*op(*wrapper, 258, Op::version)), filled);
  EXPECT_EQ(entity->portConfig(String8("eth1")), port("eth1", true));

  // Removal hands back the record that was stored. Removing the key again is no error and gives
  // the default record, so the result alone does not tell whether anything was removed; contains
  // or count does.
  EXPECT_EQ(native<PortConfig>(*op(*wrapper, 258, Op::del, eth1)), port("eth1", true));
  EXPECT_EQ(native<PortConfig>(*op(*wrapper, 258, Op::del, eth1)), PortConfig());
  EXPECT_EQ(native<std::uint32_t>(*op(*wrapper, 258, Op::count)), 0u);

  // The warnings are keyed by their letter code.
  auto const status = Kyn::make<HwStatus>(Kyn::Name("status"));
  Ptr<GenericIf> const hardware = wrap(status);
  // The first argument is the letter code, so the collection takes "W1" as the key, and the read
  // below finds the warning by it.
  Vorn::Warning const warning(String8("W1"), String8("summary"), String8("message"));
  op(*hardware, 265, Op::write, nullptr, generic(warning));
  EXPECT_EQ(native<Vorn::Warning>(*op(*hardware, 265, Op::read, generic(String8("W1")))), warning);
}

TEST(AttributeOpTest, MapsAndTheView) {
  auto const config = Kyn::make<Config>(Kyn::Name("config"));
  Ptr<GenericIf> const wrapper = wrap(config);
  Ptr<GenericIf> const eth2 = generic(String8("eth2"));
  // Removal from this map answers with a bool, false for a missing key, unlike the record
  // collections, which return the removed record.
  EXPECT_FALSE(native<bool>(*op(*wrapper, 269, Op::del, eth2)));
  // A map's value does not contain its key, so a write needs both arguments.
  op(*wrapper, 269, Op::write, eth2, generic(true));
  EXPECT_TRUE(config->mirrorDestIntf(String8("eth2")));
  EXPECT_EQ(native<std::uint32_t>(*op(*wrapper, 269, Op::count)), 1u);
  EXPECT_TRUE(native<bool>(*op(*wrapper, 269, Op::del, eth2)));

  auto const streaming = Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streaming"));
  Ptr<GenericIf> const clients = wrap(streaming);
  // The key is a std::uint16_t, as the map's key type must match exactly; a missing entry reads as
  // the default String8.
  Ptr<GenericIf> const seven = generic(std::uint16_t{7});
  EXPECT_EQ(native<String8>(*op(*clients, 258, Op::read, seven)), String8());
  op(*clients, 258, Op::write, seven, generic(String8("host")));
  EXPECT_EQ(native<String8>(*op(*clients, 258, Op::read, seven)), String8("host"));

  // The view reads a missing entry as maxQueueLen, and writes and removes the private map's.
  auto const status = Kyn::make<HwStatus>(Kyn::Name("status"));
  Ptr<GenericIf> const hardware = wrap(status);
  Ptr<GenericIf> const speed = generic(Interface::ethSpeed100Gbps);
  std::uint32_t const reads = status->readCounter();
  EXPECT_EQ(native<QueueLength>(*op(*hardware, 264, Op::read, speed)), QueueLength(1000000));
  // One read through the view moves the counter by two, where a plain attribute's read moves it by
  // one.
  EXPECT_EQ(status->readCounter(), reads + 2);
  op(*hardware, 264, Op::write, speed, generic(QueueLength(7)));
  EXPECT_EQ(native<QueueLength>(*op(*hardware, 264, Op::read, speed)), QueueLength(7));
  // Attribute 263 is the private map behind the view 264: the 7 written through the view is read
  // back from the map directly.
  EXPECT_EQ(native<QueueLength>(*op(*hardware, 263, Op::read, speed)), QueueLength(7));
  EXPECT_EQ(native<QueueLength>(*op(*hardware, 264, Op::del, speed)), QueueLength(7));
  // The count is asked of the map, since the view itself refuses the count operation.
  EXPECT_EQ(native<std::uint32_t>(*op(*hardware, 263, Op::count)), 0u);

  // The constant is no stored value.
  std::uint32_t const before = status->readCounter();
  EXPECT_EQ(native<double>(*op(*hardware, 276, Op::read)), 5.0);
  EXPECT_EQ(status->readCounter(), before);
}

TEST(AttributeOpTest, ChildEntities) {
  auto const config = Kyn::make<Config>(Kyn::Name("config"));
  std::vector<std::string> log;
  auto const reactor = Kyn::make<ConfigLog>(&log);
  reactor->isRegisteredNotifieeIs(true);
  reactor->notifierIs(Ptr<Kyn::PtrInterface const>(config));
  Ptr<GenericIf> const wrapper = wrap(config);
  // With no child present the read gives a null pointer, not a wrapper around nothing.
  EXPECT_EQ(op(*wrapper, 273, Op::read), nullptr);

  // A child is written with a list of the arguments to create it from, here its name. The write
  // returns a wrapper of the child, where writes of values return null.
  Ptr<GenericIf> const child =
      op(*wrapper, 273, Op::write, nullptr, list({generic(Kyn::Name("a"))}));
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->isReadOnly());
  // voidPtrIs gives an untyped pointer for the type it is asked for, so the cast has to name that
  // same type, Kyn::Entity.
  auto const* const made =
      static_cast<Kyn::Entity const*>(child->voidPtrIs(Kyn::Entity::_fwkType()));
  EXPECT_EQ(made, config->serviceAclTypeVrfMap().ptr());
  EXPECT_EQ(log, std::vector<std::string>{"serviceAclTypeVrfMap"});

  // The same name keeps the child, counted and unannounced.
  std::uint32_t const changes = config->changeCounter();
  // Writing "a" over a child already named "a" must not replace it: the pointer stays the same and
  // the log stays at one entry, although the change counter still goes up by one.
  Ptr<GenericIf> const again =
      op(*wrapper, 273, Op::write, nullptr, list({generic(Kyn::Name("a"))}));
  EXPECT_EQ(again->voidPtrIs(Kyn::Entity::_fwkType()), made);
  EXPECT_EQ(config->changeCounter(), changes + 1);
  EXPECT_EQ(log.size(), 1u);

  // Removal returns the detached child. The pointer made owns nothing, so its parent is inspected
  // while the returned wrappers of the child are still in scope.
  Ptr<GenericIf> const removed = op(*wrapper, 273, Op::del);
  EXPECT_EQ(removed->voidPtrIs(Kyn::Entity::_fwkType()), made);
  EXPECT_EQ(made->parent(), nullptr);
  EXPECT_EQ(config->serviceAclTypeVrfMap(), nullptr);
  // With the child gone, a second removal gives null and raises nothing.
  EXPECT_EQ(op(*wrapper, 273, Op::del), nullptr);

  // Through a read-only wrapper the child comes out read-only.
  config->serviceAclTypeVrfMapIs(Kyn::Name("b"));
  EXPECT_TRUE(op(*wrap(config, true), 273, Op::read)->isReadOnly());
}

// Found by name and read, an attribute costs at most one allocation: the value handed out,
// whose block may also be one that an ended value left to its thread.
TEST(AttributeOpTest, AReadAllocatesOnlyItsResult) {
  auto const status = Kyn::make<HwStatus>(Kyn::Name("status"));
  Ptr<GenericIf> const wrapper = wrap(status);
  // The key is made here, outside the counted call, so its own allocation is not charged to the
  // read.
  Ptr<GenericIf> const speed = generic(Interface::ethSpeed10Gbps);
  struct Case {
    String8 name;
    Ptr<GenericIf> key;
  };
  // The cases cover attributes read without a key, the view and the map behind it. Neither keyed
  // case has an entry stored, so both read a missing one.
  std::vector<Case> const cases = {{String8("maxQueueLen"), nullptr},
                                   {String8("supported"), nullptr},
                                   {String8("maxQueueLenPerSpeed"), speed},
                                   {String8("maxQueueLenPerSpeedPrivate"), speed}};
  for (Case const& read : cases) {
    SCOPED_TRACE(std::string(read.name.view()));
    // Declared outside the lambda, so the value handed out is still alive when the count is taken
    // and can be checked afterwards.
    Ptr<GenericIf> result;
    // The lookup of the id by name runs inside the counted call, so it shares the limit of one
    // allocation with the read.
    LogTest::Allocations const counted = LogTest::allocationsOf(
        [&] { result = op(*wrapper, wrapper->attributeId(read.name), Op::read, read.key); });
    EXPECT_LE(counted.count, 1);
    EXPECT_NE(result, nullptr);
  }
}

// Names the expected exception type as plain data, since a table row cannot hold a template
// argument; expectRefusal turns it back into the type.
enum class Refusal { constant, type, badIndex, unknownArg, opNotSupported, unknownAttr };

// One row of a refusal table. Rows are brace-initialized by position, so the order of the fields
// must match the rows below.
struct Refused {
  char const* what;
  bool readOnly;
  Kyn::AttributeId id;
  // Held as the raw operation code, so that rows can also use numbers such as 200 and 4, which the
  // attributes do not support.
  GenericIf::AttributeOp::OpId code;
  // A factory, not a value: each row builds its own argument when it runs. A nullptr here makes an
  // empty function and stands for no argument.
  std::function<Ptr<GenericIf>()> key;
  std::function<Ptr<GenericIf>()> value;
  Refusal refusal;
  // Borrowed, so a text that is not a literal must outlive the call of expectRefusals.
  char const* text;
};

// Every enumerator needs its own case: one without a case would fall out of the switch, and the
// call would not even be made.
void expectRefusal(std::function<void()> const& call, Refusal refusal, std::string const& text) {
  switch (refusal) {
    case Refusal::constant:
      return expectError<GenericIf::ConstException>(call, text);
    case Refusal::type:
      return expectError<GenericIf::TypeException>(call, text);
    case Refusal::badIndex:
      return expectError<GenericIf::BadIndexAttrException>(call, text);
    case Refusal::unknownArg:
      return expectError<GenericIf::UnknownArgException>(call, text);
    case Refusal::opNotSupported:
      return expectError<GenericIf::OpNotSupportedException>(call, text);
    case Refusal::unknownAttr:
      return expectError<GenericIf::UnknownAttrException>(call, text);
  }
}

template <class E>
void expectRefusals(std::vector<Refused> const& cases) {
  // One entity serves all rows, which works because no refusal may change it; the wrapper is made
  // per row, since its read-only flag varies.
  auto const entity = Kyn::make<E>(Kyn::Name("refusing"));
  for (Refused const& row : cases) {
    SCOPED_TRACE(row.what);
    Ptr<GenericIf> const wrapper = wrap(entity, row.readOnly);
    std::uint32_t const changes = entity->changeCounter();
    std::uint32_t const reads = entity->readCounter();
    // Key and value are built before the checked call, so an exception raised while building them
    // cannot pass for the expected refusal.
    Ptr<GenericIf> const key = row.key ? row.key() : nullptr;
    Ptr<GenericIf> const value = row.value ? row.value() : nullptr;
    expectRefusal([&] { op(*wrapper, row.id, row.code, key, value); }, row.refusal, row.text);
    // A refusal must come before any effect: a refused read does not count as a read, nor a
    // refused write as a change.
    EXPECT_EQ(entity->changeCounter(), changes);
    EXPECT_EQ(entity->readCounter(), reads);
  }
}

// A valid key for Config's collections keyed by name, and a key of the wrong type for the map
// keyed by speed.
Ptr<GenericIf> aName() { return generic(String8("eth1")); }
Ptr<GenericIf> aQueueLength() { return generic(QueueLength(3)); }

TEST(AttributeOpTest, ConfigRefusesInTheOrderOfItsChecks) {
  using R = Refusal;
  auto const enabled = [] { return generic(Vorn::enabledByCli); };
  auto const childName = [] { return generic(Kyn::Name("child")); };
  // The error text for an unknown attribute is its id in decimal. The string is named so that the
  // pointer taken from it in the last row stays valid during the call.
  std::string const pastLast = std::to_string(Tables::pastLastId<Config>());
  // Rows that break several rules at once fix the order. Id 999 on a read-only wrapper reports the
  // const instance, not the id; a count of 261 with a key reports the key, and without one the
  // operation. The texts differ too: a missing argument is reported by the name of the attribute
  // or key, a mismatched value by the type that was given, such as QueueLength.
  expectRefusals<Config>({
      {"read-only before the id", true, 999, Op::write, nullptr, nullptr, R::constant,
       "attempting to modify a const instance"},
      {"read-only base attribute", true, 154, Op::del, nullptr, nullptr, R::constant,
       "attempting to modify a const instance"},
      {"read-only before the code", true, 261, 200, nullptr, nullptr, R::constant,
       "attempting to modify a const instance"},
      {"unknown code", false, 261, 200, nullptr, nullptr, R::opNotSupported, "enabled"},
      {"key of a plain attribute", false, 261, Op::read, aName, nullptr, R::badIndex, "enabled"},
      {"key before code", false, 261, Op::count, aName, nullptr, R::badIndex, "enabled"},
      {"count of a plain attribute", false, 261, Op::count, nullptr, nullptr, R::opNotSupported,
       "enabled"},
      {"no value", false, 261, Op::write, nullptr, nullptr, R::type, "enabled"},
      {"value of another type", false, 261, Op::write, nullptr, aQueueLength, R::type,
       "QueueLength"},
      {"record attribute's key", false, 265, Op::write, aName, nullptr, R::badIndex,
       "globalThresholdsConfig"},
      {"collection without key", false, 258, Op::read, nullptr, nullptr, R::type, "name"},
      {"collection key of another type", false, 258, Op::contains, aQueueLength, nullptr, R::type,
       "QueueLength"},
      {"collection written with a key", false, 258, Op::write, aName, nullptr, R::badIndex,
       "portConfig"},
      {"collection written without record", false, 258, Op::write, nullptr, nullptr, R::type,
       "portConfig"},
      {"collection written with another type", false, 258, Op::write, nullptr, enabled, R::type,
       "VornEnabled"},
      {"collection code", false, 258, 4, nullptr, nullptr, R::opNotSupported, "portConfig"},
      {"map without key or value", false, 269, Op::write, nullptr, nullptr, R::type, "kyn_index"},
      {"map without value", false, 269, Op::write, aName, nullptr, R::type, "mirrorDestIntf"},
      {"map removal without key", false, 269, Op::del, nullptr, nullptr, R::type, "kyn_index"},
      {"child with a key", false, 273, Op::read, aName, nullptr, R::badIndex,
       "serviceAclTypeVrfMap"},
      {"child without a list", false, 273, Op::write, nullptr, childName, R::type,
       "Kyn::GenericIf::List_"},
      {"child with no list at all", false, 273, Op::write, nullptr, nullptr, R::type,
       "Kyn::GenericIf::List_"},
      {"child from an empty list", false, 273, Op::write, nullptr, [] { return list({}); }, R::type,
       "name"},
      {"child from a null name", false, 273, Op::write, nullptr, [] { return list({nullptr}); },
       R::type, "name"},
      {"child from a text", false, 273, Op::write, nullptr, [] { return list({aName()}); }, R::type,
       "String"},
      {"child from two names", false, 273, Op::write, nullptr,
       [childName] {
         // Both names are valid and one alone is accepted, so the surplus argument is the sole
         // reason for the refusal.
         return list({childName(), childName()});
       },
       R::unknownArg, "serviceAclTypeVrfMap"},
      {"child code", false, 273, Op::count, nullptr, nullptr, R::opNotSupported,
       "serviceAclTypeVrfMap"},
      {"past the last id", false, Tables::pastLastId<Config>(), Op::read, nullptr, nullptr,
       R::unknownAttr, pastLast.c_str()},
  });
}

TEST(AttributeOpTest, HardwareStatusRefusesInTheOrderOfItsChecks) {
  using R = Refusal;
  auto const speed = [] { return generic(Interface::ethSpeed10Gbps); };
  // For the view the operation is checked before the key: contains without a key is reported as
  // unsupported, not as a missing key. The constant refuses a write whatever the value, but a
  // read-only wrapper still reports the const instance first.
  expectRefusals<HwStatus>({
      {"view count", false, 264, Op::count, speed, nullptr, R::opNotSupported,
       "maxQueueLenPerSpeed"},
      {"view contains", false, 264, Op::contains, nullptr, nullptr, R::opNotSupported,
       "maxQueueLenPerSpeed"},
      {"view without key", false, 264, Op::read, nullptr, nullptr, R::type, "kyn_index"},
      {"view without value", false, 264, Op::write, speed, nullptr, R::type, "maxQueueLenPerSpeed"},
      {"map key of another type", false, 263, Op::read, aName, nullptr, R::type, "String"},
      {"warning without key", false, 265, Op::del, nullptr, nullptr, R::type, "letterCode"},
      {"constant with a key", false, 276, Op::read, aName, nullptr, R::badIndex,
       "defaultQlenUpdateInterval"},
      {"constant written", false, 276, Op::write, nullptr, aQueueLength, R::opNotSupported,
       "defaultQlenUpdateInterval"},
      {"constant read-only", true, 276, Op::write, nullptr, nullptr, R::constant,
       "attempting to modify a const instance"},
  });
}

TEST(AttributeOpTest, AnOpNotSupportedErrorKeepsItsCode) {
  auto const status = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("status"));
  Ptr<GenericIf> const wrapper = wrap(status);
  // Caught by hand because the exception's code and flag are checked here as well as its text.
  try {
    op(*wrapper, 258, Op::count);
    // Reached when the operation returns normally; without it the test would then pass with
    // nothing checked.
    ADD_FAILURE() << "nothing raised";
  } catch (GenericIf::OpNotSupportedException const& error) {
    EXPECT_EQ(std::string(error.text().view()), "featureActivated");
    EXPECT_EQ(error.code(), Op::count);
    EXPECT_FALSE(error.flag());
  }
  // Past the table, the base answers.
  expectError<GenericIf::UnknownAttrException>([&] { op(*wrapper, 259, Op::read); }, "259");
}

}  // namespace
