// The entity wrappers: made by the descriptors, over an entity or none, their reactors in
// the entity's list, switching and marking, unwrapping, names, clones and their ends; and
// every attribute of every entity of the schema through read, text, parse and write.
#include <OstraVorn/reflection/EntityWrappers.h>
#include <OstraVorn/types/ModelTypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tests/model/Tables.h>
#include <tests/reflection/Generic.h>
#include <vector>

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::String8;
using Vorn::Config;

using Reactor = Config::GenericIf_::GenericIf_Adapter_;

std::string text(GenericIf const& value) { return std::string(value.strRep().view()); }

// A reactor that logs its tag on each change of enabled.
class Listener final : public Config::Notifiee {
 public:
  Listener(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void onEnabled() override { log_->push_back(tag_); }
  void onPortConfig(Kyn::String8 key) override {
    log_->push_back(tag_ + " " + std::string(key.view()));
  }

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

// A generic reactor that logs the ids it hears and may drop a wrapper while it hears one.
class Hearing final : public GenericIf::Reactor {
 public:
  explicit Hearing(std::vector<std::string>* log) : log_(log) {}
  void onAttribute(GenericIf& value, Kyn::AttributeId id, Ptr<GenericIf const> const&) override {
    log_->push_back("generic " + std::to_string(id) + " " + text(value));
    dropped_ = nullptr;
  }
  // Held until the next change is heard.
  void dropOnHearing(Ptr<GenericIf> value) { dropped_ = std::move(value); }

 private:
  std::vector<std::string>* log_;
  Ptr<GenericIf> dropped_;
};

Ptr<Listener> listen(std::vector<std::string>* log, std::string tag, Config const& entity) {
  Ptr<Listener> made = Kyn::make<Listener>(log, std::move(tag));
  made->isRegisteredNotifieeIs(true);
  made->notifierIs(Ptr<Kyn::PtrInterface const>(&entity));
  made->isWeakReferenceIs(true);
  return made;
}

// An attribute-log adapter, as the entity's list places it: ahead of every other reactor.
class StreamListener final : public Config::Notifiee {
 public:
  explicit StreamListener(std::vector<std::string>* log) : log_(log) {}
  bool isStreamAdapter() const override { return true; }
  void onEnabled() override { log_->emplace_back("stream"); }

 private:
  std::vector<std::string>* log_;
};

// The reactors of the entity's list, in list order.
std::vector<Kyn::PtrInterface::NotifieeConst const*> listOf(Kyn::Entity const& entity) {
  std::vector<Kyn::PtrInterface::NotifieeConst const*> found;
  for (Kyn::ListRaw::Link const* at = entity.notifieeList().head(); at != nullptr;
       at = at->kynNext()) {
    found.push_back(at);
  }
  return found;
}

Ptr<Config::GenericIf_> wrap(Ptr<Config> const& entity, bool readOnly = false) {
  Ptr<GenericIf> const made =
      Config::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(entity.ptr()), readOnly);
  return Ptr<Config::GenericIf_>(dynamic_cast<Config::GenericIf_*>(made.ptr()));
}

TEST(EntityWrapperTest, TheReactorStandsAtTheTailAndHandsEveryChangeOn) {
  auto const entity = Kyn::make<Config>(Kyn::Name("config"));
  std::vector<std::string> log;
  Ptr<Listener> const before = listen(&log, "before", *entity);
  Ptr<Config::GenericIf_> const wrapper = wrap(entity);
  Ptr<Listener> const after = listen(&log, "after", *entity);

  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->obj(), entity.ptr());
  EXPECT_TRUE(wrapper->hasNotificationActive());
  EXPECT_FALSE(wrapper->isRegisteredNotifiee());
  Reactor* const reactor = wrapper->reactor();
  EXPECT_EQ(listOf(*entity), (std::vector<Kyn::PtrInterface::NotifieeConst const*>{
                                 before.ptr(), reactor, after.ptr()}));
  EXPECT_EQ(reactor->kynRawReactor(), wrapper.ptr());
  EXPECT_TRUE(reactor->isWeakReference());

