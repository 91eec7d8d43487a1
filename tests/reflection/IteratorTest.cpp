// Walks over the keyed collections and maps of the entity wrappers: from the first member
// or a key, the types that keys and values come out as, copies, walks across changes of
// the table, the ids left to the base, and wrappers without an entity.
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::String8;
using Iterator = GenericIf::AttributeIteratorConst;
using Vorn::Config;
using HwStatus = Vorn::Hardware::Status;

constexpr Kyn::AttributeId portConfigId = 258;
constexpr Kyn::AttributeId mirrorDestIntfId = 269;
constexpr Kyn::AttributeId warningId = 265;
constexpr Kyn::AttributeId queueLenPrivateId = 263;
constexpr Kyn::AttributeId queueLenViewId = 264;
constexpr Kyn::AttributeId vcnMacId = 281;

std::string keyText(Iterator const& at) { return std::string(native<String8>(*at.key()).view()); }

// The keys of a walk to its end, in the order visited.
std::vector<std::string> walk(Iterator at) {
  std::vector<std::string> keys;
  for (; at; ++at) {
    keys.push_back(keyText(at));
  }
  return keys;
}

// A wrapper of the entity, or one without an entity for null, made by the descriptor of its
// type as for any caller.
template <class E>
Ptr<GenericIf> wrapperOf(Ptr<E> const& entity, bool readOnly = false) {
  return E::_fwkType()->genericIf_(static_cast<Kyn::PtrInterface*>(entity.ptr()), readOnly);
}

Ptr<Config> configWithPorts(std::vector<std::string> const& names) {
  Ptr<Config> config = Kyn::make<Config>(Kyn::Name("config"));
  for (std::string const& name : names) {
    config->portConfigIs(Vorn::PortConfig(String8(name.c_str())));
  }
  return config;
}

TEST(IteratorTest, AnEmptyCollectionGivesAWalkAtItsEnd) {
  Ptr<GenericIf> const wrapper = wrapperOf(configWithPorts({}), false);
  Iterator at = wrapper->attributeIteratorConst(portConfigId);
  EXPECT_FALSE(at);
  EXPECT_FALSE(at.key());
  EXPECT_FALSE(at.value());
  ++at;  // a step at the end does nothing
  EXPECT_FALSE(at);
}

TEST(IteratorTest, AMapGivesEachKeyOnceReadOnlyAndItsValueAsWritableAsTheWrapper) {
  Ptr<Config> const config = configWithPorts({});
  config->mirrorDestIntfIs(String8("eth1"), true);
  config->mirrorDestIntfIs(String8("eth2"), false);
  for (bool const readOnly : {false, true}) {
    Ptr<GenericIf> const wrapper = wrapperOf(config, readOnly);
    std::set<std::string> keys;
    Iterator at = wrapper->attributeIteratorConst(mirrorDestIntfId);
    for (int step = 0; step < 2; ++step, ++at) {
      ASSERT_TRUE(at);
      Ptr<GenericIf const> const key = at.key();
      EXPECT_EQ(key->type(), Kyn::typeOf<String8>());
      EXPECT_TRUE(key->isReadOnly());
      keys.insert(keyText(at));
      Ptr<GenericIf> const value = wrapper->attributeIterator_iterObj(at);
      EXPECT_EQ(value->type(), Kyn::typeOf<bool>());
      EXPECT_EQ(value->isReadOnly(), readOnly);
      EXPECT_EQ(native<bool>(*value), config->mirrorDestIntf(native<String8>(*key)));
    }
    EXPECT_FALSE(at);
    EXPECT_EQ(keys, (std::set<std::string>{"eth1", "eth2"}));
  }
}

TEST(IteratorTest, KeysAndValuesComeOutAsTheirTypes) {
  Ptr<HwStatus> const status = Kyn::make<HwStatus>(Kyn::Name("status"));
  status->vcnMacToSwNameMapIs(std::uint8_t{7}, String8("sw7"));
  status->maxQueueLenPerSpeedPrivateIs(Interface::ethSpeed10Gbps, Vorn::QueueLength(12));
  Ptr<GenericIf> const wrapper = wrapperOf(status, false);

  Iterator const mac = wrapper->attributeIteratorConst(vcnMacId);
  EXPECT_EQ(native<std::uint8_t>(*mac.key()), 7);
  EXPECT_EQ(native<String8>(*mac.value()), String8("sw7"));

  Iterator const speed = wrapper->attributeIteratorConst(queueLenPrivateId);
  EXPECT_EQ(native<Interface::EthSpeed>(*speed.key()), Interface::ethSpeed10Gbps);
  Ptr<GenericIf const> const length = speed.value();
  EXPECT_EQ(className(*length), "Vorn::QueueLength::GenericIf_");
  EXPECT_EQ(native<Vorn::QueueLength>(*length), Vorn::QueueLength(12));
  // The value is a detached copy.
  Ptr<GenericIf> const copy = wrapper->attributeIterator_iterObj(speed);
  op(*copy, 2, Op::write, nullptr, generic(std::uint32_t{99}));
  EXPECT_EQ(native<Vorn::QueueLength>(*copy), Vorn::QueueLength(99));
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate(Interface::ethSpeed10Gbps), Vorn::QueueLength(12));
}

