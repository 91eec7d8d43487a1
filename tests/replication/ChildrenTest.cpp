// Child entities: the child reference and the child-absent message, the child adapter found
// or made on the parent adapter's own output, the reference deferred until the child's
// adapter has its id, a reference received from the other end, the entity introduction,
// and the entity descriptors' two attribute-log operations.
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/types/AclAdapters.h>
#include <OstraVorn/replication/Adapters.h>
#include <OstraVorn/types/EntityDescriptor.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tests/replication/Fixture.h>

namespace {

using Kyn::EntityId;
using Kyn::make;
using Kyn::Name;
using Kyn::Ptr;
using Kyn::String8;
using ReplTest::Log;
using ReplTest::Texts;
using Vorn::Config;
using Bits = Kyn::PtrInterface::NotifieeConst::Kyn_BitSet;
using ChildAdapter = Acl::ServiceAclTypeVrfMap::KynNboAttrLogSa;
namespace Flag = Kyn::AttrLogFlag;

Ptr<ChildAdapter> childAdapterOf(Config const& config, Log& log) {
  Ptr<Kyn::Entity::KynNboAttrLogSa> const found =
      config.serviceAclTypeVrfMap()->kynNboAttrLogSa(Ptr<ReplTest::Out const>(log.out));
  return Ptr<ChildAdapter>(dynamic_cast<ChildAdapter*>(found.ptr()));
}

TEST(ChildrenTest, SetAndRemovedChildWriteReferenceAndAbsence) {
  Log log;
  auto const config = make<Config>(Name("config"));
  // Bit 0x800 is the parent's own; the buffer-hold bit goes to the child too.
  auto const adapter = log.adapter(config, 0x800);
  adapter->flagsIs(Flag::bufferHold, false);

  config->serviceAclTypeVrfMapIs(Name("acl"));
  std::vector<ReplTest::Message> const set = log.messages();
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].text, "273 1,0,151,0: str 'acl' eid 5.0");
  EXPECT_EQ(set[0].header.entityId, adapter->entityId());
  Ptr<ChildAdapter> const child = childAdapterOf(*config, log);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->entityId(), EntityId(5, 0));
  EXPECT_EQ(log.demuxer->reactor(child->entityId()), child);
  EXPECT_FALSE(child->flag(0x800));
  EXPECT_FALSE(child->flag(Flag::childAdapter));

  config->serviceAclTypeVrfMapDel();
  EXPECT_EQ(log.taken(), Texts{"-273 0,0,0,0:"});

  auto const streaming = make<Vorn::StreamingStatus>(Name("streaming"));
  log.adapter(streaming);
  streaming->aclStatusServiceIs(Name("svc"));
  EXPECT_EQ(log.taken(), Texts{"259 1,0,151,0: str 'svc' eid 9.0"});
}

TEST(ChildrenTest, ExistingChildAdapterIsKeptAndMaySayNoReference) {
  Log log;
  Log other;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  config->serviceAclTypeVrfMapIs(Name("acl"));
  log.taken();
  Ptr<ChildAdapter> const existing = childAdapterOf(*config, log);

  // Whatever output is given, the parent's own serves; the existing adapter is kept and
  // its notification bits replaced.
  Ptr<ChildAdapter> const again = adapter->serviceAclTypeVrfMapNboAttrLogAdapterIs(
      Bits(Flag::bufferHold), config->serviceAclTypeVrfMap(), 1, other.out, nullptr);
  EXPECT_EQ(again, existing);
  EXPECT_TRUE(existing->flag(Flag::bufferHold));
  EXPECT_EQ(log.taken(), Texts{"273 1,0,151,0: str 'acl' eid 5.0"});
  EXPECT_TRUE(other.taken().empty());

  Ptr<ChildAdapter> const silent = adapter->serviceAclTypeVrfMapNboAttrLogAdapterIs(
      Bits(Flag::noChildRecord), config->serviceAclTypeVrfMap(), 1, log.out, nullptr);
  EXPECT_EQ(silent, existing);
  EXPECT_TRUE(log.taken().empty());
}

// A reactor of the child that answers for an adapter of another class.
class Pointing : public Acl::ServiceAclTypeVrfMap::Notifiee {
 public:
  explicit Pointing(Kyn::Entity::KynNboAttrLogSa* adapter) : adapter_(adapter) {}
  PtrInterface::NotifieeConst* kynRawReactor() const override { return adapter_; }

 private:
  Kyn::Entity::KynNboAttrLogSa* adapter_;
};

