// A host that meets the library as a program of the platform does: it links the platform
// alone, sets the introspection reactor's readiness, opens the library with dlopen and
// reports what it finds, one fact per line ("key value"), for the load tests to judge.
//
//   types_load_host MODE LIBRARY
//
//   ready     the reactor is ready throughout, as the platform starts it
//   notready  the reactor is not ready during the load, and ready afterwards
//   late      the reactor becomes ready during the load, once the last type is recorded
//
// The host stands in for two platform operations so that it can watch the load: it
// counts the fetches of the global reactor and records each name given to the registry,
// passing every call on to the platform. It also watches the functions registered to run
// at exit, passing them on to the language runtime.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/IntrospectionReactor.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/Percentage.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/QLenInterval.h>
#include <OstraVorn/model/QueueLength.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/types/ServiceAclTypeVrfMap.h>
#include <OstraVorn/replication/AttributeHandles.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <tests/types/ExpectedSchema.h>
#include <vector>

namespace {

using Kyn::IntrospectionReactor;
using Kyn::KynAttr;
using Kyn::KynType;
using Kyn::Name;

enum class Mode { ready, notReady, late };
Mode mode = Mode::ready;

int reactorFetches = 0;
std::vector<std::string> recorded;  // the model's names given to the registry, in order
int declaredAtFirstRecord = -1;     // the model types declared when the first was recorded

// The object handle of every function registered to run at exit. Registrations come before
// this program's own statics are made, so the record is constant-initialised.
constexpr int exitFunctionCapacity = 1024;
constinit void* exitFunctionOwners[exitFunctionCapacity] = {};
constinit int exitFunctionCount = 0;

template <class F>
F platformFunction(char const* symbol) {
  void* const found = dlsym(RTLD_NEXT, symbol);
  if (found == nullptr) {
    std::fprintf(stderr, "no platform symbol %s\n", symbol);
    std::abort();
  }
  return reinterpret_cast<F>(found);
}

int declaredModelTypes() {
  int count = 0;
  for (IntrospectionReactor::DeclaredType const& type :
       IntrospectionReactor::global()->declaredTypes()) {
    count += type.qualifiedName.view().starts_with("Vorn::") ? 1 : 0;
  }
  return count;
}

void fact(std::string_view key, std::string_view value) {
  std::printf("%.*s %.*s\n", static_cast<int>(key.size()), key.data(),
              static_cast<int>(value.size()), value.data());
}

std::string joined(std::vector<std::string> const& items) {
  std::string text;
  for (std::string const& item : items) {
    if (!text.empty()) {
      text += ',';
    }
    text += item;
  }
  return text;
}

std::string derivedTypes() {
  std::vector<std::string> names;
  for (Kyn::Ptr<KynType> const& type : Kyn::Entity::_fwkType()->derivedTypeQ()) {
    names.emplace_back(type->qualifiedName().view());
  }
  return joined(names);
}

// The accessors of the model types in load order, by their exported symbols.
char const* const accessorSymbols[] = {
    "_ZN4Vorn8Hardware8Platform8_fwkTypeEv",
    "_ZN4Vorn8Hardware6Status8_fwkTypeEv",
    "_ZN4Vorn21_fwkType_QueueLenUnitEv",
    "_ZN4Vorn11QueueLength8_fwkTypeEv",
    "_ZN4Vorn10Percentage8_fwkTypeEv",
    "_ZN4Vorn10PortConfig8_fwkTypeEv",
    "_ZN4Vorn22GlobalThresholdsConfig8_fwkTypeEv",
    "_ZN4Vorn23DefaultThresholdsConfig8_fwkTypeEv",
    "_ZN4Vorn26PercentageThresholdsConfig8_fwkTypeEv",
    "_ZN4Vorn7Warning8_fwkTypeEv",
    "_ZN4Vorn12QLenInterval8_fwkTypeEv",
    "_ZN4Vorn20_fwkType_VornEnabledEv",
    "_ZN4Vorn6Config8_fwkTypeEv",
    "_ZN4Vorn14PlatformStatus8_fwkTypeEv",
    "_ZN4Vorn15StreamingStatus8_fwkTypeEv",
};

// The attribute handles of each entity type, by the symbols of their arrays, each as long
// as the entity's table makes it.
struct Handles {
  char const* type;
  char const* symbol;
  std::size_t count;
};
template <class E>
constexpr std::size_t handleCount = Vorn::frameworkHandles + Vorn::attributeCount<E>();
Handles const handles[] = {
    {"Vorn::Hardware::Platform", "_ZN4Vorn16attributeHandlesINS_8Hardware8PlatformEEE",
     handleCount<Vorn::Hardware::Platform>},
    {"Vorn::Hardware::Status", "_ZN4Vorn16attributeHandlesINS_8Hardware6StatusEEE",
     handleCount<Vorn::Hardware::Status>},
    {"Vorn::Config", "_ZN4Vorn16attributeHandlesINS_6ConfigEEE", handleCount<Vorn::Config>},
    {"Vorn::PlatformStatus", "_ZN4Vorn16attributeHandlesINS_14PlatformStatusEEE",
     handleCount<Vorn::PlatformStatus>},
    {"Vorn::StreamingStatus", "_ZN4Vorn16attributeHandlesINS_15StreamingStatusEEE",
     handleCount<Vorn::StreamingStatus>},
};

// "handle TYPE INDEX NAME ID OWNER SAME", or "handle TYPE INDEX null"; SAME tells whether
// the handle is what the type's attribute set holds under that name now.
void reportHandles(void* library) {
  for (Handles const& entity : handles) {
    auto const* const array = static_cast<KynAttr* const*>(dlsym(library, entity.symbol));
    if (array == nullptr) {
      fact("error", std::string("no handles ") + entity.type);
      continue;
    }
    KynType const* const owner = KynType::typeNode(Name(entity.type));
    for (std::size_t at = 0; at < entity.count; ++at) {
      std::string line = std::string(entity.type) + " " + std::to_string(at) + " ";
      if (KynAttr const* const attr = array[at]; attr == nullptr) {
        line += "null";
      } else {
        bool const same = owner != nullptr && owner->type_Attr()->attr(attr->name()).ptr() == attr;
        line += std::string(attr->name().view()) + " " + std::to_string(attr->id()) + " " +
                std::string(attr->ownerType()->qualifiedName().view()) +
                (same ? " same" : " other");
      }
      fact("handle", line);
    }
  }
}

// The functions registered to run at exit by code of the library.
int libraryExitFunctions(void* library) {
  Dl_info own{};
  if (dladdr(dlsym(library, accessorSymbols[0]), &own) == 0) {
    return -1;
  }
  int count = 0;
  for (int at = 0; at < exitFunctionCount && at < exitFunctionCapacity; ++at) {
    Dl_info owner{};
    count += dladdr(exitFunctionOwners[at], &owner) != 0 && owner.dli_fbase == own.dli_fbase;
  }
  return count;
}

// Reads a text, good or bad, with the library's whole-text reader of V.
template <class V>
void parseThroughTheLibrary(void* library, char const* symbol, char const* text) {
  auto* const parse = reinterpret_cast<V (*)(Kyn::String8 const&, V*)>(dlsym(library, symbol));
  if (parse == nullptr) {
    fact("error", std::string("no reader ") + symbol);
    return;
  }
  try {
    static_cast<void>(parse(Kyn::String8(text), nullptr));
  } catch (Kyn::RangeException const&) {
  }
}

void parseBoundedValues(void* library) {
  for (char const* text : {"90", "x", "99999999999999999999"}) {
    parseThroughTheLibrary<Vorn::QueueLength>(
        library, "_ZN3Kyn12strepToValueIN4Vorn11QueueLengthEEET_RKNS_7String8EPS3_", text);
    parseThroughTheLibrary<Vorn::Percentage>(
        library, "_ZN3Kyn12strepToValueIN4Vorn10PercentageEEET_RKNS_7String8EPS3_", text);
    parseThroughTheLibrary<Vorn::QLenInterval>(
        library, "_ZN3Kyn12strepToValueIN4Vorn12QLenIntervalEEET_RKNS_7String8EPS3_", text);
  }
}

// Reaches the library only through the registry, as a host does once it has let go of it.
void useThroughTheRegistry(std::string_view prefix) {
  std::string const key = std::string(prefix) + "Entity";
  KynType const* const config = KynType::typeNode(Name("Vorn::Config"));
  KynType const* const platformStatus = KynType::typeNode(Name("Vorn::PlatformStatus"));
  if (config == nullptr || platformStatus == nullptr) {
    fact(key, "no descriptor");
    return;
  }
  Kyn::Ptr<Kyn::Entity> const entity = config->newEntity(Name("c"));
  Kyn::Ptr<Kyn::Entity> const parent = platformStatus->newEntity(Name("p"));
  entity->parentIs(parent);
  fact(key, std::string(entity->name().view()) + " " +
                std::string(entity->attributeString(261).view()) + " " +
                std::string(entity->fwkType() == config ? "own" : "other") + " " +
                std::string(entity->parent() == parent ? "parent" : "noparent"));
}

}  // namespace

