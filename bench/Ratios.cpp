// The library against its peers, each row's two sides in one process: for every row the
// median time of the library's side over the median time of the peer's side, and the most
// that the ratio may be. Every side checks afterwards that it did its work: each reactor
// heard each change, the peer holds what was sent, the text read back is the record. Two
// figures compare the library with itself: the cost per port of a sync of a million ports
// over that of 100,000, and, within one drain of 100,000 changed members behind a stalled
// peer, the cost per byte of its late flushes over that of its early ones.
//
//   ostravorn_bench [--quick | --iterations=N] [benchmark flags]
//
// Every benchmark runs nine times, the repetitions of all of them in a random order, and
// the medians count. --quick runs every benchmark once, very briefly: it shows that they
// build and run, and its numbers mean nothing. --iterations=N runs every benchmark once for
// exactly N iterations, for a profiler: two runs that differ only in N give the cost of
// one iteration without the setting up.
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/types/TextForm.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <map>
#include <memory>
#include <sigc++/sigc++.h>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Ports.h"

namespace {

using benchmark::State;
using Kyn::Ptr;
using Kyn::String8;
using Vorn::Config;

Ptr<Config> copyOn(Kyn::Peer const& peer) {
  Ptr<Kyn::Entity> const found = peer.entity(Kyn::Name("config"));
  return Ptr<Config>(dynamic_cast<Config*>(found.ptr()));
}

// Large sources are built once for all the benchmarks that read them.
Ptr<Config> const& ourSource(std::uint32_t ports) {
  static std::map<std::uint32_t, Ptr<Config>> made;
  Ptr<Config>& config = made[ports];
  if (!config) {
    config = bench::ourConfig(ports);
  }
  return config;
}

peer::Config const& peerSource(std::uint32_t ports) {
  static std::map<std::uint32_t, std::unique_ptr<peer::Config>> made;
  std::unique_ptr<peer::Config>& config = made[ports];
  if (!config) {
    config = std::make_unique<peer::Config>();
    bench::fillPeerConfig(*config, ports);
  }
  return *config;
}

// One change heard by reactors: a scalar set to a new value each time, every reactor
// counting what it hears; the peer stores the value and emits a signal to as many slots.
class Counter final : public Config::Notifiee {
 public:
  void onMaxConnections() override { ++heard; }
  std::int64_t heard = 0;
};

void ourChange(State& state, int reactors) {
  Ptr<Config> const config = Kyn::make<Config>(Kyn::Name("config"));
  std::vector<Ptr<Counter>> counters;
  for (int made = 0; made < reactors; ++made) {
    Ptr<Counter> const counter = Kyn::make<Counter>();
    counter->isRegisteredNotifieeIs(true);
    counter->notifierIs(config);
    counter->isWeakReferenceIs(true);
    counters.push_back(counter);
  }
  std::uint16_t value = 0;
  for (auto _ : state) {
    value ^= 1u;
    config->maxConnectionsIs(value);
  }
  for (Ptr<Counter> const& counter : counters) {
    if (counter->heard != state.iterations()) {
      state.SkipWithError("a reactor missed a change");
    }
  }
}

// Hides a value from the optimiser, so that the test of a change is made at run time as
// the library makes it. (Google Benchmark's DoNotOptimize of a small writable value gives
// it two constraint alternatives, which g++ 12 can get wrong.)
template <class T>
void hidden(T& value) {
  asm volatile("" : "+r"(value));
}

void peerChange(State& state, int slots) {
  sigc::signal<void()> changed;
  std::vector<std::int64_t> heard(static_cast<std::size_t>(slots));
  for (std::int64_t& count : heard) {
    changed.connect([&count] { ++count; });
  }
  std::uint32_t stored = 10;
  std::uint32_t value = 0;
  for (auto _ : state) {
    value ^= 1u;
    hidden(value);
    if (stored != value) {
      stored = value;
      changed.emit();
    }
  }
  benchmark::DoNotOptimize(std::as_const(stored));
  for (std::int64_t const count : heard) {
    if (count != state.iterations()) {
      state.SkipWithError("a slot missed a change");
    }
  }
}

// A member found by its key and copied out, the keys in shuffled order. Each side's keys
// are its own strings, made apart from the ones that the table holds.
void ourLookup(State& state, std::uint32_t ports) {
  Ptr<Config> const& config = ourSource(ports);
  std::vector<String8> keys;
  for (std::uint32_t const index : bench::shuffled(ports)) {
    keys.emplace_back(bench::portName(index));
  }
  std::size_t at = 0;
  for (auto _ : state) {
    Vorn::PortConfig const port = config->portConfig(keys[at]);
    benchmark::DoNotOptimize(port);
    if (++at == keys.size()) {
      at = 0;
    }
  }
  if (config->portConfig(keys.front()).name() != keys.front()) {
    state.SkipWithError("a key was not found");
  }
}

struct PeerPort {
  std::string name;
  std::uint32_t highThreshold = 0;
  std::uint32_t lowThreshold = 0;
  bool validThreshold = false;
  bool mirroringEnabled = true;
  bool disabled = false;
};

void peerLookup(State& state, std::uint32_t ports) {
  std::unordered_map<std::string, PeerPort> table;
  for (std::uint32_t index = 0; index < ports; ++index) {
    std::string const name = bench::portName(index);
    table.emplace(name, PeerPort{name, bench::highOf(index), bench::lowOf(index), true});
  }
  std::vector<std::string> keys;
  for (std::uint32_t const index : bench::shuffled(ports)) {
    keys.push_back(bench::portName(index));
  }
  std::size_t at = 0;
  for (auto _ : state) {
    auto const found = table.find(keys[at]);
    PeerPort const port = found->second;
    benchmark::DoNotOptimize(port);
    if (++at == keys.size()) {
      at = 0;
    }
  }
  if (table.find(keys.front()) == table.end()) {
    state.SkipWithError("a key was not found");
  }
}

// One member of 1,000 changed at one end and applied at the other. The library's two
// Peers are joined in memory; the peer serializes the changed entry, parses it and stores
// it in the receiving map.
constexpr std::uint32_t memberPorts = 1000;
constexpr std::uint32_t firstChangedHigh = 1000000;

void ourMember(State& state) {
  Ptr<Config> const source = bench::ourConfig(memberPorts);
  Kyn::Peer a("b");
  Kyn::Peer b("a");
  a.publish(source);
  bench::settle(a, b);
  Ptr<Config> const copy = copyOn(b);
  std::vector<std::uint32_t> const order = bench::shuffled(memberPorts);
  std::vector<String8> keys;
  for (std::uint32_t const index : order) {
    keys.emplace_back(bench::portName(index));
  }
  std::size_t at = 0;
  std::uint32_t high = firstChangedHigh;
  for (auto _ : state) {
    source->portConfigIs(bench::ourPort(keys[at], order[at], ++high));
    std::span<std::byte const> const bytes = a.pending();
    b.received(bytes);
    a.sent(bytes.size());
    if (++at == keys.size()) {
      at = 0;
    }
  }
  std::size_t const last = (at + keys.size() - 1) % keys.size();
  if (!copy || copy->portConfig(keys[last]).highThreshold().value() != high ||
      !a.pending().empty() || !b.pending().empty()) {
    state.SkipWithError("the change did not reach the other end");
  }
}

void peerMember(State& state) {
  peer::Config sender;
  bench::fillPeerConfig(sender, memberPorts);
  peer::Config receiver = sender;
  std::vector<std::uint32_t> const order = bench::shuffled(memberPorts);
  std::vector<std::string> keys;
  for (std::uint32_t const index : order) {
    keys.push_back(bench::portName(index));
  }
  std::string wire;
  std::size_t at = 0;
  std::uint32_t high = firstChangedHigh;
  for (auto _ : state) {
    peer::PortConfig& entry = sender.mutable_portconfig()->at(keys[at]);
    entry.set_highthreshold(++high);
    entry.SerializeToString(&wire);
    peer::PortConfig parsed;
    parsed.ParseFromString(wire);
    (*receiver.mutable_portconfig())[parsed.name()] = std::move(parsed);
    if (++at == keys.size()) {
      at = 0;
    }
  }
  std::size_t const last = (at + keys.size() - 1) % keys.size();
  if (receiver.portconfig().at(keys[last]).highthreshold() != high) {
    state.SkipWithError("the change did not reach the receiver");
  }
}

// A whole Config sent to an end that holds nothing, and the copy dropped again; the peer
// serializes the message and parses it into an empty one.
void ourSync(State& state, std::uint32_t ports) {
  Ptr<Config> const& source = ourSource(ports);
  for (auto _ : state) {
    Kyn::Peer a("b");
    Kyn::Peer b("a");
    a.publish(source);
    bench::settle(a, b);
    Ptr<Config> const copy = copyOn(b);
    if (!copy || copy->portConfig().size() != ports) {
      state.SkipWithError("the copy is not whole");
      break;
    }
  }
}

void peerSync(State& state, std::uint32_t ports) {
  peer::Config const& source = peerSource(ports);
  for (auto _ : state) {
    std::string const wire = source.SerializeAsString();
    peer::Config copy;
    if (!copy.ParseFromString(wire) || copy.portconfig_size() != static_cast<int>(ports)) {
      state.SkipWithError("the copy is not whole");
      break;
    }
    benchmark::DoNotOptimize(copy);
  }
}

// A scalar found by its name and read through the generic interface, against the peer's
// reflection.
constexpr std::uint16_t readConnections = 77;

void ourByName(State& state) {
  Ptr<Config> const config = Kyn::make<Config>(Kyn::Name("config"));
  config->maxConnectionsIs(readConnections);
  Ptr<Kyn::GenericIf> const wrapper =
      Config::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(config.ptr()), false);
  String8 const name("maxConnections");
  Ptr<Kyn::KynType const> const type(Kyn::typeOf<std::uint16_t>());
  std::uint16_t read = 0;
  for (auto _ : state) {
    Kyn::AttributeId const id = wrapper->attributeId(name);
    Ptr<Kyn::GenericIf> const value =
        wrapper->attributeOp({id, Kyn::GenericIf::Op::read}, nullptr, nullptr);
    read = *static_cast<std::uint16_t const*>(value->voidPtrIs(type));
    benchmark::DoNotOptimize(std::as_const(read));
  }
  if (read != readConnections) {
    state.SkipWithError("the value read is not the one set");
  }
}