TEST(ChildrenTest, ChildAdapterOfAnotherClassOnTheOutputIsLeftAlone) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  auto const stranger = make<Vorn::PlatformStatus>(Name("stranger"));
  auto const foreign = log.adapter(stranger);
  Ptr<Acl::ServiceAclTypeVrfMap> const child = config->newServiceAclTypeVrfMap(Name("acl"));
  auto const pointing = make<Pointing>(foreign.ptr());
  pointing->isRegisteredNotifieeIs(true);
  pointing->notifierIs(child);
  ASSERT_EQ(child->kynNboAttrLogSa(Ptr<ReplTest::Out const>(log.out)), foreign);

  Ptr<ChildAdapter> const made =
      adapter->serviceAclTypeVrfMapNboAttrLogAdapterIs({}, child, 1, log.out, nullptr);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->kynNotifierEntity(), child.ptr());
  EXPECT_EQ(made->nboAttrLogOut(), log.out);
  EXPECT_EQ(foreign->kynNotifierEntity(), stranger.ptr());
  EXPECT_EQ(log.taken(), Texts{"273 1,0,151,0: str 'acl' eid 7.0"});
}

TEST(ChildrenTest, ReferenceWaitsUntilTheChildAdapterHasAnId) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  adapter->flagsIs(Flag::notSending, true);
  config->serviceAclTypeVrfMapIs(Name("acl"));
  adapter->flagsIs(Flag::notSending, false);
  auto const unbound = config->serviceAclTypeVrfMap()->kynNboAttrLogSaIs({}, 0, log.out, nullptr);
  EXPECT_EQ(adapter->flowOut(), nullptr);

  adapter->onServiceAclTypeVrfMap();
  EXPECT_TRUE(log.taken().empty());
  ASSERT_NE(adapter->flowOut(), nullptr);
  auto const& flow = static_cast<Config::KynNboAttrLogSa::FlowOut const&>(*adapter->flowOut());
  EXPECT_EQ(flow.attrId(), 273);
  // The child's bit 16 beside the collections' has-synced bits.
  EXPECT_EQ(flow.kynDirtyBitSet0().word(0), 1u << 1 | 1u << 12 | 1u << 16);
  EXPECT_NE(flow.dataBits() & Kyn::NboAttrLog::FlowOut::pauseBit, 0);
}

TEST(ChildrenTest, BusyWithoutAChildDoesNothing) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  adapter->flagsIs(Flag::busy, true);
  adapter->onServiceAclTypeVrfMap();
  EXPECT_FALSE(adapter->flag(Flag::busy));
  EXPECT_TRUE(log.taken().empty());
  EXPECT_EQ(adapter->flowOut(), nullptr);
}

TEST(ChildrenTest, ReceivedReferenceBindsTheChildAdapterToThePeersId) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config, 0, false);
  adapter->doEntityIdIs(EntityId(5, 1), log.demuxer.ptr(), true);

  log.deliver(ReplTest::frame(ReplTest::MsgHeader{EntityId(5, 0), 273, 1, 0, 151, 0},
                              [](auto const& out) { *out << String8("acl") << EntityId(9, 0); }));
  ASSERT_TRUE(config->serviceAclTypeVrfMap());
  EXPECT_EQ(config->serviceAclTypeVrfMap()->name(), Name("acl"));
  Ptr<ChildAdapter> const child = childAdapterOf(*config, log);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->entityId(), EntityId(9, 1));
  EXPECT_EQ(log.demuxer->reactor(EntityId(9, 1)), child);
  EXPECT_FALSE(child->flag(Flag::childAdapter));
  EXPECT_FALSE(adapter->flag(Flag::busy));
  EXPECT_TRUE(log.taken().empty());
}

TEST(ChildrenTest, DetachingAChildAdapter) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  EXPECT_EQ(adapter->serviceAclTypeVrfMapNboAttrLogAdapterDel(nullptr), nullptr);
  Ptr<Acl::ServiceAclTypeVrfMap> const lone = config->newServiceAclTypeVrfMap(Name("lone"));
  EXPECT_EQ(adapter->serviceAclTypeVrfMapNboAttrLogAdapterDel(lone), nullptr);
  EXPECT_EQ(adapter->serviceAclTypeVrfMapNboAttrLogAdapter(lone), nullptr);

  config->serviceAclTypeVrfMapIs(Name("acl"));
  Ptr<ChildAdapter> const child = childAdapterOf(*config, log);
  EXPECT_EQ(adapter->serviceAclTypeVrfMapNboAttrLogAdapterDel(config->serviceAclTypeVrfMap()),
            child);
  EXPECT_EQ(child->nboAttrLogOut(), nullptr);
  EXPECT_EQ(log.demuxer->reactor(EntityId(5, 0)), nullptr);
}

