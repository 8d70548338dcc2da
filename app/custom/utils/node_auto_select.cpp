/*
 * Picks a proxy node by measured delay and makes it the current choice. Hidden names are filtered
 * out first, the remaining nodes are tested batch by batch, and the lowest usable delay wins, with
 * a pick by the clock when there is none. The choice is then recorded in the profile and pushed to
 * the core, and the record is put back if the push fails. All state is reached through the ports,
 * which the coroutines hold by shared pointer while suspended.
 */
#include "app/custom/utils/node_auto_select.h"

#include "app/models/settings.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <string_view>

namespace brisel {

namespace {

// Matched as substrings against a lower-cased name, so Latin keywords must be lower case here:
// "DIRECT-1" is hidden through "direct".
constexpr std::array<std::string_view, 8> kHiddenKeywords = {
    "自动选择", "直接连接", "故障转移", "direct", "reject", "剩余流量", "距离下一次重置剩余", "套餐到期",
};

// Changes only A to Z; the bytes of multi-byte UTF-8 characters stay as they are, so the Chinese
// keywords still match.
std::string lowerAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The delay cell's entry of the node under that URL; none when absent.
std::optional<std::int64_t> cellEntry(const AccountFlowPorts& ports, const std::string& url,
                                      const std::string& name) {
    // The outer optional tells whether the entry exists and the inner one whether it holds a
    // delay. An entry without a delay reads as 0, the same as the mark of a running test.
    if (ports.delayEntry) {
        const auto entry = ports.delayEntry(url, name);
        return entry ? std::optional<std::int64_t>(entry->value_or(0)) : std::nullopt;
    }
    if (!ports.delayData) {
        return std::nullopt;
    }
    // The local copy keeps the map alive while the pointers returned by find are used.
    const DelayMap map = ports.delayData();
    if (const auto* inner = map.find(url)) {
        if (const auto* value = inner->find(name)) {
            return *value ? **value : 0;
        }
    }
    return std::nullopt;
}

}  // namespace

bool NodeAutoSelect::shouldHideNode(const std::string& name) {
    const std::string lower = lowerAscii(name);
    for (const auto keyword : kHiddenKeywords) {
        if (lower.find(keyword) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<Proxy> NodeAutoSelect::visibleMembers(const Group& group) {
    std::vector<Proxy> out;
    out.reserve(group.all.size());
    for (const auto& proxy : group.all) {
        if (!shouldHideNode(proxy.name)) {
            out.push_back(proxy);
        }
    }
    return out;
}

// The parameters are taken by value so that they live in the coroutine's frame across the wait for
// the core.
QCoro::Task<std::optional<std::int64_t>> NodeAutoSelect::getProxyDelay(PortsRef ports, Proxy proxy,
                                                                       std::string testUrl) {
    // The resolved URL is used for the mark, the test and the later lookup alike; with differing
    // URLs the lookup would miss the mark.
    const std::string url = testUrl.empty() ? std::string(kDefaultTestUrl) : testUrl;
    std::optional<std::int64_t> value;
    bool marked = false;
    try {
        // Thrown inside the try block, so a missing hook ends as -1 like a failed test.
        if (!ports->getDelay) {
            throw std::runtime_error("no core");
        }
        if (ports->setDelay) {
            ports->setDelay(Delay{proxy.name, url, 0});
            marked = true;
        }
        const Delay delay = co_await ports->getDelay(url, proxy.name);
        value = delay.value;
    } catch (const std::exception& e) {
        qDebug().noquote() << "delay test failed:" << e.what();
        value = -1;
    }
    // The core's delay event normally writes the result; when it has not
    // (a silent core, a failed call), the mark is replaced here.
    if (marked) {
        const auto entry = cellEntry(*ports, url, proxy.name);
        // If the core's event has already stored 120, that entry stays; if it is still 0 or gone,
        // the result is written, with -1 for a reply that carries no value.
        if (!entry || *entry == 0) {
            ports->setDelay(Delay{proxy.name, url, value.value_or(-1)});
        }
    }
    co_return value;
}

QCoro::Task<std::optional<Proxy>> NodeAutoSelect::testAndSelectBestNode(PortsRef ports, Group group) {
    const std::vector<Proxy> visible = visibleMembers(group);
    if (visible.empty()) {
        co_return std::nullopt;
    }
    const std::string testUrl = group.testUrl.value_or(std::string());
    std::vector<std::pair<Proxy, std::int64_t>> recorded;
    recorded.reserve(visible.size());
    // With 120 visible nodes the slices hold 50, 50 and 20, and a slice starts only after the one
    // before it has been awaited in full.
    for (const auto& slice : batch(visible)) {
        // Every test of the batch starts before the first is awaited.
        std::vector<QCoro::Task<std::optional<std::int64_t>>> running;
        running.reserve(slice.size());
        for (const auto& proxy : slice) {
            running.push_back(getProxyDelay(ports, proxy, testUrl));
        }
        for (std::size_t i = 0; i < slice.size(); ++i) {
            // Awaited by index, so the records follow the group's order whichever test finishes
            // first.
            const auto value = co_await std::move(running[i]);
            recorded.emplace_back(slice[i], value.value_or(-1));
        }
    }
    std::vector<std::pair<Proxy, std::int64_t>> usable;
    for (const auto& entry : recorded) {
        if (isUsableDelay(entry.second)) {
            usable.push_back(entry);
        }
    }
    if (usable.empty()) {
        co_return std::nullopt;
    }
    // The stable sort lets the earlier node win a tie: delays of 80, -1, 45 and 45 leave three
    // usable entries, and the first 45 is chosen.
    std::stable_sort(usable.begin(), usable.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    co_return usable.front().first;
}

// A refusal by the core in applyNodeSelection passes through to the caller; a round of tests
// without a usable delay does not fail and leads to the clock pick.
QCoro::Task<std::optional<Proxy>> NodeAutoSelect::autoSelectNode(PortsRef ports, Group group) {
    const std::vector<Proxy> visible = visibleMembers(group);
    if (visible.empty()) {
        co_return std::nullopt;
    }
    std::optional<Proxy> best = co_await testAndSelectBestNode(ports, group);
    if (!best || shouldHideNode(best->name)) {
        // The list is not empty here, so the remainder is defined, and the unsigned type keeps the
        // index from being negative. With 7 nodes and a clock of 1000, 1000 % 7 gives index 6, the
        // last node.
        const auto t = static_cast<std::uint64_t>(nowMsOf(*ports));
        best = visible[t % visible.size()];
    }
    co_await applyNodeSelection(ports, group, best->name);
    co_return best;
}

QCoro::Task<void> NodeAutoSelect::applyNodeSelection(PortsRef ports, Group group, std::string name) {
    if (shouldHideNode(name)) {
        co_return;
    }
    // Taken before the updates below, since the rollback needs the selections as they were.
    const auto before = currentSelectedMap(*ports);
    // The id is remembered because another profile may become current while the core is awaited.
    const std::optional<std::int64_t> profileId = ports->currentProfile && ports->currentProfile()
                                                      ? std::optional(ports->currentProfile()->id)
                                                      : std::nullopt;
    if (ports->updateCurrentSelectedMap) {
        ports->updateCurrentSelectedMap("GLOBAL", name);
        ports->updateCurrentSelectedMap(group.name, name);
    }
    try {
        const std::string global = "GLOBAL";
        co_await ports->changeProxy(global, name);
        co_await ports->changeProxy(group.name, name);
    } catch (...) {
        // The core refused: the profile keeps what it recorded before.
        auto profile = ports->currentProfile ? ports->currentProfile() : std::nullopt;
        // The profile is read afresh, so changes made to its other fields during the wait survive,
        // and it is restored only if it is still the one the choice was recorded in.
        if (profile && profileId && profile->id == *profileId && ports->storeProfile) {
            for (const std::string& key : {std::string("GLOBAL"), group.name}) {
                if (const std::string* old = before.find(key)) {
                    profile->selectedMap.set(key, *old);
                } else {
                    // A group that had no recorded choice before loses the new entry instead of
                    // keeping an empty one.
                    profile->selectedMap.erase(key);
                }
            }
            ports->storeProfile(*profile);
        }
        throw;
    }
    // Reached only after the core has accepted both changes.
    if (ports->updateGroupsDebounce) {
        ports->updateGroupsDebounce();
    }
}

}  // namespace brisel