  // Off on either takes the reactor out; on puts it back at the tail.
  wrapper->hasNotificationActiveIs(false);
  EXPECT_FALSE(reactor->hasNotificationActive());
  EXPECT_EQ(listOf(*entity).size(), 2u);
  Ptr<Listener> const later = listen(&log, "later", *entity);
  reactor->hasNotificationActiveIs(true);
  EXPECT_TRUE(wrapper->hasNotificationActive());
  EXPECT_EQ(listOf(*entity).back(), reactor);

  // A clone has an reactor of its own; the end of one wrapper unlinks only its own.
  Ptr<GenericIf> clone = wrapper->clone();
  EXPECT_EQ(listOf(*entity).size(), 5u);
  EXPECT_EQ(dynamic_cast<Kyn::GenericIfEntity&>(*clone).obj(), entity.ptr());
  clone = nullptr;
  EXPECT_EQ(listOf(*entity).size(), 4u);
  EXPECT_EQ(listOf(*entity).back(), reactor);

  // A reflective change is heard by the typed reactors as a typed one is, and by the
  // wrapper's generic reactors from where its reactor stands.
  auto const hearing = Kyn::make<Hearing>(&log);
  wrapper->genericReactorIs(hearing);
  auto const stream = Kyn::make<StreamListener>(&log);
  stream->isRegisteredNotifieeIs(true);
  stream->notifierIs(Ptr<Kyn::PtrInterface const>(entity));
  stream->isWeakReferenceIs(true);
  op(*wrapper, 261, Op::write, nullptr, generic(Vorn::enabledByCli));
  std::string const heard = "generic 261 " + text(*wrapper);
  EXPECT_EQ(log, (std::vector<std::string>{"stream", "before", "after", "later", heard}));
  stream->notifierIs(nullptr);

  log.clear();
  entity->portConfigIs(Vorn::PortConfig(String8("eth1")));
  EXPECT_EQ(log, (std::vector<std::string>{"before eth1", "after eth1", "later eth1",
                                           "generic 258 " + text(*wrapper)}));
  EXPECT_EQ(reactor->portConfigDeferral.lastKey, String8("eth1"));
}

// A generic reactor may drop the wrapper's last reference while it hears it.
TEST(EntityWrapperTest, AReactorThatDropsTheWrapperLeavesItWhole) {
  auto const entity = Kyn::make<Config>(Kyn::Name("config"));
  std::vector<std::string> log;
  auto const hearing = Kyn::make<Hearing>(&log);
  Ptr<Config::GenericIf_> wrapper = wrap(entity);
  wrapper->genericReactorIs(hearing);
  wrapper->genericReactorIs(hearing);
  EXPECT_EQ(wrapper->genericReactorCount(), 1u);
  hearing->dropOnHearing(wrapper);
  wrapper = nullptr;
  entity->enabledIs(Vorn::enabledByCli);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(entity->notifieeList().count(), 0u);
  entity->enabledIs(Vorn::disabledByCli);
  EXPECT_EQ(log.size(), 1u);
}

// The same while it hears a change made through the wrapper itself: the operation still
// hands its result out.
TEST(EntityWrapperTest, AReactorMayDropTheWrapperDuringItsOwnChange) {
  auto const entity = Kyn::make<Config>(Kyn::Name("config"));
  entity->portConfigIs(Vorn::PortConfig(String8("eth1")));
  std::vector<std::string> log;
  auto const hearing = Kyn::make<Hearing>(&log);
  Ptr<Config::GenericIf_> wrapper = wrap(entity);
  wrapper->genericReactorIs(hearing);
  GenericIf& held = *wrapper;
  hearing->dropOnHearing(wrapper);
  wrapper = nullptr;
  Ptr<GenericIf> const removed = op(held, 258, Op::del, generic(String8("eth1")));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(native<Vorn::PortConfig>(*removed).name(), String8("eth1"));
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(entity->notifieeList().count(), 0u);
}