struct IntroductionCase {
  char const* type;
  std::function<Ptr<Kyn::Entity::KynNboAttrLogSa>(Log&)> adapter;
};

template <class E>
IntroductionCase introducing(char const* type) {
  return {type, [](Log& log) {
            return Ptr<Kyn::Entity::KynNboAttrLogSa>(log.adapter(make<E>(Name("e"))));
          }};
}

TEST(ChildrenTest, IntroductionNamesTheTypeTheEntityAndTheId) {
  for (IntroductionCase const& c :
       {introducing<Config>("Vorn::Config"),
        introducing<Vorn::PlatformStatus>("Vorn::PlatformStatus"),
        introducing<Vorn::StreamingStatus>("Vorn::StreamingStatus"),
        introducing<Vorn::Hardware::Platform>("Vorn::Hardware::Platform"),
        introducing<Vorn::Hardware::Status>("Vorn::Hardware::Status")}) {
    Log log;
    Ptr<Kyn::Entity::KynNboAttrLogSa> const adapter = c.adapter(log);
    adapter->doSerializeOrphan();
    std::vector<ReplTest::Message> const sent = log.messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.entityId, EntityId(1, 0));
    EXPECT_EQ(sent[0].text,
              "136 1,0,0,0: sec 1 type '" + std::string(c.type) + "' sec 3 str 'e' sec 4 eid 3.0");
  }
}

TEST(ChildrenTest, DescriptorMakesAnEntityFromTheLogReadingOneString) {
  auto const& descriptor = static_cast<Vorn::EntityDescriptor<Config> const&>(*Config::_fwkType());
  auto const in = make<ReplTest::In>();
  in->received(ReplTest::frame(ReplTest::MsgHeader{EntityId(1, 0), 136}, [](auto const& out) {
    *out << String8("cfg") << std::uint32_t{5};
  }));
  ASSERT_TRUE(in->nextMessage());
  Ptr<Kyn::Entity> const made = descriptor.newEntity(in, Bits(Flag::readOnly), 7, nullptr);
  ASSERT_NE(dynamic_cast<Config*>(made.ptr()), nullptr);
  EXPECT_EQ(made->name(), Name("cfg"));
  EXPECT_EQ(in->nextU32(), 5u);
  EXPECT_THROW(descriptor.newEntity(nullptr, Bits(), 0, nullptr), Kyn::InternalException);
}

TEST(ChildrenTest, DescriptorAttachesTheChildAdapterOfItsChildAttributeOnly) {
  auto const& descriptor = static_cast<Vorn::EntityDescriptor<Config> const&>(*Config::_fwkType());
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config, 0x400 | Flag::bufferHold);
  Ptr<Acl::ServiceAclTypeVrfMap> const child = config->newServiceAclTypeVrfMap(Name("acl"));
  auto const attribute = [](char const* name) {
    return Ptr<Kyn::KynAttr const>(Config::_fwkType()->type_Attr()->attr(Name(name)));
  };
  ASSERT_TRUE(attribute("serviceAclTypeVrfMap"));

  descriptor.childAttrLogIs(attribute("portConfig"), child, log.out);
  EXPECT_TRUE(log.taken().empty());
  descriptor.childAttrLogIs(attribute("serviceAclTypeVrfMap"), child, log.out);
  EXPECT_EQ(log.taken(), Texts{"273 1,0,151,0: str 'acl' eid 5.0"});
  Ptr<Kyn::Entity::KynNboAttrLogSa> const attached =
      child->kynNboAttrLogSa(Ptr<ReplTest::Out const>(log.out));
  ASSERT_TRUE(attached);
  EXPECT_TRUE(attached->flag(Flag::bufferHold));
  EXPECT_FALSE(attached->flag(0x400));

  // The child must have a parent with an adapter on the output.
  Log other;
  EXPECT_THROW(descriptor.childAttrLogIs(attribute("serviceAclTypeVrfMap"), child, other.out),
               Kyn::InternalException);
  EXPECT_THROW(descriptor.childAttrLogIs(attribute("serviceAclTypeVrfMap"), nullptr, log.out),
               Kyn::InternalException);
}

}  // namespace
