// The model's schema as the registry must hold it, written out by hand: every type in
// declaration order with its kinds, constructor arguments and own attributes, each with
// its id, name, type, key type and attribute class. Types are named as the registry knows
// them ("U32" for the 32-bit built-in, "Kyn::String" for the string). Nothing here is
// derived from the model's own tables, so a slip in those tables shows as a difference.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Expected {

// The two flag words and the introspection number of one class of attribute.
struct Class {
  // A label in words. Attributes refer to these constants by address, so several of them can share
  // one class.
  char const* name;
  // The two words are kept as plain numbers and compared as a whole, so a class matches only if
  // each bit does. Where two classes below are close, the differing bits are the thing to look at
  // before changing either.
  std::uint32_t first;
  std::uint32_t second;
  // Zero for enumerators, constants, views, keyed collections and child entities, 8 for the
  // log-interface flag and 2 for the rest.
  std::uint32_t introspection;
};

// This class and the log-interface flag are the two without the bit 0x00200000 in the first word;
// each other class here has it.
inline constexpr Class enumerator{"enumerator", 0x00020001u, 0x40200400u, 0};
// Used for limits and defaults that belong to the type, such as "min" and "max". It shares the bit
// 0x40000000 of the second word with enumerators and read-only fields, and no other class here has
// it.
inline constexpr Class constant{"constant", 0x00220001u, 0x40000410u, 0};
// Differs from the read-only field by 0x6 in the first word (0x10F against 0x109) and by the
// missing 0x40000000 in the second.
inline constexpr Class writableValue{"writable value field", 0x0022010Fu, 0x00000400u, 2};
// Used for the fields that a constructor argument fills, such as the name of a PortConfig or the
// three texts of a Warning.
inline constexpr Class readOnlyField{"read-only field", 0x00220109u, 0x40000400u, 2};
// Lacks just the bit 0x8 that the writable value field has in the first word (0x107 against
// 0x10F); the second word and the introspection number are the same.
inline constexpr Class recordField{"record field", 0x00220107u, 0x00000400u, 2};
inline constexpr Class logInterface{"log-interface flag", 0x00022001u, 0x00000400u, 8};
// The base case for entities. The map and the child entity have the same bits and some more, so a
// change here usually concerns them as well.
inline constexpr Class plain{"entity attribute", 0x00220143u, 0x01000400u, 2};
// The plain attribute with 0x01800000 added to the first word: 0x00220143 becomes 0x01A20143. The
// second word stays the same.
inline constexpr Class map{"map", 0x01A20143u, 0x01000400u, 2};
// The map without 0x100 in the first word and without 0x01000000 in the second, and with no
// introspection number.
inline constexpr Class view{"view", 0x01A20043u, 0x00000400u, 0};
// Made outside the reactor, so they carry no introspection number.
inline constexpr Class collection{"keyed collection", 0x01A20143u, 0x01000400u, 0};
// The plain attribute with 0x08000000 added to the first word and 0x10000000 to the second, which
// gives 0x08220143 and 0x11000400.
inline constexpr Class child{"child entity", 0x08220143u, 0x11000400u, 0};

// One row of a type's attribute list. The strings are literals and the class is a constant, so a
// row owns nothing and can be copied freely.
struct Attribute {
  // Enumerators count from 0, the fields of a value from 2 and an entity's own attributes from
  // 258, each without gaps. The position in the list follows from it: "warning" in
  // Vorn::Hardware::Status has id 265 and so index 7. An attribute inserted in the middle shifts
  // the ids after it.
  int id;
  char const* name;
  // For a keyed attribute this is the type of one element and not of the container:
  // "clientHostnames" has "Kyn::String" here and "U16" as its key. An enumerator has its own
  // enumeration as type.
  char const* type;
  // Set for maps, views and keyed collections and for no other class, so it must agree with the
  // class in the same row.
  char const* key;  // null where not keyed
  // Points at one of the constants above and is set in each row, so it can be read without a null
  // check.
  Class const* kind;
};

