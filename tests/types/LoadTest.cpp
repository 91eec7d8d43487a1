// Loading the library as a host does, with dlopen in a process of its own: once with the
// introspection reactor ready, once with it not ready during the load, and once with it
// becoming ready during the load. Each run reports what it found (tests/types/host); the
// tests hold that against the load order, the attribute handles and the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <tests/types/ExpectedSchema.h>
#include <vector>

namespace {

struct HostRun {
  int status = -1;
  std::multimap<std::string, std::string> facts;

  std::string operator[](std::string const& key) const {
    auto const found = facts.find(key);
    return found != facts.end() ? found->second : "(absent)";
  }
  std::vector<std::string> all(std::string const& key) const {
    std::vector<std::string> values;
    for (auto [at, end] = facts.equal_range(key); at != end; ++at) {
      values.push_back(at->second);
    }
    return values;
  }
};

HostRun load(char const* mode) {
  std::string const command =
      std::string("'") + VORN_LOAD_HOST + "' " + mode + " '" + VORN_LIBRARY_SONAME_FILE + "'";
  HostRun run;
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) {
    ADD_FAILURE() << "cannot start " << command;
    return run;
  }
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
    }
    std::size_t const space = line.find(' ');
    run.facts.emplace(line.substr(0, space),
                      space == std::string::npos ? "" : line.substr(space + 1));
  }
  int const status = pclose(pipe.release());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string joined(std::vector<char const*> const& items) {
  std::string text;
  for (char const* item : items) {
    if (!text.empty()) {
      text += ',';
    }
    text += item;
  }
  return text;
}

