#pragma once

// The starting values of the client's transient state: what lives only while
// the client runs. Built once at start-up; each field then seeds a state cell
// of its own.

#include "app/common/fixed_list.h"
#include "app/enum/enum.h"
#include "app/models/brightness.h"
#include "app/models/client_records.h"
#include "app/models/core_data.h"
#include "app/models/core_messages.h"
#include "app/models/record_helpers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

struct ViewSize {
    double width = 0;
    double height = 0;
    std::string toString() const;
    friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// The style of the platform's system bars; the client sets nothing in it.
struct SystemUiOverlayStyle {
    std::string toString() const { return "SystemUiOverlayStyle()"; }
    friend bool operator==(const SystemUiOverlayStyle&, const SystemUiOverlayStyle&) = default;
};

using DelayMap = OrderedMap<std::string, OrderedMap<std::string, std::optional<std::int64_t>>>;

class AppState {
  public:
    static constexpr std::size_t kRequestsBound = 1000;
    static constexpr std::size_t kLogsBound = 1000;
    static constexpr std::size_t kTrafficsBound = 30;

    bool init = false;
    PageLabel currentPageLabel = PageLabel::dashboard;
    std::vector<Package> packages;
    std::int64_t sortNum = 0;
    ViewSize viewSize;
    double sideWidth = 0;
    DelayMap delayMap;
    std::vector<Group> groups;
    std::int64_t checkIpNum = 0;
    Brightness systemBrightness = Brightness::light;
    std::optional<std::int64_t> runTime;  // none while the proxy is off
    std::vector<ExternalProvider> providers;
    std::optional<std::string> localIp;
    FixedList<TrackerInfo> requests{kRequestsBound};
    std::int64_t version = 0;
    FixedList<Log> logs{kLogsBound};
    FixedList<Traffic> traffics{kTrafficsBound};
    Traffic totalTraffic;
    TunAuthorizationState authorizedTunEnable = TunAuthorizationState::none;
    SystemUiOverlayStyle systemUiOverlayStyle;
    CoreStatus coreStatus = CoreStatus::connecting;

    // The seed of a start-up: the table's values, the platform's brightness
    // and the Windows major version given to the core.
    static AppState initial(Brightness systemBrightness, std::int64_t version);

    std::string toString() const;
    friend bool operator==(const AppState& a, const AppState& b);
};

}  // namespace brisel

template <>
struct std::hash<brisel::ViewSize> {
    std::size_t operator()(const brisel::ViewSize& v) const { return brisel::hashFields(v.width, v.height); }
};
template <>
struct std::hash<brisel::SystemUiOverlayStyle> {
    std::size_t operator()(const brisel::SystemUiOverlayStyle&) const { return 0; }
};
template <>
struct std::hash<brisel::AppState> {
    std::size_t operator()(const brisel::AppState& v) const;
};