TEST(EntityWrapperTest, MarkingSwitchesBothOffAndUnmarkingOnlyTheReactorOn) {
  auto const entity = Kyn::make<Config>(Kyn::Name("config"));
  Ptr<Config::GenericIf_> const wrapper = wrap(entity);
  Reactor* const reactor = wrapper->reactor();

  wrapper->kynDoZombieReactors(true);
  EXPECT_TRUE(wrapper->kynMarkedForDeletion());
  EXPECT_TRUE(reactor->kynMarkedForDeletion());
  EXPECT_FALSE(wrapper->hasNotificationActive());
  EXPECT_TRUE(listOf(*entity).empty());

  wrapper->kynDoZombieReactors(false);
  EXPECT_FALSE(reactor->kynMarkedForDeletion());
  EXPECT_TRUE(reactor->hasNotificationActive());
  EXPECT_FALSE(wrapper->hasNotificationActive());
  EXPECT_EQ(listOf(*entity).size(), 1u);

  // The loss of the entity's last reference switches the reactor off.
  reactor->onZeroReferences();
  EXPECT_FALSE(reactor->hasNotificationActive());
  EXPECT_TRUE(listOf(*entity).empty());
}

TEST(EntityWrapperTest, TheWrapperKeepsItsEntityAndItsAdapterDoesNot) {
  auto entity = Kyn::make<Config>(Kyn::Name("config"));
  Config const* const raw = entity.ptr();
  Ptr<Config::GenericIf_> wrapper = wrap(entity, true);
  entity = nullptr;
  EXPECT_EQ(wrapper->obj(), raw);
  EXPECT_EQ(wrapper->obj()->name(), Kyn::Name("config"));
  EXPECT_EQ(wrapper->reactor()->notifier(), raw);
  Ptr<GenericIf> const clone = wrapper->clone();
  EXPECT_TRUE(clone->isReadOnly());
  EXPECT_EQ(clone->voidPtrIs(Config::_fwkType()), static_cast<Kyn::Entity const*>(raw));
  wrapper = nullptr;
  // The clone holds the entity now; its end ends the entity and the sanitizers watch it.
  EXPECT_EQ(dynamic_cast<Kyn::GenericIfEntity&>(*clone).obj()->notifieeList().count(), 1u);
}

TEST(EntityWrapperTest, TypeNamesAndUnwrapping) {
  auto const entity = Kyn::make<Vorn::Hardware::Status>(Kyn::Name("status"));
  Ptr<GenericIf> const wrapper = Vorn::Hardware::Status::_fwkType()->genericIf(
      static_cast<Kyn::PtrInterface*>(entity.ptr()), false);
  EXPECT_EQ(wrapper->type(), Vorn::Hardware::Status::_fwkType());
  EXPECT_EQ(wrapper->voidPtrIs(Vorn::Hardware::Status::_fwkType()),
            static_cast<Kyn::Entity const*>(entity.ptr()));
  EXPECT_EQ(wrapper->voidPtrIs(Kyn::Entity::_fwkType()),
            static_cast<Kyn::Entity const*>(entity.ptr()));
  EXPECT_EQ(wrapper->voidPtrIs(Kyn::PtrInterface::_fwkType()),
            static_cast<Kyn::PtrInterface const*>(entity.ptr()));
  expectError<GenericIf::TypeException>(
      [&] { wrapper->voidPtrIs(Vorn::PlatformStatus::_fwkType()); }, "Status");
  expectError<GenericIf::TypeException>([&] { wrapper->voidPtrIs(Vorn::QueueLength::_fwkType()); },
                                        "Status");

  EXPECT_EQ(wrapper->attributeId("maxQueueLenPerSpeed"), 264);
  EXPECT_EQ(wrapper->attributeId("name"), 2);
  EXPECT_EQ(wrapper->attributeId("kynHasAttrLogInterface"), Kyn::Entity::hasAttrLogInterfaceId);
  expectError<GenericIf::UnknownAttrException>([&] { wrapper->attributeId("nosuch"); }, "nosuch");

  // The base's attributes, answered for every entity.
  EXPECT_TRUE(native<bool>(*op(*wrapper, Kyn::Entity::hasAttrLogInterfaceId, Op::read)));
  EXPECT_EQ(native<Kyn::Name>(*op(*wrapper, 2, Op::read)), Kyn::Name("status"));
  Kyn::AttributeId const pastLast = Tables::pastLastId<Vorn::Hardware::Status>();
  expectError<GenericIf::UnknownAttrException>([&] { op(*wrapper, pastLast, Op::read); },
                                               std::to_string(pastLast));

  // The text of the reference names the entity again.
  Ptr<GenericIf> const parsed =
      Vorn::Hardware::Status::_fwkType()->genericIf(wrapper->strRep(), true);
  EXPECT_EQ(dynamic_cast<Kyn::GenericIfEntity&>(*parsed).obj(), entity.ptr());
  EXPECT_TRUE(parsed->isReadOnly());
}