TEST(IteratorTest, AKeyStandsOnItsMemberOrAtTheEnd) {
  Ptr<HwStatus> const status = Kyn::make<HwStatus>(Kyn::Name("status"));
  for (char const* code : {"W1", "W2", "W3"}) {
    status->warningIs(Vorn::Warning(String8(code), String8("summary"), String8("message")));
  }
  Ptr<GenericIf> const wrapper = wrapperOf(status, false);
  Iterator const present = wrapper->attributeIteratorKeyConst(warningId, generic(String8("W2")));
  ASSERT_TRUE(present);
  EXPECT_EQ(keyText(present), "W2");
  // The whole record, key field included.
  EXPECT_EQ(native<Vorn::Warning>(*present.value()), status->warning(String8("W2")));
  EXPECT_FALSE(wrapper->attributeIteratorKeyConst(warningId, generic(String8("W9"))));

  // In the order of checks: a null key names the key, a key of another type is refused by
  // the key itself.
  expectError<GenericIf::TypeException>(
      [&] { wrapper->attributeIteratorKeyConst(warningId, nullptr); }, "letterCode");
  expectError<GenericIf::TypeException>(
      [&] { wrapper->attributeIteratorKeyConst(warningId, generic(Vorn::QueueLength(1))); },
      "QueueLength");
  Ptr<GenericIf> const config = wrapperOf(configWithPorts({}), false);
  expectError<GenericIf::TypeException>(
      [&] { config->attributeIteratorKeyConst(portConfigId, nullptr); }, "name");
  expectError<GenericIf::TypeException>(
      [&] { config->attributeIteratorKeyConst(mirrorDestIntfId, nullptr); }, "kyn_index");
}

TEST(IteratorTest, AWalkSurvivesChangesOfTheTable) {
  constexpr int ports = 20;
  std::vector<std::string> names;
  names.reserve(ports);
  for (int port = 0; port < ports; ++port) {
    names.push_back("eth" + std::to_string(port));
  }
  Ptr<Config> const config = configWithPorts(names);
  Ptr<GenericIf> const wrapper = wrapperOf(config, false);
  std::vector<std::string> const order = walk(wrapper->attributeIteratorConst(portConfigId));
  ASSERT_EQ(order.size(), names.size());

  // The member under the walk leaves: the next step goes on with the one that followed it.
  Iterator at = wrapper->attributeIteratorConst(portConfigId);
  ++at;
  config->portConfigDel(String8(order[1].c_str()));
  ++at;
  EXPECT_EQ(keyText(at), order[2]);

  // Members added during a walk, enough to grow the table, never make a step fail, and
  // every member that stays is visited once.
  std::vector<std::string> seen;
  int added = 0;
  for (Iterator grow = wrapper->attributeIteratorConst(portConfigId); grow; ++grow) {
    seen.push_back(keyText(grow));
    config->portConfigIs(Vorn::PortConfig(String8(("new" + std::to_string(added++)).c_str())));
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i != 1) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), order[i]), 1) << order[i];
    }
  }
}

// Tells when its entity loses its last reference.
class Ending final : public Config::Notifiee {
 public:
  void onZeroReferences() override { ended = true; }
  bool ended = false;
};

