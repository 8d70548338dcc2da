/*
 * Spells out the text forms of the four task records, and the equality of the two that hold a Json
 * member directly. Each toString starts a TextForm with the class name, chains one field call per
 * member in declaration order and ends with str. The equality operators go member by member but
 * hand raw JSON to jsonEquals, so a member added to one of these records has to be added to its
 * toString and, where there is one, its operator as well.
 */
#include "app/models/task_inputs.h"

namespace brisel {

std::string SetupState::toString() const {
    return TextForm("SetupState")
        .field("profileId", profileId)
        .field("profileLastUpdateDate", profileLastUpdateDate)
        .field("overwriteType", overwriteType)
        .field("rules", rules)
        .field("proxyGroups", proxyGroups)
        .field("addedRules", addedRules)
        .field("script", script)
        .field("overrideDns", overrideDns)
        .field("dns", dns)
        .str();
}

std::string MakeRealProfileState::toString() const {
    return TextForm("MakeRealProfileState")
        .field("profilesPath", profilesPath)
        .field("profileId", profileId)
        .field("rawConfig", rawConfig)
        .field("realPatchConfig", realPatchConfig)
        .field("overrideDns", overrideDns)
        .field("appendSystemDns", appendSystemDns)
        .field("proxyGroups", proxyGroups)
        .field("rules", rules)
        .field("addedRules", addedRules)
        .field("defaultUA", defaultUA)
        .str();
}

// Every member takes part, and the chain stops at the first difference. The path and the id come
// first, so states of different profiles are told apart before the whole configuration document is
// walked.
bool operator==(const MakeRealProfileState& a, const MakeRealProfileState& b) {
    return a.profilesPath == b.profilesPath && a.profileId == b.profileId &&
           jsonEquals(a.rawConfig, b.rawConfig) && a.realPatchConfig == b.realPatchConfig &&
           a.overrideDns == b.overrideDns && a.appendSystemDns == b.appendSystemDns &&
           a.proxyGroups == b.proxyGroups && a.rules == b.rules && a.addedRules == b.addedRules &&
           a.defaultUA == b.defaultUA;
}

std::string ComputeGroupsState::toString() const {
    return TextForm("ComputeGroupsState")
        .field("proxiesData", proxiesData)
        .field("sortType", sortType)
        .field("delayMap", delayMap)
        .field("selectedMap", selectedMap)
        .field("defaultTestUrl", defaultTestUrl)
        .str();
}

std::string MigrationData::toString() const {
    return TextForm("MigrationData")
        .field("configMap", configMap)
        .field("rules", rules)
        .field("scripts", scripts)
        .field("profiles", profiles)
        .field("links", links)
        .field("proxyGroups", proxyGroups)
        .str();
}

bool operator==(const MigrationData& a, const MigrationData& b) {
    // Both sides must agree on having a document before either is dereferenced. Two absent
    // documents are equal through the second test; an absent one against an empty object {}
    // already fails the first, so the two are kept distinct.
    const bool sameConfig = a.configMap.has_value() == b.configMap.has_value() &&
                            (!a.configMap || jsonEquals(*a.configMap, *b.configMap));
    return sameConfig && a.rules == b.rules && a.scripts == b.scripts && a.profiles == b.profiles &&
           a.links == b.links && a.proxyGroups == b.proxyGroups;
}

}  // namespace brisel
