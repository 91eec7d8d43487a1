// An entity whose last reference a reactor drops during a change lives until the change
// is over, then ends and leaves its weak reactors without a notifier. As it ends, it tells
// no reactor that is ending itself, and lets nothing that its reactors throw out.
#include <OstraVorn/model/Config.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tests/model/Recorders.h>
#include <utility>
#include <vector>

namespace {

class Dropper : public Vorn::Config::Notifiee {
 public:
  using Vorn::Config::Notifiee::onPortConfig;
  void onPortConfig(Kyn::String8 key) override {
    heard.emplace_back(key.view());
    owner = nullptr;
  }
  void onEnabled() override {
    heard.emplace_back("enabled");
    owner = nullptr;
  }

  Kyn::Ptr<Vorn::Config> owner;
  std::vector<std::string> heard;
};

Kyn::Ptr<Dropper> attachedDropper(Kyn::Ptr<Vorn::Config> const& config) {
  auto dropper = Kyn::make<Dropper>();
  dropper->isRegisteredNotifieeIs(true);
  dropper->notifierIs(config);
  dropper->isWeakReferenceIs(true);
  dropper->owner = config;
  return dropper;
}

TEST(EntityLifetime, RemovingEveryMemberFinishesAfterTheLastReferenceWent) {
  auto config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  config->portConfigIs(Vorn::PortConfig("Ethernet1"));
  config->portConfigIs(Vorn::PortConfig("Ethernet2"));
  auto dropper = attachedDropper(config);
  Vorn::Config* const raw = config.ptr();
  config = nullptr;

  raw->portConfigDelAll();

  EXPECT_EQ(dropper->heard.size(), 2u);
  EXPECT_EQ(dropper->notifier(), nullptr);
}

TEST(EntityLifetime, APlainChangeFinishesAfterTheLastReferenceWent) {
  auto config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  auto dropper = attachedDropper(config);
  auto second = attachedDropper(config);
  Vorn::Config* const raw = config.ptr();
  config = nullptr;
  second->owner = nullptr;

  raw->enabledIs(Vorn::enabledByCli);

  EXPECT_EQ(dropper->heard, std::vector<std::string>{"enabled"});
  EXPECT_EQ(second->heard, std::vector<std::string>{"enabled"});
  EXPECT_EQ(dropper->notifier(), nullptr);
  EXPECT_EQ(second->notifier(), nullptr);
}

// A host's reactor that owns, through a member, the entity that it listens to weakly. The
// entity ends with the reactor, while the reactor's own members end, and tells its reactors
// of its last reference and of its child's removal.
class Owner : public Fixture::ConfigRecorder {
 public:
  Owner(Fixture::Log* log, Kyn::Ptr<Vorn::Config> config)
      : ConfigRecorder(log, "owner"), log_(log), config_(std::move(config)) {
    Fixture::attach(*this, *config_);
  }
  Owner(Owner const&) = delete;
  Owner& operator=(Owner const&) = delete;
  ~Owner() override { log_->push_back("owner ends"); }

 private:
  Fixture::Log* log_;
  Kyn::Ptr<Vorn::Config> config_;
};

TEST(EntityLifetime, AReactorThatEndsIsNotCalledByTheEntityItTakesWithIt) {
  for (bool const behindAnother : {true, false}) {
    SCOPED_TRACE(behindAnother ? "behind another reactor" : "alone");
    Fixture::Log log;
    auto config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
    config->serviceAclTypeVrfMapIs(Kyn::Name("acl"));
    Kyn::Ptr<Fixture::ConfigRecorder> const ahead =
        behindAnother ? Fixture::recorder<Fixture::ConfigRecorder>(&log, "ahead", *config)
                      : nullptr;
    log.clear();
    auto owner = Kyn::make<Owner>(&log, std::move(config));
    owner = nullptr;

    Fixture::Log expected{"owner ends"};
    if (behindAnother) {
      expected.insert(expected.end(), {"ahead zeroReferences", "ahead serviceAclTypeVrfMap"});
      EXPECT_EQ(ahead->notifier(), nullptr);
    }
    EXPECT_EQ(log, expected);
  }
}

// The destructor's removal of the child lets nothing out: a report that throws is dropped and
// the later reactors still hear of the removal.
TEST(EntityLifetime, AReportThatThrowsAsTheChildGoesWithItsParentIsDropped) {
  Fixture::Log log;
  auto config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  config->serviceAclTypeVrfMapIs(Kyn::Name("acl"));
  auto const a = Fixture::recorder<Fixture::ConfigRecorder>(&log, "a", *config);
  auto const b = Fixture::recorder<Fixture::ConfigRecorder>(&log, "b", *config);
  a->hook = [](std::string const& event) {
    if (event != "zeroReferences") {
      throw std::runtime_error(event);
    }
  };
  EXPECT_NO_THROW(config = nullptr);
  EXPECT_EQ(log, (Fixture::Log{"a zeroReferences", "b zeroReferences", "a serviceAclTypeVrfMap",
                               "a exception 273", "b serviceAclTypeVrfMap"}));
  EXPECT_EQ(b->notifier(), nullptr);
}

}  // namespace