// The handle lines a run must report, each found with its id on its own type, or each null:
// for every entity in load order, the message-channel adapter and kynHasAttrLogInterface,
// then the entity's own attributes in declaration order.
std::vector<std::string> expectedHandles(bool found) {
  std::vector<std::string> lines;
  for (char const* const typeName : Expected::loadOrder) {
    Expected::Type const* const type = Expected::typeNamed(typeName);
    if (type == nullptr || type->kind != Expected::Kind::entity) {
      continue;
    }
    std::vector<Expected::Attribute> handles = {
        {-1, "kynNboAttrLogSaForMsgChannel", nullptr, nullptr, nullptr},  // the runtime's id
        Expected::hasAttrLogInterface};
    handles.insert(handles.end(), type->attributes.begin(), type->attributes.end());
    for (std::size_t at = 0; at < handles.size(); ++at) {
      std::string line = std::string(typeName) + " " + std::to_string(at) + " ";
      if (!found) {
        line += "null";
      } else {
        int const id = handles[at].id;
        line += std::string(handles[at].name) + " " + (id < 0 ? "*" : std::to_string(id)) + " " +
                typeName + " same";
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// Compares handle lines, where "*" stands for any id.
void expectHandles(HostRun const& run, bool found) {
  std::vector<std::string> const wanted = expectedHandles(found);
  std::vector<std::string> seen = run.all("handle");
  ASSERT_EQ(seen.size(), wanted.size());
  ASSERT_FALSE(wanted.empty());
  for (std::size_t at = 0; at < wanted.size(); ++at) {
    std::string want = wanted[at];
    if (std::size_t const star = want.find(" * "); star != std::string::npos) {
      std::size_t const idStart = star + 1;
      std::size_t const idEnd = seen[at].find(' ', idStart);
      ASSERT_NE(idEnd, std::string::npos) << seen[at];
      int const id = std::stoi(seen[at].substr(idStart, idEnd - idStart));
      EXPECT_LT(id, 258) << seen[at];
      want.replace(idStart, 1, std::to_string(id));
    }
    EXPECT_EQ(seen[at], want);
  }
}

// What every way of loading gives: every type recorded under its qualified name in load
// order, working descriptors, no attempt to declare after the load, no work left for the
// process's exit, and a library that stays mapped and serves the registry after dlclose.
void expectLoaded(HostRun const& run) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run["error"], "(absent)");
  EXPECT_EQ(run["recorded"], joined(Expected::loadOrder));
  std::vector<std::string> wanted;
  for (Expected::Type const& type : Expected::schema) {
    wanted.push_back(std::string(type.qualifiedName) + " " + type.shortName);
  }
  std::vector<std::string> registered = run.all("registered");
  std::sort(registered.begin(), registered.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(registered, wanted);

  // At most the standard streams' teardown, where the compiler's streams want one per
  // library, and nothing more once values are read: nothing of the model is torn down.
  EXPECT_TRUE(run["exitFunctions"] == "0" || run["exitFunctions"] == "1") << run["exitFunctions"];
  EXPECT_EQ(run["exitFunctionsAfterReading"], run["exitFunctions"]);

  EXPECT_EQ(run["sameDescriptors"], "15");
  EXPECT_EQ(run["laterFetches"], "0");
  EXPECT_EQ(run["openEntity"], "c enabled own parent");
  EXPECT_EQ(run["dlclose"], "0");
  EXPECT_EQ(run["stillMapped"], "yes");
  EXPECT_EQ(run["closedEntity"], "c enabled own parent");
  EXPECT_EQ(run["reopened"], "yes");
  EXPECT_EQ(run["reopenRecords"], "0");
  EXPECT_EQ(run["reopenFetches"], "0");
}

// The entity descriptors join the entity base's derived types once each, behind the one
// the host made first, in the order in which they were made.
constexpr char const* madeByRegistration =
    "Acl::ServiceAclTypeVrfMap,Vorn::Config,Vorn::Hardware::Platform,Vorn::Hardware::Status,"
    "Vorn::PlatformStatus,Vorn::StreamingStatus,Acl::StatusService";
constexpr char const* madeInLoadOrder =
    "Acl::ServiceAclTypeVrfMap,Vorn::Hardware::Platform,Vorn::Hardware::Status,Vorn::Config,"
    "Vorn::PlatformStatus,Vorn::StreamingStatus";

TEST(LoadTest, ReadyReactorGetsTheSchemaInsideTheFirstRequest) {
  HostRun const run = load("ready");
  expectLoaded(run);
  EXPECT_EQ(run["reactorFetches"], "1");  // later attempts find the schema declared
  EXPECT_EQ(run["declaredAtFirstRecord"], "15");
  EXPECT_EQ(run["declared"], "15");
  EXPECT_EQ(run["derived"], madeByRegistration);
  expectHandles(run, true);
  std::vector<std::string> const handles = run.all("handle");
  EXPECT_EQ(
      std::count(handles.begin(), handles.end(), "Vorn::Config 5 enabled 261 Vorn::Config same"),
      1);
}

TEST(LoadTest, ReactorNotReadyDuringTheLoadGetsNoSchema) {
  HostRun const run = load("notready");
  expectLoaded(run);
  // One attempt for each descriptor made, and the last one of the load.
  EXPECT_EQ(run["reactorFetches"], "16");
  EXPECT_EQ(run["declaredAtFirstRecord"], "0");
  EXPECT_EQ(run["declared"], "0");
  EXPECT_EQ(run["laterDeclared"], "0");  // a reactor ready after the load is too late
  EXPECT_EQ(run["derived"], madeInLoadOrder);
  expectHandles(run, false);
}

TEST(LoadTest, ReactorReadyBeforeTheLoadEndsGetsTheSchemaFromTheLastAttempt) {
  HostRun const run = load("late");
  expectLoaded(run);
  EXPECT_EQ(run["reactorFetches"], "16");
  EXPECT_EQ(run["declaredAtFirstRecord"], "0");
  EXPECT_EQ(run["declared"], "15");
  EXPECT_EQ(run["derived"], std::string(madeInLoadOrder) + ",Acl::StatusService");
  // The handles were looked up before the schema came.
  expectHandles(run, false);
}

// The registration belongs to the library alone: a host that could call it would declare
// the schema after the load.
TEST(LoadTest, RegistrationIsNotExported) {
  HostRun const run = load("notready");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run["registrationExported"], "no");
}

}  // namespace