// A wrapper bound to another entity during a walk: the walk keeps the entity it walks,
// whose table would otherwise go with it.
TEST(IteratorTest, AWalkKeepsTheEntityItWalks) {
  Ptr<Config> first = configWithPorts({"eth1", "eth2", "eth3"});
  auto const ending = Kyn::make<Ending>();
  ending->isRegisteredNotifieeIs(true);
  ending->notifierIs(Ptr<Kyn::PtrInterface const>(first));
  ending->isWeakReferenceIs(true);
  Ptr<GenericIf> const wrapper = wrapperOf(first, false);
  std::vector<std::string> const order = walk(wrapper->attributeIteratorConst(portConfigId));

  auto at = std::make_unique<Iterator>(wrapper->attributeIteratorConst(portConfigId));
  Iterator copy = *at;
  wrapper->notifierIs(Ptr<Kyn::PtrInterface const>(configWithPorts({"other"})));
  first = nullptr;
  EXPECT_FALSE(ending->ended);
  ++*at;
  EXPECT_EQ(walk(*at), (std::vector<std::string>{order[1], order[2]}));
  at.reset();
  EXPECT_FALSE(ending->ended) << "the copy holds it too";
  EXPECT_EQ(walk(copy), order);
  copy = Iterator();
  EXPECT_TRUE(ending->ended);
}

TEST(IteratorTest, ACopyWalksOnItsOwn) {
  Ptr<GenericIf> const wrapper = wrapperOf(configWithPorts({"eth1", "eth2", "eth3"}), false);
  std::vector<std::string> const order = walk(wrapper->attributeIteratorConst(portConfigId));
  auto original = std::make_unique<Iterator>(wrapper->attributeIteratorConst(portConfigId));
  Iterator copy = *original;
  ++copy;
  EXPECT_EQ(keyText(*original), order[0]);
  EXPECT_EQ(keyText(copy), order[1]);
  original.reset();  // freeing one leaves the other valid
  EXPECT_EQ(walk(copy), (std::vector<std::string>{order[1], order[2]}));
  Iterator assigned;
  assigned = copy;
  EXPECT_EQ(walk(assigned), walk(copy));
}

// A handle is freed once, whoever frees it first; a wrapper leaves the handles of another
// wrapper alone, also one of another entity type with the same id.
TEST(IteratorTest, AStateIsFreedOnceAndOnlyThroughItsOwnWrapper) {
  Ptr<GenericIf> const wrapper = wrapperOf(configWithPorts({"eth1", "eth2"}), false);
  Iterator freed = wrapper->attributeIteratorConst(portConfigId);
  wrapper->attributeIterator_iterDel(freed);
  EXPECT_EQ(freed.state(), nullptr);
  EXPECT_FALSE(freed);

  auto const streaming = Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streaming"));
  streaming->clientHostnamesIs(1, String8("host"));
  Ptr<GenericIf> const other = wrapperOf(streaming, false);
  Iterator at = wrapper->attributeIteratorConst(portConfigId);
  std::string const first = keyText(at);
  EXPECT_FALSE(other->attributeIterator_nonNull(at));
  EXPECT_FALSE(other->attributeIterator_iterKey(at));
  EXPECT_FALSE(other->attributeIterator_iterObj(at));
  EXPECT_EQ(other->attributeIterator_iterClone(at), nullptr);
  other->attributeIterator_iterInc(at);
  other->attributeIterator_iterDel(at);
  ASSERT_TRUE(at);
  EXPECT_EQ(keyText(at), first);
  EXPECT_EQ(walk(at).size(), 2u);
}

TEST(IteratorTest, OtherIdsAreTheBases) {
  Ptr<GenericIf> const status = wrapperOf(Kyn::make<HwStatus>(Kyn::Name("status")), false);
  Ptr<GenericIf> const platform =
      wrapperOf(Kyn::make<Vorn::PlatformStatus>(Kyn::Name("platform")), false);
  expectError<GenericIf::UnknownAttrException>(
      [&] { status->attributeIteratorConst(queueLenViewId); }, "264");
  expectError<GenericIf::UnknownAttrException>([&] { platform->attributeIteratorConst(258); },
                                               "258");
  expectError<GenericIf::UnknownAttrException>(
      [&] { platform->attributeIteratorKeyConst(258, generic(String8("x"))); }, "258");
}

TEST(IteratorTest, AWrapperWithoutAnEntityWalksNothing) {
  Ptr<GenericIf> const empty = wrapperOf(Ptr<Config>(), false);
  Iterator at = empty->attributeIteratorConst(portConfigId);
  EXPECT_FALSE(at);
  ++at;
  EXPECT_FALSE(at);
  EXPECT_FALSE(at.key());
  EXPECT_FALSE(empty->attributeIteratorKeyConst(mirrorDestIntfId, generic(String8("eth1"))));
  // The key is still checked first.
  expectError<GenericIf::TypeException>(
      [&] { empty->attributeIteratorKeyConst(portConfigId, nullptr); }, "name");
}

}  // namespace