// One constructor argument. The order in the list is the order of the call, as with the letter
// code, summary and message of a Warning.
struct Argument {
  char const* name;
  char const* type;
};

// Tells which numbering of ids applies and whether inherited attributes come before the listed
// ones, as they do for entities alone.
enum class Kind { value, enumeration, entity };

// Holds all that is expected of one type, so that a mismatch can be traced to a single entry of
// the schema.
struct Type {
  // The key for typeNamed and the spelling used in the load order, so it has to be unique and
  // written alike in both lists.
  char const* qualifiedName;
  char const* shortName;
  Kind kind;
  // Empty for enumerations and for records that start without arguments, such as
  // GlobalThresholdsConfig. Each entity takes exactly one, its name.
  std::vector<Argument> arguments;
  // True for QueueLength, Percentage and QLenInterval, whose single constructor argument is also
  // called "value". PortConfig has a single argument too but stays false, so the flag cannot be
  // derived from the argument count.
  bool hasValueAttribute;             // its "value" attribute is its value attribute
  std::vector<Attribute> attributes;  // of its own; an entity's follow the inherited ones
};

// What a keyed collection is told after it is made, and what a child entity is.
inline constexpr std::uint32_t collectionMode = 34;
inline constexpr std::uint32_t childMode = 2;

// Every entity's own attributes follow the inherited ones and this one.
inline constexpr Attribute hasAttrLogInterface{154, "kynHasAttrLogInterface", "bool", nullptr,
                                               &logInterface};

// Shortens the many rows below that have this type; it must spell the qualified name of the
// QueueLength entry exactly.
constexpr char const* qlen = "Vorn::QueueLength";

