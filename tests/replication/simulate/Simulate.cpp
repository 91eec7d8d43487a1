// Runs the replication simulation over a range of seeds and prints each seed that fails.
//
//   replication_simulate FIRST [LAST]          seeds FIRST to LAST, both included
//   replication_simulate --trace SEED          one seed, with everything that happened
//   replication_simulate --stop FIRST LAST     ends at the first seed that fails
//
// A failing seed is printed as "seed N: what failed"; the summary line gives the count and
// the time taken. The exit status is 0 when every seed passed, 1 when one failed, 2 for a
// bad command line.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <tests/replication/Simulation.h>
#include <vector>

namespace {

int usage() {
  std::fprintf(stderr, "usage: replication_simulate [--trace] [--stop] FIRST [LAST]\n");
  return 2;
}

bool parsed(char const* text, std::uint64_t* number) {
  try {
    std::size_t used = 0;
    *number = std::stoull(text, &used);
    return used == std::string_view(text).size();
  } catch (std::exception const&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool trace = false;
  bool stop = false;
  std::vector<std::uint64_t> bounds;
  for (int i = 1; i < argc; ++i) {
    std::string_view const argument(argv[i]);
    std::uint64_t number = 0;
    if (argument == "--trace") {
      trace = true;
    } else if (argument == "--stop") {
      stop = true;
    } else if (parsed(argv[i], &number)) {
      bounds.push_back(number);
    } else {
      return usage();
    }
  }
  if (bounds.empty() || bounds.size() > 2 || (bounds.size() == 2 && bounds[1] < bounds[0])) {
    return usage();
  }
  std::uint64_t const first = bounds[0];
  std::uint64_t const last = bounds.back();

  auto const start = std::chrono::steady_clock::now();
  std::uint64_t failed = 0;
  std::uint64_t runs = 0;
  Replication::SimulationReport totals;
  for (std::uint64_t seed = first;; ++seed) {
    Replication::SimulationReport const report =
        Replication::simulate(seed, {.trace = trace && first == last});
    ++runs;
    totals.add(report);
    if (!report.passed) {
      ++failed;
      std::printf("seed %llu: %s\n", static_cast<unsigned long long>(seed), report.failure.c_str());
      if (trace && first != last) {
        // The seed replays the run, this time with its story.
        for (std::string const& line : Replication::simulate(seed, {.trace = true}).trace) {
          std::printf("  %s\n", line.c_str());
        }
      }
      std::fflush(stdout);
    }
    if (trace && first == last) {
      for (std::string const& line : report.trace) {
        std::printf("  %s\n", line.c_str());
      }
    }
    if ((runs % 10000) == 0) {
      std::fprintf(stderr, "%llu seeds run, %llu failed\n", static_cast<unsigned long long>(runs),
                   static_cast<unsigned long long>(failed));
    }
    if (seed == last || (stop && failed != 0)) {
      break;
    }
  }
  double const seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "seeds %llu to %llu: %llu run, %llu failed, in %.1f s (%llu changes, %llu link drops, "
      "%llu long strings, %llu bytes moved, at most %llu steps to fall quiet; %llu restarts with "
      "the listening Peer kept, %llu of them mid-string and %llu mid-resend, %llu kept Peers "
      "ended; %llu load phases, a quiet change waited at most %llu steps; %llu oversized "
      "phases)\n",
      static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + runs - 1),
      static_cast<unsigned long long>(runs), static_cast<unsigned long long>(failed), seconds,
      static_cast<unsigned long long>(totals.changes),
      static_cast<unsigned long long>(totals.linkDrops),
      static_cast<unsigned long long>(totals.longStrings),
      static_cast<unsigned long long>(totals.bytesMoved),
      static_cast<unsigned long long>(totals.mostSettleSteps),
      static_cast<unsigned long long>(totals.restarts),
      static_cast<unsigned long long>(totals.restartsMidString),
      static_cast<unsigned long long>(totals.restartsMidResend),
      static_cast<unsigned long long>(totals.receiverEnds),
      static_cast<unsigned long long>(totals.loadPhases),
      static_cast<unsigned long long>(totals.mostQuietWait),
      static_cast<unsigned long long>(totals.oversizedPhases));
  return failed == 0 ? 0 : 1;
}
