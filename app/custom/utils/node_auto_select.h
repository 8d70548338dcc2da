#pragma once

// Automatic node selection: the delay test of one node through the core,
// the test of a group's real nodes in batches of 50 (all tests of a batch in
// flight together, one batch at a time), the best-delay rule with its clock
// fallback, and applying a choice to the profile and the core.
//
// A delay d is usable when 0 < d < 32767; -1 is a failed test and 0 marks a
// node being tested in the app-wide delay cell.

#include "app/custom/utils/account_flow_ports.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class NodeAutoSelect {
  public:
    static constexpr std::size_t kBatchSize = 50;

    // True for a name that is no real node: its lower-cased form contains
    // one of the eight hidden keywords ("自动选择", "direct", "剩余流量", ...).
    static bool shouldHideNode(const std::string& name);
    static bool isUsableDelay(std::optional<std::int64_t> delay) {
        return delay && *delay > 0 && *delay < 32767;
    }

    // The group's members that are real nodes, in the core's order.
    static std::vector<Proxy> visibleMembers(const Group& group);

    // Marks the node as being tested, asks the core and answers its value
    // (-1 for any failure). Never fails. The value (or -1) is written into
    // the delay cell unless the core's delay event has already replaced the
    // mark, so no node stays "being tested".
    static QCoro::Task<std::optional<std::int64_t>> getProxyDelay(PortsRef ports, Proxy proxy,
                                                                  std::string testUrl);
    // The fastest usable real node of the group, or none.
    static QCoro::Task<std::optional<Proxy>> testAndSelectBestNode(PortsRef ports, Group group);
    // Tests, picks (the clock rule when nothing is usable) and applies; none
    // when the group has no real node.
    static QCoro::Task<std::optional<Proxy>> autoSelectNode(PortsRef ports, Group group);
    // Records the choice for "GLOBAL" and the group, then pushes it to the
    // core in that order. A hidden name changes nothing. When the core
    // refuses, the profile's recorded selection goes back to what it was and
    // the failure is passed on.
    static QCoro::Task<void> applyNodeSelection(PortsRef ports, Group group, std::string name);

    // Consecutive slices of at most `size`.
    template <class T>
    static std::vector<std::vector<T>> batch(const std::vector<T>& items, std::size_t size = kBatchSize) {
        std::vector<std::vector<T>> out;
        for (std::size_t i = 0; i < items.size(); i += size) {
            out.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(i),
                             items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), i + size)));
        }
        return out;
    }
};

}  // namespace brisel
