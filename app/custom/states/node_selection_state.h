#pragma once

// The lines page's state: activity flags, the shown selection, the lines
// group's member names and two delay maps (measured, and the latency the
// list shows).

#include "app/models/record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brisel {

struct NodeSelectionState {
    bool isRefreshing = false;
    bool isDelayTesting = false;
    bool isSpeedTestDone = false;
    bool isAutoSelect = false;
    std::string selectedProxyName;  // "" for none
    std::vector<std::string> proxyNames;
    OrderedMap<std::string, std::int64_t> delayMap;         // measured, -1 failed
    OrderedMap<std::string, std::int64_t> displayDelayMap;  // shown, -1 "超时"

    std::string toString() const {
        auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
        return "NodeSelectionState(isRefreshing: " + flag(isRefreshing) +
               ", isDelayTesting: " + flag(isDelayTesting) + ", isSpeedTestDone: " + flag(isSpeedTestDone) +
               ", isAutoSelect: " + flag(isAutoSelect) + ", selectedProxyName: " + selectedProxyName +
               ", proxyNames: " + std::to_string(proxyNames.size()) +
               ", delayMap: " + std::to_string(delayMap.size()) + ")";
    }
    friend bool operator==(const NodeSelectionState&, const NodeSelectionState&) = default;
};

}  // namespace brisel