void peerByName(State& state) {
  peer::Config message;
  message.set_maxconnections(readConnections);
  google::protobuf::Message const& generic = message;
  std::string const name("maxConnections");
  std::uint32_t read = 0;
  for (auto _ : state) {
    google::protobuf::FieldDescriptor const* const field =
        generic.GetDescriptor()->FindFieldByName(name);
    read = generic.GetReflection()->GetUInt32(generic, field);
    benchmark::DoNotOptimize(std::as_const(read));
  }
  if (read != readConnections) {
    state.SkipWithError("the value read is not the one set");
  }
}

// A PortConfig written as text and read back.
constexpr std::uint32_t textPort = 1234;

void ourText(State& state) {
  Vorn::PortConfig const port =
      bench::ourPort(String8(bench::portName(textPort)), textPort, bench::highOf(textPort));
  Vorn::PortConfig back;
  for (auto _ : state) {
    String8 const text = Vorn::valueToStrep(port);
    back = Kyn::strepToValue<Vorn::PortConfig>(text);
    benchmark::DoNotOptimize(back);
  }
  if (!(back == port)) {
    state.SkipWithError("the text does not read back as the record");
  }
}

void peerText(State& state) {
  peer::PortConfig port;
  bench::fillPeerPort(port, bench::portName(textPort), textPort, bench::highOf(textPort));
  peer::PortConfig back;
  for (auto _ : state) {
    std::string text;
    google::protobuf::TextFormat::PrintToString(port, &text);
    back.Clear();
    google::protobuf::TextFormat::ParseFromString(text, &back);
    benchmark::DoNotOptimize(back);
  }
  if (back.SerializeAsString() != port.SerializeAsString()) {
    state.SkipWithError("the text does not read back as the message");
  }
}