// The platform's operations, watched and passed on.

Kyn::Ptr<IntrospectionReactor> IntrospectionReactor::global() {
  static auto* const platform = platformFunction<Kyn::Ptr<IntrospectionReactor> (*)()>(
      "_ZN3Kyn20IntrospectionReactor6globalEv");
  ++reactorFetches;
  return platform();
}

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* owner) {
  static auto* const runtime =
      platformFunction<int (*)(void (*)(void*), void*, void*)>("__cxa_atexit");
  if (exitFunctionCount < exitFunctionCapacity) {
    exitFunctionOwners[exitFunctionCount] = owner;
  }
  ++exitFunctionCount;
  return runtime(function, argument, owner);
}

void KynType::typeNodeIs(KynType const* type, Name const& qualifiedName) {
  static auto* const platform = platformFunction<void (*)(KynType const*, Name const&)>(
      "_ZN3Kyn7KynType10typeNodeIsEPKS0_RKNS_4NameE");
  bool const model = qualifiedName.view().starts_with("Vorn::");
  if (model && recorded.empty()) {
    int const fetches = reactorFetches;
    declaredAtFirstRecord = declaredModelTypes();
    reactorFetches = fetches;
  }
  platform(type, qualifiedName);
  if (model) {
    recorded.emplace_back(qualifiedName.view());
    if (mode == Mode::late && qualifiedName == "Vorn::StreamingStatus") {
      int const fetches = reactorFetches;
      IntrospectionReactor::global()->readyIs(true);
      reactorFetches = fetches;
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ready|notready|late LIBRARY\n", argv[0]);
    return 2;
  }
  std::string_view const modeName = argv[1];
  mode = modeName == "late" ? Mode::late : modeName == "notready" ? Mode::notReady : Mode::ready;
  char const* const path = argv[2];

  IntrospectionReactor::global()->readyIs(mode == Mode::ready);
  // A derived type of the entity base that exists before the library comes.
  Acl::ServiceAclTypeVrfMap::_fwkType();

  reactorFetches = 0;
  void* const library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    fact("error", dlerror());
    return 1;
  }
  fact("reactorFetches", std::to_string(reactorFetches));
  fact("recorded", joined(recorded));
  fact("declaredAtFirstRecord", std::to_string(declaredAtFirstRecord));
  fact("declared", std::to_string(declaredModelTypes()));
  fact("derived", derivedTypes());
  for (char const* name : Expected::loadOrder) {
    KynType const* const type = KynType::typeNode(Name(name));
    fact("registered", std::string(name) + " " +
                           (type != nullptr ? std::string(type->name().view()) : "missing"));
  }
  reportHandles(library);
  fact("exitFunctions", std::to_string(libraryExitFunctions(library)));
  parseBoundedValues(library);
  fact("exitFunctionsAfterReading", std::to_string(libraryExitFunctions(library)));

  // Requests after the load find their descriptors and make no attempt to declare, even
  // with the reactor ready now.
  IntrospectionReactor::global()->readyIs(true);
  reactorFetches = 0;
  int sameDescriptors = 0;
  for (std::size_t at = 0; at < std::size(accessorSymbols); ++at) {
    auto* const accessor = reinterpret_cast<KynType* (*)()>(dlsym(library, accessorSymbols[at]));
    sameDescriptors +=
        accessor != nullptr && accessor() == KynType::typeNode(Name(Expected::loadOrder.at(at)));
  }
  fact("sameDescriptors", std::to_string(sameDescriptors));
  fact("laterFetches", std::to_string(reactorFetches));
  fact("laterDeclared", std::to_string(declaredModelTypes()));
  fact("registrationExported",
       dlsym(library, "_ZN4Vorn16kynInitVornOstraEv") != nullptr ? "yes" : "no");
  useThroughTheRegistry("open");

  std::size_t const records = recorded.size();
  fact("dlclose", std::to_string(dlclose(library)));
  fact("stillMapped", dlopen(path, RTLD_NOW | RTLD_NOLOAD) != nullptr ? "yes" : "no");
  useThroughTheRegistry("closed");

  // Opening it again runs no second load.
  reactorFetches = 0;
  void* const again = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  fact("reopened", again != nullptr ? "yes" : "no");
  fact("reopenRecords", std::to_string(recorded.size() - records));
  fact("reopenFetches", std::to_string(reactorFetches));
  return 0;
}