// clang-format off
inline std::vector<Type> const schema = {
  {"Vorn::QueueLenUnit", "QueueLenUnit", Kind::enumeration, {}, false, {
    {0, "queueLenUnitSegments", "Vorn::QueueLenUnit", nullptr, &enumerator},
    {1, "queueLenUnitBytes", "Vorn::QueueLenUnit", nullptr, &enumerator},
  }},
  {"Vorn::QueueLength", "QueueLength", Kind::value, {{"value", "U32"}}, true, {
    {2, "value", "U32", nullptr, &writableValue},
    {3, "empty", "U32", nullptr, &constant},
    {4, "min", "U32", nullptr, &constant},
    {5, "max", "U32", nullptr, &constant},
  }},
  {"Vorn::Percentage", "Percentage", Kind::value, {{"value", "U8"}}, true, {
    {2, "value", "U8", nullptr, &writableValue},
  }},
  {"Vorn::PortConfig", "PortConfig", Kind::value, {{"name", "Kyn::String"}}, false, {
    {2, "name", "Kyn::String", nullptr, &readOnlyField},
    {3, "highThreshold", qlen, nullptr, &recordField},
    {4, "lowThreshold", qlen, nullptr, &recordField},
    {5, "validThreshold", "bool", nullptr, &recordField},
    {6, "mirroringEnabled", "bool", nullptr, &recordField},
    {7, "disabled", "bool", nullptr, &recordField},
  }},
  {"Vorn::GlobalThresholdsConfig", "GlobalThresholdsConfig", Kind::value, {}, false, {
    {2, "highThreshold", qlen, nullptr, &recordField},
    {3, "lowThreshold", qlen, nullptr, &recordField},
    {4, "valid", "bool", nullptr, &recordField},
  }},
  {"Vorn::DefaultThresholdsConfig", "DefaultThresholdsConfig", Kind::value, {}, false, {
    {2, "defHighThreshold", qlen, nullptr, &recordField},
    {3, "defLowThreshold", qlen, nullptr, &recordField},
    {4, "isActive", "bool", nullptr, &recordField},
  }},
  {"Vorn::PercentageThresholdsConfig", "PercentageThresholdsConfig", Kind::value, {}, false, {
    {2, "percentHighThreshold", "Vorn::Percentage", nullptr, &recordField},
    {3, "percentLowThreshold", "Vorn::Percentage", nullptr, &recordField},
    {4, "isActive", "bool", nullptr, &recordField},
  }},
  {"Vorn::Warning", "Warning", Kind::value,
   {{"letterCode", "Kyn::String"}, {"summary", "Kyn::String"}, {"message", "Kyn::String"}}, false, {
    {2, "letterCode", "Kyn::String", nullptr, &readOnlyField},
    {3, "summary", "Kyn::String", nullptr, &readOnlyField},
    {4, "message", "Kyn::String", nullptr, &readOnlyField},
  }},
  {"Vorn::QLenInterval", "QLenInterval", Kind::value, {{"value", "U32"}}, true, {
    {2, "value", "U32", nullptr, &readOnlyField},
    {3, "min", "U32", nullptr, &constant},
    {4, "max", "U32", nullptr, &constant},
  }},
  {"Vorn::VornEnabled", "VornEnabled", Kind::enumeration, {}, false, {
    {0, "platformDefault", "Vorn::VornEnabled", nullptr, &enumerator},
    {1, "enabledByCli", "Vorn::VornEnabled", nullptr, &enumerator},
    {2, "disabledByCli", "Vorn::VornEnabled", nullptr, &enumerator},
  }},
  {"Vorn::Config", "Config", Kind::entity, {{"name", "Kyn::Name"}}, false, {
    {258, "portConfig", "Vorn::PortConfig", "Kyn::String", &collection},
    {259, "qLenInterval", "Vorn::QLenInterval", nullptr, &plain},
    {260, "logInterval", "double", nullptr, &plain},
    {261, "enabled", "Vorn::VornEnabled", nullptr, &plain},
    {262, "streaming", "bool", nullptr, &plain},
    {263, "streamingVrf", "L3::VrfName", nullptr, &plain},
    {264, "maxConnections", "U16", nullptr, &plain},
    {265, "globalThresholdsConfig", "Vorn::GlobalThresholdsConfig", nullptr, &plain},
    {266, "globalBufferEnabled", "bool", nullptr, &plain},
    {267, "globalLogInterval", "double", nullptr, &plain},
    {268, "mirroringEnabled", "bool", nullptr, &plain},
    {269, "mirrorDestIntf", "bool", "Kyn::String", &map},
    {270, "forceNotifying", "bool", nullptr, &plain},
    {271, "defaultThresholdsConfig", "Vorn::DefaultThresholdsConfig", nullptr, &plain},
    {272, "percentageThresholdsConfig", "Vorn::PercentageThresholdsConfig", nullptr, &plain},
    {273, "serviceAclTypeVrfMap", "Acl::ServiceAclTypeVrfMap", nullptr, &child},
  }},
  {"Vorn::PlatformStatus", "PlatformStatus", Kind::entity, {{"name", "Kyn::Name"}}, false, {
    {258, "featureActivated", "bool", nullptr, &plain},
  }},
  {"Vorn::StreamingStatus", "StreamingStatus", Kind::entity, {{"name", "Kyn::Name"}}, false, {
    {258, "clientHostnames", "Kyn::String", "U16", &map},
    {259, "aclStatusService", "Acl::StatusService", nullptr, &child},
  }},
  {"Vorn::Hardware::Platform", "Platform", Kind::entity, {{"name", "Kyn::Name"}}, false, {
    {258, "runnable", "bool", nullptr, &plain},
  }},
  {"Vorn::Hardware::Status", "Status", Kind::entity, {{"name", "Kyn::Name"}}, false, {
    {258, "maxThreshold", qlen, nullptr, &plain},
    {259, "minHighThreshold", qlen, nullptr, &plain},
    {260, "minLowThreshold", qlen, nullptr, &plain},
    {261, "minThresholdDifference", qlen, nullptr, &plain},
    {262, "maxQueueLen", qlen, nullptr, &plain},
    {263, "maxQueueLenPerSpeedPrivate", qlen, "Interface::EthSpeed", &map},
    {264, "maxQueueLenPerSpeed", qlen, "Interface::EthSpeed", &view},
    {265, "warning", "Vorn::Warning", "Kyn::String", &collection},
    {266, "bytesPerRxmpSegment", "U16", nullptr, &plain},
    {267, "bytesPerTxmpSegment", "U16", nullptr, &plain},
    {268, "defHighThreshold", qlen, nullptr, &plain},
    {269, "defLowThreshold", qlen, nullptr, &plain},
    {270, "defFabricHighThreshold", qlen, nullptr, &plain},
    {271, "defFabricLowThreshold", qlen, nullptr, &plain},
    {272, "defInternalHighThreshold", qlen, nullptr, &plain},
    {273, "defInternalLowThreshold", qlen, nullptr, &plain},
    {274, "defCpuHighThreshold", qlen, nullptr, &plain},
    {275, "defCpuLowThreshold", qlen, nullptr, &plain},
    {276, "defaultQlenUpdateInterval", "double", nullptr, &constant},
    {277, "queueLenUnit", "Vorn::QueueLenUnit", nullptr, &plain},
    {278, "totalSegments", qlen, nullptr, &plain},
    {279, "defGlobalBufHighThreshold", qlen, nullptr, &plain},
    {280, "defGlobalBufLowThreshold", qlen, nullptr, &plain},
    {281, "vcnMacToSwNameMap", "Kyn::String", "U8", &map},
    {282, "supported", "bool", nullptr, &plain},
    {283, "forceNotifyingSupported", "bool", nullptr, &plain},
    {284, "streamingSupported", "bool", nullptr, &plain},
    {285, "lowThresholdSupported", "bool", nullptr, &plain},
    {286, "cpuPortMonitoringSupported", "bool", nullptr, &plain},
    {287, "updateIntervalSupported", "bool", nullptr, &plain},
    {288, "fabricMonitoringSupported", "bool", nullptr, &plain},
    {289, "dropSupported", "bool", nullptr, &plain},
    {290, "txLatencySupported", "bool", nullptr, &plain},
    {291, "globalBufferSupported", "bool", nullptr, &plain},
    {292, "mirroringSupported", "bool", nullptr, &plain},
    {293, "statisticsSupported", "bool", nullptr, &plain},
    {294, "ethPortSupported", "bool", nullptr, &plain},
    {295, "cpuPortSupported", "bool", nullptr, &plain},
    {296, "vornEnabledByDefault", "bool", nullptr, &plain},
    {297, "initialized", "bool", nullptr, &plain},
  }},
};
// clang-format on