// Draining dirty members after a stall: every member of a Config changes while the host takes
// no bytes, so each change waits as a key in the flow-out record; then the host takes the bytes
// flush by flush. Within that one drain: the cost per byte of the last quarter of the flushes over
// that of the first quarter, so that a flush whose walk grew with the keys already drained
// shows, and the cache does not (both quarters walk the same tables). Neither counts the
// first flush, which hands over the bytes written before the stall, nor the last, which
// ends the flow-out record and gives its tables back.
struct DrainFigure {
  double earlyPerByte = 0;
  double latePerByte = 0;
};

constexpr std::uint32_t drainedMembers = 100000;

DrainFigure drain(std::uint32_t bufferBytes, std::uint32_t ports) {
  using Clock = std::chrono::steady_clock;
  Ptr<Config> const source = bench::ourConfig(ports);
  Kyn::Peer a("b", bufferBytes);
  Kyn::Peer b("a");
  a.publish(source);
  bench::settle(a, b);
  for (std::uint32_t index = 0; index < ports; ++index) {
    source->portConfigIs(
        bench::ourPort(String8(bench::portName(index)), index, firstChangedHigh + index));
  }
  struct Flush {
    double seconds;
    std::size_t bytes;
  };
  std::vector<Flush> flushes;
  for (;;) {
    Clock::time_point const start = Clock::now();
    std::span<std::byte const> const bytes = a.pending();
    double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (bytes.empty()) {
      break;
    }
    flushes.push_back({seconds, bytes.size()});
    b.received(bytes);
    a.sent(bytes.size());
  }
  Ptr<Config> const copy = copyOn(b);
  std::uint32_t const last = ports - 1;
  if (!copy || flushes.size() < 9 ||
      copy->portConfig(String8(bench::portName(last))).highThreshold().value() !=
          firstChangedHigh + last) {
    return {};
  }
  std::size_t const quarter = (flushes.size() - 2) / 4;
  auto const perByte = [&](std::size_t from) {
    double seconds = 0;
    std::size_t bytes = 0;
    for (std::size_t at = from; at < from + quarter; ++at) {
      seconds += flushes[at].seconds;
      bytes += flushes[at].bytes;
    }
    return seconds / static_cast<double>(bytes);
  };
  return {perByte(1), perByte(flushes.size() - 1 - quarter)};
}

