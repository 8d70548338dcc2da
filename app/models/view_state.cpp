/*
 * Holds the text forms of the view states and the copyWith methods of several of them. Every
 * toString chains the members through TextForm under the class name, while every copyWith runs
 * each argument and the matching current member through pick and returns a new object, leaving the
 * original as it was. The copies are built with positional braces, so the order of the pick calls
 * matters and not the names.
 */
#include "app/models/view_state.h"

namespace brisel {

// The order follows the declaration in the class, and all the members are listed by hand; a new
// member stays out of the text until it gets a line here.
std::string TrayState::toString() const {
    return TextForm("TrayState")
        .field("mode", mode)
        .field("port", port)
        .field("autoLaunch", autoLaunch)
        .field("systemProxy", systemProxy)
        .field("tunEnable", tunEnable)
        .field("isStart", isStart)
        .field("locale", locale)
        .field("brightness", brightness)
        .field("groups", groups)
        .field("selectedMap", selectedMap)
        .field("showTrayTitle", showTrayTitle)
        .str();
}

std::string ProxyState::toString() const {
    return TextForm("ProxyState")
        .field("isStart", isStart)
        .field("systemProxy", systemProxy)
        .field("bassDomain", bassDomain)
        .field("port", port)
        .str();
}

std::string ProxiesListState::toString() const {
    return TextForm("ProxiesListState")
        .field("groups", groups)
        .field("currentUnfoldSet", currentUnfoldSet)
        .field("proxyCardType", proxyCardType)
        .str();
}

std::string ProxiesTabState::toString() const {
    return TextForm("ProxiesTabState")
        .field("groups", groups)
        .field("currentGroupName", currentGroupName)
        .field("proxyCardType", proxyCardType)
        .str();
}

std::string ProfilesState::toString() const {
    return TextForm("ProfilesState")
        .field("profiles", profiles)
        .field("currentProfileId", currentProfileId)
        .str();
}

std::string DashboardState::toString() const {
    return TextForm("DashboardState").field("dashboardWidgets", dashboardWidgets).str();
}

// The braces build a new GroupsState around the picked list; with a single member there is no
// order to get wrong.
GroupsState GroupsState::copyWith(Given<std::vector<Group>> value_) const { return {pick(value_, value)}; }

std::string GroupsState::toString() const { return TextForm("GroupsState").field("value", value).str(); }

AppBarSearchState AppBarSearchState::copyWith(Given<Callback<const std::string&>> onSearch_,
                                              Given<bool> autoAddSearch_,
                                              Given<std::optional<std::string>> query_) const {
    // Copies of a Callback share one function, so a kept onSearch still equals the original's.
    // Passing a newly made Callback makes the two differ, even if it wraps the same code.
    return {pick(onSearch_, onSearch), pick(autoAddSearch_, autoAddSearch), pick(query_, query)};
}

std::string AppBarSearchState::toString() const {
    return TextForm("AppBarSearchState")
        .field("onSearch", onSearch)
        .field("autoAddSearch", autoAddSearch)
        .field("query", query)
        .str();
}

// For the two optional members, Given wraps an std::optional, which makes two layers: whether an
// argument was given is separate from whether the given optional holds a state.
AppBarState AppBarState::copyWith(Given<std::vector<std::string>> actions_,
                                  Given<std::optional<AppBarSearchState>> searchState_,
                                  Given<std::optional<NoEditState>> editState_) const {
    return {pick(actions_, actions), pick(searchState_, searchState), pick(editState_, editState)};
}

std::string AppBarState::toString() const {
    return TextForm("AppBarState")
        .field("actions", actions)
        .field("searchState", searchState)
        .field("editState", editState)
        .str();
}

// A Callback describes itself only as "Closure" or "null", so this text is no way to tell two
// handlers apart; compare the Callbacks instead.
std::string MessageAction::toString() const {
    return TextForm("MessageAction").field("label", label).field("onPressed", onPressed).str();
}

std::string CommonMessage::toString() const {
    return TextForm("CommonMessage")
        .field("id", id)
        .field("text", text)
        .field("duration", duration)
        .field("actionState", actionState)
        .str();
}

SelectedProxyState SelectedProxyState::copyWith(Given<std::string> proxyName_, Given<bool> group_,
                                                Given<std::optional<std::string>> testUrl_) const {
    // The name, the group flag and the test URL must stay in this order, since the braces match
    // them by position.
    return {pick(proxyName_, proxyName), pick(group_, group), pick(testUrl_, testUrl)};
}

std::string SelectedProxyState::toString() const {
    return TextForm("SelectedProxyState")
        .field("proxyName", proxyName)
        .field("group", group)
        .field("testUrl", testUrl)
        .str();
}

// The two members are picked independently: giving only the address leaves isLoading as it was. A
// caller that finishes a lookup has to pass both, or the copy holds an address and still reports
// loading.
NetworkDetectionState NetworkDetectionState::copyWith(Given<bool> isLoading_,
                                                      Given<std::optional<IpInfo>> ipInfo_) const {
    return {pick(isLoading_, isLoading), pick(ipInfo_, ipInfo)};
}

std::string NetworkDetectionState::toString() const {
    return TextForm("NetworkDetectionState").field("isLoading", isLoading).field("ipInfo", ipInfo).str();
}

}  // namespace brisel
