// A first program with libOstraVorn: two processes share one Vorn::Config over a socket.
//
// The parent, the configurator, fills in a Config and publishes it on a Kyn::Peer. The
// child, the monitor, adopts a Config of its own on another Peer; from then on its copy
// follows every change that the configurator makes. A reactor on the monitor's copy hears
// each change and reports it, reading the attribute by name through the reflection
// interface, the way a host does that knows the name of an attribute but not its C++ type.
//
// A Peer opens no socket and starts no thread: it turns changes into bytes and bytes back
// into changes, and the program moves them. Here the two ends are joined by a socket pair.
#include <OstraVorn/OstraVorn.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both ends know the entity by its name; a Peer matches entities by type and name.
char const* const configName = "vorn";

[[noreturn]] void fail(char const* what) {
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
  std::exit(EXIT_FAILURE);
}

// --- Moving the bytes ---------------------------------------------------------------------

// Writes every byte that the Peer has waiting. pending() shows what is ready to leave;
// sent(n) tells the Peer that n of those bytes are gone, after which pending() may show
// more, until it shows nothing.
void sendPending(Kyn::Peer& peer, int socket) {
  for (std::span<std::byte const> bytes = peer.pending(); !bytes.empty(); bytes = peer.pending()) {
    // MSG_NOSIGNAL: if the other end has gone, say so rather than die of SIGPIPE.
    ssize_t const written = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("send");
    }
    peer.sent(static_cast<std::size_t>(written));
  }
}

// Hands the Peer whatever arrives, until the other end closes its side. The bytes may come
// cut anywhere: the Peer keeps an unfinished message until the rest of it arrives. Whatever
// the Peer has to say in return goes out at once.
void receiveUntilClosed(Kyn::Peer& peer, int socket) {
  std::array<std::byte, 4096> buffer{};
  for (;;) {
    ssize_t const count = ::read(socket, buffer.data(), buffer.size());
    if (count == 0) {
      return;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("read");
    }
    peer.received(std::span(buffer.data(), static_cast<std::size_t>(count)));
    sendPending(peer, socket);
  }
}

// --- The configurator ---------------------------------------------------------------------

Vorn::PortConfig port(char const* name, std::uint32_t high, std::uint32_t low) {
  // A PortConfig is a record keyed by its name; its fields are set one by one.
  Vorn::PortConfig record{Kyn::String8(name)};
  record.highThresholdIs(Vorn::QueueLength(high));
  record.lowThresholdIs(Vorn::QueueLength(low));
  record.validThresholdIs(true);
  return record;
}

void configure(int socket) {
  // The entity, with every attribute at its default. Kyn::make is how every counted
  // object is made; the Ptr holds it.
  Kyn::Ptr<Vorn::Config> const config = Kyn::make<Vorn::Config>(Kyn::Name(configName));

  // What is set before publishing goes out in the first sync, all at once.
  config->portConfigIs(port("Ethernet12/34", 5000, 1000));
  config->portConfigIs(port("Ethernet12/35", 8000, 2000));
  Vorn::GlobalThresholdsConfig thresholds;
  thresholds.highThresholdIs(Vorn::QueueLength(20000));
  thresholds.lowThresholdIs(Vorn::QueueLength(4000));
  thresholds.validIs(true);
  config->globalThresholdsConfigIs(thresholds);

  // A Peer is named after the other end; the error of a change made to a read-only copy
  // gives that name ("peerName: monitor").
  Kyn::Peer peer("monitor");
  peer.publish(config);
  sendPending(peer, socket);

  // From now on every change is sent as it is made: one message per change.
  config->enabledIs(Vorn::enabledByCli);
  config->portConfigIs(port("Ethernet12/36", 6000, 1500));
  config->portConfigIs(port("Ethernet12/34", 5500, 1000));  // replaces the member of that name
  config->portConfigDel(Kyn::String8("Ethernet12/35"));
  sendPending(peer, socket);

  // Nothing more to say: close our direction, take what the monitor may still send, and
  // stop when it closes too.
  if (::shutdown(socket, SHUT_WR) != 0) {
    fail("shutdown");
  }
  receiveUntilClosed(peer, socket);
}

// --- The monitor --------------------------------------------------------------------------