// The median figure of a few drains.
DrainFigure medianDrain(std::uint32_t bufferBytes, std::uint32_t ports, int drains) {
  std::vector<DrainFigure> figures;
  for (int made = 0; made < drains; ++made) {
    figures.push_back(drain(bufferBytes, ports));
  }
  auto const ratio = [](DrainFigure const& figure) {
    return figure.earlyPerByte > 0 ? figure.latePerByte / figure.earlyPerByte : 0.0;
  };
  std::sort(figures.begin(), figures.end(), [&](DrainFigure const& one, DrainFigure const& other) {
    return ratio(one) < ratio(other);
  });
  return figures[figures.size() / 2];
}

// Keeps the median of every benchmark (the single run when there is one repetition),
// in seconds, and whether any run failed its check.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const& runs) override {
    for (Run const& run : runs) {
      std::string const& name = run.run_name.function_name;
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      double const seconds =
          run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[name] = seconds;
      } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        medians_[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double median(std::string const& name) const {
    auto const found = medians_.find(name);
    return found == medians_.end() ? 0.0 : found->second;
  }
  bool failed() const noexcept { return failed_; }

 private:
  std::map<std::string, double> medians_;
  bool failed_ = false;
};

struct Row {
  std::string work;
  std::string name;
  double atMost;
  std::function<void(State&)> ours;
  std::function<void(State&)> peer;
};

std::string timeText(double seconds) {
  char text[32];
  if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else if (seconds >= 1e-6) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  }
  return text;
}

