// Recording reactors for the model's entities, made from their tables: each handler call is
// logged as "tag event", the keyed ones with their key ("tag portConfig eth1"). Every
// handler is overridden, also those the entities must never call, so a wrong call shows in
// the log; the build checks that none is left out.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Fixture {

using Log = std::vector<std::string>;

// The logging shared by all recorders. The log must outlive the recorder.
template <class Notifiee>
class Recording : public Notifiee {
 public:
  Recording(Log* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  Recording(Recording const&) = delete;
  Recording& operator=(Recording const&) = delete;
  ~Recording() override = default;

  void onNotificationException(Kyn::AttributeId id) override {
    record("exception " + std::to_string(id));
  }
  void onZeroReferences() override { record("zeroReferences"); }

  // Runs after each handler call is logged, with the logged event; may throw.
  std::function<void(std::string const& event)> hook;

 protected:
  void record(std::string const& event) {
    log_->push_back(tag_ + " " + event);
    if (hook) {
      hook(event);
    }
  }
  static std::string text(Kyn::String8 const& key) { return std::string(key.view()); }
  template <class Number>
  static std::string text(Number key) {
    return std::to_string(static_cast<long long>(key));
  }

 private:
  Log* log_;
  std::string tag_;
};

// Each row of an entity's table gives its handlers, so a recorder overrides every handler
// that the table declares: a plain attribute or a child one, a keyed one three, a constant
// none.
#define FIXTURE_ON(Name, event)                                                                    \
  void on##Name() override { record(event); }
#define FIXTURE_KEYED(Name, Key, event)                                                            \
  void on##Name(Key key) override { record(std::string(event " ") + text(key)); }                  \
  void on##Name##kynImmediate() override { record(event "kynImmediate"); }                         \
  void on##Name() override { record(event "()"); }
#define FIXTURE_HANDLERS(kind, ...) KYN_DISPATCH(FIXTURE_HANDLERS, kind, __VA_ARGS__)
#define FIXTURE_HANDLERS_Plain(id, name, Name, Type, Key, def) FIXTURE_ON(Name, #name)
#define FIXTURE_HANDLERS_Child(id, name, Name, Type, Key, def) FIXTURE_ON(Name, #name)
#define FIXTURE_HANDLERS_Constant(id, name, Name, Type, Key, def)
#define FIXTURE_HANDLERS_Collection(id, name, Name, Type, Key, def) FIXTURE_KEYED(Name, Key, #name)
#define FIXTURE_HANDLERS_Map(id, name, Name, Type, Key, def) FIXTURE_KEYED(Name, Key, #name)
#define FIXTURE_HANDLERS_View(id, name, Name, Type, Key, def) FIXTURE_KEYED(Name, Key, #name)

// That the recorder Checked, named in the scope of the check, declares each handler itself
// rather than inheriting the reactor's empty one. A keyed attribute's handlers are made
// together, so its immediate handler stands for all three.
#define FIXTURE_OVERRIDES(kind, ...) KYN_DISPATCH(FIXTURE_OVERRIDES, kind, __VA_ARGS__)
#define FIXTURE_OVERRIDES_OF(handler)                                                              \
  static_assert(std::is_same_v<decltype(&Checked::handler), void (Checked::*)()>,                  \
                "the recorder does not override " #handler);
#define FIXTURE_OVERRIDES_Plain(id, name, Name, Type, Key, def) FIXTURE_OVERRIDES_OF(on##Name)
#define FIXTURE_OVERRIDES_Child(id, name, Name, Type, Key, def) FIXTURE_OVERRIDES_OF(on##Name)
#define FIXTURE_OVERRIDES_Constant(id, name, Name, Type, Key, def)
#define FIXTURE_OVERRIDES_Collection(id, name, Name, Type, Key, def)                               \
  FIXTURE_OVERRIDES_OF(on##Name##kynImmediate)
#define FIXTURE_OVERRIDES_Map(id, name, Name, Type, Key, def)                                      \
  FIXTURE_OVERRIDES_OF(on##Name##kynImmediate)
#define FIXTURE_OVERRIDES_View(id, name, Name, Type, Key, def)                                     \
  FIXTURE_OVERRIDES_OF(on##Name##kynImmediate)

#define FIXTURE_RECORDER(Recorder, Entity, TABLE)                                                  \
  class Recorder : public Recording<Entity::Notifiee> {                                            \
   public:                                                                                         \
    using Recording::Recording;                                                                    \
    TABLE(FIXTURE_HANDLERS)                                                                        \
  };                                                                                               \
  namespace Recorder##Overrides {                                                                  \
    using Checked = Recorder;                                                                      \
    TABLE(FIXTURE_OVERRIDES)                                                                       \
  }

FIXTURE_RECORDER(ConfigRecorder, Vorn::Config, VORN_CONFIG_ATTRIBUTES)
FIXTURE_RECORDER(PlatformStatusRecorder, Vorn::PlatformStatus, VORN_PLATFORM_STATUS_ATTRIBUTES)
FIXTURE_RECORDER(HardwarePlatformRecorder, Vorn::Hardware::Platform,
                 VORN_HARDWARE_PLATFORM_ATTRIBUTES)
FIXTURE_RECORDER(StreamingStatusRecorder, Vorn::StreamingStatus, VORN_STREAMING_STATUS_ATTRIBUTES)
FIXTURE_RECORDER(HardwareStatusRecorder, Vorn::Hardware::Status, VORN_HARDWARE_STATUS_ATTRIBUTES)

#undef FIXTURE_RECORDER
#undef FIXTURE_OVERRIDES_View
#undef FIXTURE_OVERRIDES_Map
#undef FIXTURE_OVERRIDES_Collection
#undef FIXTURE_OVERRIDES_Constant
#undef FIXTURE_OVERRIDES_Child
#undef FIXTURE_OVERRIDES_Plain
#undef FIXTURE_OVERRIDES_OF
#undef FIXTURE_OVERRIDES
#undef FIXTURE_HANDLERS_View
#undef FIXTURE_HANDLERS_Map
#undef FIXTURE_HANDLERS_Collection
#undef FIXTURE_HANDLERS_Constant
#undef FIXTURE_HANDLERS_Child
#undef FIXTURE_HANDLERS_Plain
#undef FIXTURE_HANDLERS
#undef FIXTURE_ON
#undef FIXTURE_KEYED

// Registers the recorder with the entity as the library's own reactors do; a weak one
// holds no reference, so the entity ends with the test's last pointer.
inline void attach(Kyn::Entity::NotifieeConst& reactor, Kyn::Entity const& entity,
                   bool weak = true) {
  reactor.isRegisteredNotifieeIs(true);
  reactor.notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(&entity));
  if (weak) {
    reactor.isWeakReferenceIs(true);
  }
}

// A recorder made and attached to the entity.
template <class Recorder>
Kyn::Ptr<Recorder> recorder(Log* log, std::string tag, Kyn::Entity const& entity) {
  Kyn::Ptr<Recorder> made = Kyn::make<Recorder>(log, std::move(tag));
  attach(*made, entity);
  return made;
}

}  // namespace Fixture