// Prints each change of a Config. A Config::Notifiee has one handler per attribute, every
// one doing nothing until overridden; a keyed collection's handler gets the member's key.
// The handlers run after the new value is stored, so reading it here reads the new one.
class ConfigMonitor final : public Vorn::Config::Notifiee {
 public:
  explicit ConfigMonitor(Kyn::Ptr<Vorn::Config> const& config)
      // The entity's generic interface: made by the descriptor of its type, read-only as
      // nothing here changes the Config through it.
      : generic_(Vorn::Config::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(config.ptr()),
                                                     /*readOnly=*/true)) {}

  void onPortConfig(Kyn::String8 key) override { show("portConfig", &key); }
  void onGlobalThresholdsConfig() override { show("globalThresholdsConfig", nullptr); }
  void onEnabled() override { show("enabled", nullptr); }

 private:
  using GenericIf = Kyn::GenericIf;

  // Finds the attribute by name, reads it (the member of that key, for a collection) and
  // prints its text form: the same text that the library reads back into a value.
  void show(char const* name, Kyn::String8 const* key) {
    Kyn::AttributeId const id = generic_->attributeId(Kyn::String8(name));
    if (key == nullptr) {
      Kyn::Ptr<GenericIf> const value = generic_->attributeOp({id, GenericIf::Op::read}, {}, {});
      std::printf("monitor: %s = %s\n", name, value->strRep().charPtr());
      return;
    }
    // The key, too, is handed over as a generic value, made by its type's descriptor.
    Kyn::Ptr<GenericIf const> const keyValue =
        Kyn::typeOf<Kyn::String8>()->genericIf(static_cast<void const*>(key), true);
    // A removed member reads as the default record, so first ask whether it is there.
    Kyn::Ptr<GenericIf> const present =
        generic_->attributeOp({id, GenericIf::Op::contains}, keyValue, {});
    if (!*static_cast<bool const*>(present->voidPtrIs(Kyn::typeOf<bool>()))) {
      std::printf("monitor: %s[%s] removed\n", name, keyValue->strRep().charPtr());
      return;
    }
    Kyn::Ptr<GenericIf> const value =
        generic_->attributeOp({id, GenericIf::Op::read}, keyValue, {});
    std::printf("monitor: %s[%s] = %s\n", name, keyValue->strRep().charPtr(),
                value->strRep().charPtr());
  }

  Kyn::Ptr<GenericIf> generic_;
};

void monitor(int socket) {
  Kyn::Ptr<Vorn::Config> const config = Kyn::make<Vorn::Config>(Kyn::Name(configName));

  // A reactor is bound to its entity (its notifier) and registered to be told of changes.
  // The entity does not keep it: it is told only while something else holds it.
  Kyn::Ptr<ConfigMonitor> const reactor = Kyn::make<ConfigMonitor>(config);
  reactor->isRegisteredNotifieeIs(true);
  reactor->notifierIs(config);

  // When the configurator introduces a Config of this name, the Peer takes ours for it
  // rather than make a new one: everything that arrives is applied to it, and the reactor
  // hears each change as it hears any other.
  Kyn::Peer peer("configurator");
  peer.adopt(config);
  receiveUntilClosed(peer, socket);
  std::printf("monitor: %u ports, done\n", config->portConfig().count());
}

// Runs one side and turns an error into a message and a failing exit status. Every error of
// the library is a Kyn::Exception, a std::exception whose what() says what was refused.
template <class Side>
int run(char const* who, Side const& side) {
  try {
    side();
  } catch (std::exception const& error) {
    std::fprintf(stderr, "%s: %s\n", who, error.what());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

}  // namespace

int main() {
  // Nothing is printed before the fork, so that no buffered text is printed twice.
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) != 0) {
    fail("socketpair");
  }
  pid_t const child = ::fork();
  if (child < 0) {
    fail("fork");
  }
  if (child == 0) {
    // The child keeps one end and closes the other; when it returns, its end closes, and
    // that tells the configurator that the monitor is done.
    ::close(ends[0]);
    return run("monitor", [&] { monitor(ends[1]); });
  }
  ::close(ends[1]);
  int const result = run("configurator", [&] { configure(ends[0]); });
  ::close(ends[0]);

  // The configurator prints only once the monitor has ended, so their lines never mix,
  // and the program ends with both.
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    fail("waitpid");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != EXIT_SUCCESS) {
    std::fprintf(stderr, "configurator: the monitor failed\n");
    return EXIT_FAILURE;
  }
  if (result == EXIT_SUCCESS) {
    std::printf("configurator: the monitor heard every change\n");
  }
  return result;
}