void printFigure(std::string const& work, std::string const& ours, std::string const& peer,
                 double ratio, double atMost) {
  std::printf("%-52s %12s %12s %8.2f %8.2f  %s\n", work.c_str(), ours.c_str(), peer.c_str(), ratio,
              atMost, ratio > 0 && ratio <= atMost ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  benchmark::IterationCount iterations = 0;
  std::vector<char*> arguments;
  constexpr std::string_view iterationsFlag = "--iterations=";
  for (int at = 0; at < argc; ++at) {
    std::string_view const argument = argv[at];
    if (argument == "--quick") {
      quick = true;
    } else if (argument.starts_with(iterationsFlag)) {
      iterations = std::strtoll(argument.substr(iterationsFlag.size()).data(), nullptr, 10);
      if (iterations <= 0) {
        std::fprintf(stderr, "%s: --iterations needs a count above 0\n", argv[0]);
        return 2;
      }
    } else {
      arguments.push_back(argv[at]);
    }
  }
  bool const once = quick || iterations > 0;
  // The repetitions of all the benchmarks run in a random order, so that a disturbance of
  // the machine falls on both sides of a row alike. A flag given later overrides this one.
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  if (!once) {
    arguments.insert(arguments.begin() + 1, interleaving.data());
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
    return 2;
  }

  std::vector<Row> const rows = {
      {"one change heard by 1 reactor (sigc++ emission)", "change/1", 0.5,
       [](State& s) { ourChange(s, 1); }, [](State& s) { peerChange(s, 1); }},
      {"one change heard by 8 reactors (sigc++ emission)", "change/8", 1.0,
       [](State& s) { ourChange(s, 8); }, [](State& s) { peerChange(s, 8); }},
      {"portConfig(key), 1,000 members (unordered_map)", "lookup/1000", 1.0,
       [](State& s) { ourLookup(s, 1000); }, [](State& s) { peerLookup(s, 1000); }},
      {"portConfig(key), 100,000 members (unordered_map)", "lookup/100000", 1.2,
       [](State& s) { ourLookup(s, 100000); }, [](State& s) { peerLookup(s, 100000); }},
      {"one member of 1,000 applied at the peer (protobuf)", "member/1000", 1.0, ourMember,
       peerMember},
      {"whole sync of 1,000 ports (protobuf)", "sync/1000", 1.0, [](State& s) { ourSync(s, 1000); },
       [](State& s) { peerSync(s, 1000); }},
      {"whole sync of 100,000 ports (protobuf)", "sync/100000", 1.0,
       [](State& s) { ourSync(s, 100000); }, [](State& s) { peerSync(s, 100000); }},
      {"a scalar found by name and read (protobuf reflection)", "byName", 0.7, ourByName,
       peerByName},
      {"PortConfig to text and back (protobuf TextFormat)", "text", 0.5, ourText, peerText},
  };
  auto const runs = [&](benchmark::internal::Benchmark* benchmark, int repetitions) {
    benchmark->Repetitions(once ? 1 : repetitions)->ReportAggregatesOnly(true);
    if (iterations > 0) {
      benchmark->Iterations(iterations);
    } else {
      benchmark->MinTime(quick ? 0.01 : 0.2);
    }
    return benchmark;
  };
  for (Row const& row : rows) {
    for (auto const& [side, body] : {std::pair("/ours", row.ours), std::pair("/peer", row.peer)}) {
      runs(benchmark::RegisterBenchmark((row.name + side).c_str(), body), 9);
    }
  }
  // The cost of one port in a sync of a million, against one of 100,000.
  constexpr std::uint32_t million = 1000000;
  runs(benchmark::RegisterBenchmark("sync/1000000/ours", [](State& s) { ourSync(s, million); }), 5)
      ->Unit(benchmark::kMillisecond);

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-52s %12s %12s %8s %8s\n", "Work (peer)", "ours", "peer", "ratio", "at most");
  for (Row const& row : rows) {
    double const ours = reporter.median(row.name + "/ours");
    double const peer = reporter.median(row.name + "/peer");
    if (ours > 0 && peer > 0) {
      printFigure(row.work, timeText(ours), timeText(peer), ours / peer, row.atMost);
    }
  }
  double const large = reporter.median("sync/100000/ours");
  double const huge = reporter.median("sync/1000000/ours");
  if (large > 0 && huge > 0) {
    printFigure("per-port sync cost, 1,000,000 ports over 100,000", timeText(huge / million),
                timeText(large / 100000), (huge / million) / (large / 100000), 2.5);
  }
  // The drains run on their own, timed flush by flush, after the benchmarks; a quick run
  // drains as many members, once.
  for (auto const& [buffer, work] :
       {std::pair(Kyn::NboAttrLog::Out::maxMessageBytes,
                  "drain of dirty members, late flushes over early, 32 KiB"),
        std::pair(Kyn::NboAttrLog::Out::defaultBufferBytes,
                  "drain of dirty members, late flushes over early, 256 KiB")}) {
    DrainFigure const figure = medianDrain(buffer, drainedMembers, once ? 1 : 5);
    if (figure.earlyPerByte <= 0) {
      std::fprintf(stderr, "a drain did not bring the last change to the other end\n");
      return 1;
    }
    printFigure(work, timeText(figure.latePerByte) + "/B", timeText(figure.earlyPerByte) + "/B",
                figure.latePerByte / figure.earlyPerByte, 1.5);
  }
  benchmark::Shutdown();
  if (once) {
    std::printf("(a single run of each: the ratios mean little)\n");
  }
  return reporter.failed() ? 1 : 0;
}