// An object of another class, null, or a null reference gives a wrapper without an
// entity, unbound, which raises Kyn::RangeException where it needs one.
TEST(EntityWrapperTest, WithoutAnEntityTheWrapperIsUnbound) {
  auto const other = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("other"));
  std::vector<Ptr<GenericIf>> wrappers = {
      Config::_fwkType()->genericIf_(static_cast<Kyn::PtrInterface*>(other.ptr()), false),
      Config::_fwkType()->genericIf_(nullptr, false),
      Config::_fwkType()->genericIf(String8("None"), false),
  };
  for (Ptr<GenericIf> const& wrapper : wrappers) {
    auto& entityWrapper = dynamic_cast<Config::GenericIf_&>(*wrapper);
    EXPECT_EQ(entityWrapper.obj(), nullptr);
    EXPECT_EQ(entityWrapper.notifier(), nullptr);
    EXPECT_EQ(entityWrapper.reactor()->notifier(), nullptr);
    EXPECT_EQ(wrapper->voidPtrIs(Config::_fwkType()), nullptr);
    EXPECT_THROW(op(*wrapper, 261, Op::read), Kyn::RangeException);
    EXPECT_THROW(op(*wrapper, 258, Op::count), Kyn::RangeException);
    EXPECT_THROW(op(*wrapper, 261, Op::write, nullptr, generic(Vorn::enabledByCli)),
                 Kyn::RangeException);
    // The tests that need no entity come first.
    expectError<GenericIf::TypeException>([&] { op(*wrapper, 258, Op::read); }, "name");
    EXPECT_EQ(text(*wrapper), "None");
  }
  EXPECT_TRUE(other->notifieeList().count() == 0);

  // Rebinding to an object of another class leaves the wrapper without an entity.
  auto const entity = Kyn::make<Config>(Kyn::Name("config"));
  Ptr<Config::GenericIf_> const wrapper = wrap(entity);
  wrapper->notifierIs(Ptr<Kyn::PtrInterface const>(other.ptr()));
  EXPECT_EQ(wrapper->obj(), nullptr);
  EXPECT_EQ(entity->notifieeList().count(), 0u);
  EXPECT_THROW(op(*wrapper, 261, Op::read), Kyn::RangeException);

  // Of a null entity the runtime makes no wrapper at all.
  EXPECT_EQ(Config::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(nullptr), false),
            nullptr);
}