// The type of that qualified name, or null.
inline Type const* typeNamed(std::string_view qualifiedName) {
  // A linear search is enough for fifteen types. The schema is in declaration order and not sorted
  // by name, so a binary search would not work here.
  for (Type const& type : schema) {
    // One side is a string view, so the characters are compared and not the addresses; a name
    // built at run time matches a literal.
    if (type.qualifiedName == qualifiedName) {
      // Points into the constant schema, so the caller neither owns nor frees it and may keep it
      // for as long as the schema exists.
      return &type;
    }
  }
  // The match must be complete, so a short name such as "Config" or an attribute type without an
  // entry, such as "L3::VrfName", ends here. Callers have to check for null before they use the
  // result.
  return nullptr;
}

// The order in which the library loads and records its types.
inline std::vector<char const*> const loadOrder = {
    "Vorn::Hardware::Platform",
    "Vorn::Hardware::Status",
    "Vorn::QueueLenUnit",
    "Vorn::QueueLength",
    "Vorn::Percentage",
    "Vorn::PortConfig",
    "Vorn::GlobalThresholdsConfig",
    "Vorn::DefaultThresholdsConfig",
    "Vorn::PercentageThresholdsConfig",
    "Vorn::Warning",
    "Vorn::QLenInterval",
    "Vorn::VornEnabled",
    "Vorn::Config",
    "Vorn::PlatformStatus",
    "Vorn::StreamingStatus",
};

}  // namespace Expected
