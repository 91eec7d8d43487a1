// An entity whose last reference a reactor drops during a change lives until the change
// is over, then ends and leaves its weak reactors without a notifier.
#include <OstraVorn/model/Config.h>

#include <gtest/gtest.h>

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

}  // namespace
