/*
 * Builds the start-up state, writes it as text, compares it and hashes it. The text, the
 * comparison and the hash each list the fields by hand, so a new field has to be added to all
 * three; if equality missed it, states differing only there would count as equal.
 */
#include "app/models/app_state.h"

namespace brisel {

namespace {

// The bound counts as well as the entries: two empty buffers with bounds of 30 and 1000 are
// different.
template <class T>
bool sameBuffer(const FixedList<T>& a, const FixedList<T>& b) {
    return a.maxLength() == b.maxLength() && a.list() == b.list();
}

}  // namespace

std::string ViewSize::toString() const { return "Size(" + fieldText(width) + ", " + fieldText(height) + ")"; }

// Only these two values come from outside; the rest keep their defaults from the class, such as no
// run time and a core status of connecting.
AppState AppState::initial(Brightness systemBrightness, std::int64_t version) {
    AppState state;
    state.systemBrightness = systemBrightness;
    state.version = version;
    return state;
}

// Packages appear only as a repeated word, so three of them print as three times "Package"; the
// buffers print their entries without their bounds.
std::string AppState::toString() const {
    return TextForm("AppState")
        .field("init", init)
        .field("currentPageLabel", currentPageLabel)
        .field("packages", std::vector<std::string>(packages.size(), "Package"))
        .field("sortNum", sortNum)
        .field("viewSize", viewSize)
        .field("sideWidth", sideWidth)
        .field("delayMap", delayMap)
        .field("groups", groups)
        .field("checkIpNum", checkIpNum)
        .field("systemBrightness", systemBrightness)
        .field("runTime", runTime)
        .field("providers", providers)
        .field("localIp", localIp)
        .field("requests", requests.list())
        .field("version", version)
        .field("logs", logs.list())
        .field("traffics", traffics.list())
        .field("totalTraffic", totalTraffic)
        .field("authorizedTunEnable", authorizedTunEnable)
        .field("systemUiOverlayStyle", systemUiOverlayStyle)
        .field("coreStatus", coreStatus)
        .str();
}

bool operator==(const AppState& a, const AppState& b) {
    return a.init == b.init && a.currentPageLabel == b.currentPageLabel && a.packages == b.packages &&
           a.sortNum == b.sortNum && a.viewSize == b.viewSize && a.sideWidth == b.sideWidth &&
           a.delayMap == b.delayMap && a.groups == b.groups && a.checkIpNum == b.checkIpNum &&
           a.systemBrightness == b.systemBrightness && a.runTime == b.runTime && a.providers == b.providers &&
           a.localIp == b.localIp && sameBuffer(a.requests, b.requests) && a.version == b.version &&
           sameBuffer(a.logs, b.logs) && sameBuffer(a.traffics, b.traffics) &&
           a.totalTraffic == b.totalTraffic && a.authorizedTunEnable == b.authorizedTunEnable &&
           a.systemUiOverlayStyle == b.systemUiOverlayStyle && a.coreStatus == b.coreStatus;
}

}  // namespace brisel

// Packages enter by count alone and the buffers without their bounds, so unequal states may share
// a hash. Equal states still hash alike, because everything used here is also compared by
// operator==.
std::size_t std::hash<brisel::AppState>::operator()(const brisel::AppState& v) const {
    return brisel::hashFields(v.init, v.currentPageLabel, v.packages.size(), v.sortNum, v.viewSize,
                              v.sideWidth, v.delayMap, v.groups, v.checkIpNum, v.systemBrightness, v.runTime,
                              v.providers, v.localIp, v.requests.list(), v.version, v.logs.list(),
                              v.traffics.list(), v.totalTraffic, v.authorizedTunEnable,
                              v.systemUiOverlayStyle, v.coreStatus);
}