// Every attribute that each entity's descriptor declares, found by its name, read, written
// as text, parsed back by the descriptor of its type and written again; a write of the
// value read changes nothing that a read shows.
TEST(EntityWrapperTest, EveryAttributeOfTheSchemaThroughReadTextParseAndWrite) {
  std::vector<Kyn::KynType const*> entities;
  std::size_t ownAttributes = 0;  // the rows of their tables
#define ENTITY_TYPE_OF_ROW(kind, space, Type) ENTITY_TYPE_OF_##kind(space, Type)
#define ENTITY_TYPE_OF_Entity(space, Type)                                                         \
  entities.push_back(space::Type::_fwkType());                                                     \
  ownAttributes += Tables::attributeCount<space::Type>();
#define ENTITY_TYPE_OF_Value(space, Type)
#define ENTITY_TYPE_OF_Enumeration(space, Type)
  VORN_MODEL_TYPES(ENTITY_TYPE_OF_ROW)
#undef ENTITY_TYPE_OF_Enumeration
#undef ENTITY_TYPE_OF_Value
#undef ENTITY_TYPE_OF_Entity
#undef ENTITY_TYPE_OF_ROW
  ASSERT_EQ(entities.size(), 5u);

  // The entity base's attributes, which every entity inherits, are the runtime's.
  std::vector<Kyn::AttributeId> inherited = {Kyn::Entity::hasAttrLogInterfaceId};
  for (Kyn::KynType::AttributeQ::IteratorConst at(&Kyn::Entity::_fwkType()->attributeQ()); at;
       at.advance()) {
    inherited.push_back(at.ptr()->id());
  }
  std::size_t walked = 0;
  for (Kyn::KynType const* const type : entities) {
    Ptr<Kyn::Entity> const entity = type->newEntity(Kyn::Name("walked"));
    Ptr<GenericIf> const wrapper =
        type->genericIf(static_cast<Kyn::PtrInterface*>(entity.ptr()), false);
    for (Kyn::KynType::AttributeQ::IteratorConst at(&type->attributeQ()); at; at.advance()) {
      Kyn::KynAttr const& attr = *at.ptr();
      SCOPED_TRACE(std::string(type->name().view()) + "." + std::string(attr.name().view()));
      Kyn::AttributeId const id = wrapper->attributeId(attr.name());
      EXPECT_EQ(id, attr.id());
      if (std::find(inherited.begin(), inherited.end(), id) != inherited.end()) {
        continue;
      }
      ++walked;
      if (attr.type()->isEntity()) {
        EXPECT_EQ(op(*wrapper, id, Op::read), nullptr);
        Ptr<GenericIf> const child =
            op(*wrapper, id, Op::write, nullptr, list({generic(Kyn::Name("child"))}));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->type(), attr.type());
        EXPECT_EQ(text(*child), text(*op(*wrapper, id, Op::read)));
        EXPECT_EQ(text(*op(*wrapper, id, Op::del)), text(*child));
        EXPECT_EQ(op(*wrapper, id, Op::read), nullptr);
        continue;
      }
      Ptr<GenericIf const> key;
      if (attr.keyType() != nullptr) {
        key = attr.keyType()->genericIf(static_cast<void const*>(nullptr), false);
      }
      Ptr<GenericIf> const read = op(*wrapper, id, Op::read, key);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->type(), attr.type());
      String8 const written = read->strRep();
      Ptr<GenericIf> const parsed = attr.type()->genericIf(written, false);
      EXPECT_EQ(parsed->strRep(), written);
      // A record collection keys its members by the record's own key field.
      bool const ownKey = !attr.keyField().empty();
      try {
        EXPECT_EQ(op(*wrapper, id, Op::write, ownKey ? nullptr : key, parsed), nullptr);
      } catch (GenericIf::OpNotSupportedException const& constant) {
        EXPECT_EQ(constant.code(), Op::write);
      }
      EXPECT_EQ(op(*wrapper, id, Op::read, key)->strRep(), written);
    }
  }
  EXPECT_EQ(walked, ownAttributes);
}

}  // namespace
