// A small entity and a recording reactor for the framework's own tests.
#pragma once

#include <OstraVorn/framework/EntityAttributes.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Fixture {

//  kind   id   name   Name   type           key   default
#define TEST_PROBE_ATTRIBUTES(ROW) ROW(Plain, 258, level, Level, std::uint32_t, void, 0u)

class Probe : public Kyn::Entity {
  KYN_ENTITY(Probe, TEST_PROBE_ATTRIBUTES)
};

// An entity of another type: a Probe reactor must not bind to it.
#define TEST_OTHER_ATTRIBUTES(ROW)

class Other : public Kyn::Entity {
  KYN_ENTITY(Other, TEST_OTHER_ATTRIBUTES)
};

using Log = std::vector<std::string>;

// Logs "tag event" for every handler call. The log must outlive the reactor.
class ProbeReactor : public Probe::Notifiee {
 public:
  ProbeReactor(Log* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  ~ProbeReactor() override { log_->push_back(tag_ + " ended"); }
  ProbeReactor(ProbeReactor const&) = delete;
  ProbeReactor& operator=(ProbeReactor const&) = delete;

  void onLevel() override { record("level"); }
  void onNotificationException(Kyn::AttributeId id) override {
    record("exception " + std::to_string(id));
  }
  void onZeroReferences() override { record("zeroReferences"); }
  bool isStreamAdapter() const override { return streamAdapter; }

  bool streamAdapter = false;
  // Runs after each handler call is logged, with the logged event; may throw.
  std::function<void(std::string const& event)> hook;

 private:
  void record(std::string const& event) {
    log_->push_back(tag_ + " " + event);
    if (hook) {
      hook(event);
    }
  }

  Log* log_;
  std::string tag_;
};

// Registers the reactor with the entity in the order the library's own reactors use.
inline void attach(Kyn::Entity::NotifieeConst& reactor, Kyn::Entity const& entity,
                   bool weak = false) {
  reactor.isRegisteredNotifieeIs(true);
  reactor.notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(&entity));
  if (weak) {
    reactor.isWeakReferenceIs(true);
  }
}

// The reactors of the entity's list, head first.
inline std::vector<Kyn::ListRaw::Link const*> listed(Kyn::Entity const& entity) {
  std::vector<Kyn::ListRaw::Link const*> out;
  for (Kyn::ListRaw::Link const* at = entity.notifieeList().head(); at != nullptr;
       at = at->kynNext()) {
    out.push_back(at);
  }
  return out;
}

}  // namespace Fixture
