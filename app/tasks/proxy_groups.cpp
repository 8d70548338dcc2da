/*
 * Builds proxy groups from the core's listing and orders their members. toGroups picks the entries
 * whose type is a group type, resolves their member names to proxies and then sorts. Sorting by
 * delay first follows the stored selections from a member to the proxy finally reached, then takes
 * that proxy's delay for the test URL that applies. The walker and the delay index hold views and
 * pointers into their inputs, so those must stay alive and in place while either is used.
 */
#include "app/tasks/proxy_groups.h"

#include "app/common/string_ext.h"
#include "app/common/tasks/task.h"
#include "app/enum/enum_support.h"

#include <QString>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace brisel {
namespace {

template <class K, class V>
const V* lookup(const OrderedMap<K, V>& map, const K& key) {
    // OrderedMap's own find already gives a pointer, null when the key is absent. The overload
    // below brings maps whose find gives an iterator to the same form, so callers need not know
    // which kind of map they hold.
    return map.find(key);
}

template <class Map>
const typename Map::mapped_type* lookup(const Map& map, const typename Map::key_type& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// `text` trimmed when it has content, else `other` trimmed.
std::string firstValid(const std::optional<std::string>& text, const std::string& other) {
    const QString chosen = StringNullExt::takeFirstValid(
        text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt,
        {QString::fromStdString(other)});
    return chosen.toStdString();
}

// A delay entry that may be null (no result) counts as 0.
template <class V>
std::int64_t delayOf(const V& value) {
    // Chosen at compile time, since a plain integer has no value_or.
    if constexpr (std::is_integral_v<V>) {
        return value;
    } else {
        return value.value_or(0);
    }
}

// Looks groups up by name (the first group of a name wins) and follows
// selections from group to group.
class SelectionWalker {
  public:
    // The index holds views of the group names and pointers to the groups. The vector must not
    // grow or be reordered, nor a group be renamed, while the walker lives. emplace leaves an
    // existing key alone, which is why the first group of a name wins.
    SelectionWalker(const std::vector<Group>& groups, const SelectedMap& selectedMap)
        : selectedMap_(selectedMap) {
        byName_.reserve(groups.size());
        for (const auto& group : groups) {
            byName_.emplace(group.name, &group);
        }
    }

    // Each round replaces the name by the selection of the group it names. If group A has B
    // selected and B is no group, the walk from A ends with the name B and A's test URL. An empty
    // name comes back untouched.
    SelectedProxyState walk(SelectedProxyState state) const {
        std::vector<const Group*> passed;
        while (true) {
            if (state.proxyName.empty()) {
                return state;
            }
            // Set before the look-up, so a name that matches no group also comes back with the
            // flag set.
            state.group = true;
            const auto it = byName_.find(state.proxyName);
            if (it == byName_.end()) {
                return state;
            }
            const Group* group = it->second;
            // With A selecting B and B selecting A, the third round meets A again and ends there,
            // with B's test URL. Without this check the loop would not end.
            if (std::find(passed.begin(), passed.end(), group) != passed.end()) {
                return state;  // the selections lead round in a circle
            }
            passed.push_back(group);
            const std::string* chosen = lookup(selectedMap_, group->name);
            // Without a stored selection the group is asked with an empty text and may still name
            // a proxy of its own. If it names none, the walk ends at the group itself.
            std::string selected = group->getCurrentSelectedName(chosen != nullptr ? *chosen : std::string());
            if (selected.empty()) {
                return state;
            }
            // The test URL is that of the group just left and replaces the one from any group
            // before it.
            state = SelectedProxyState{std::move(selected), true, group->testUrl};
        }
    }

  private:
    const SelectedMap& selectedMap_;
    std::unordered_map<std::string_view, const Group*> byName_;
};

// Delay look-ups by URL and proxy name, indexed on first use of a URL.
class DelayLookup {
  public:
    explicit DelayLookup(const DelayMap& delayMap) : delayMap_(delayMap) {}

    std::int64_t get(std::string_view url, const std::string& proxyName) {
        // Members of one group mostly ask for the same URL, so remembering the last index spares
        // building a string and hashing the URL for each of them.
        if (last_ != byUrl_.end() && last_->first == url) {
            const auto it = last_->second.find(proxyName);
            return it == last_->second.end() ? 0 : it->second;
        }
        auto cached = byUrl_.find(std::string(url));
        if (cached == byUrl_.end()) {
            std::unordered_map<std::string_view, std::int64_t> index;
            // A URL without any delays gets an empty index, which is kept too, so it is searched
            // for only once. The names are views into the delay map.
            if (const auto* forUrl = lookup(delayMap_, std::string(url))) {
                for (const auto& [name, value] : *forUrl) {
                    index.emplace(name, delayOf(value));
                }
            }
            cached = byUrl_.emplace(std::string(url), std::move(index)).first;
        }
        // Adding a URL may rehash the map and invalidate the old iterator, so it is set anew after
        // every look-up that goes this way.
        last_ = cached;
        const auto it = cached->second.find(proxyName);
        // A proxy without an entry gives 0, the same as an entry without a result.
        return it == cached->second.end() ? 0 : it->second;
    }

  private:
    const DelayMap& delayMap_;
    using Index = std::unordered_map<std::string, std::unordered_map<std::string_view, std::int64_t>>;
    Index byUrl_;
    // Must be declared after the map, as its initial value is taken from it.
    Index::iterator last_ = byUrl_.end();
};

// `testUrl` is already trimmed.
DelayState delayStateOf(const SelectionWalker& walker, DelayLookup& delays, const std::string& proxyName,
                        const std::string& testUrl) {
    // The delay belongs to the proxy at the end of the walk, not to the member that is shown. If
    // no selection was followed, there is no URL from the walk and the caller's applies; otherwise
    // the last group's URL does, with the caller's as fallback when it is blank.
    const SelectedProxyState state = walker.walk(SelectedProxyState{proxyName, false, std::nullopt});
    if (!state.testUrl) {
        return DelayState{delays.get(testUrl, state.proxyName), state.group};
    }
    const std::string url = firstValid(state.testUrl, testUrl);
    return DelayState{delays.get(url, state.proxyName), state.group};
}

bool isGroupTypeName(std::string_view type) {
    // Compares exactly, case included, against the names of the enum, so a new enum value counts
    // as a group type without a change here.
    for (const GroupType value : enumValues<GroupType>()) {
        if (enumName(value) == type) {
            return true;
        }
    }
    return false;
}

}  // namespace

SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state,
                                             const std::vector<Group>& groups,
                                             const SelectedMap& selectedMap) {
    // Indexes all groups on every call. For many walks over the same groups keep one walker, as
    // sortMembers does.
    return SelectionWalker(groups, selectedMap).walk(state);
}

SelectedProxyState computeRealSelectedProxyState(const std::string& proxyName,
                                                 const std::vector<Group>& groups,
                                                 const SelectedMap& selectedMap) {
    return getRealSelectedProxyState(SelectedProxyState{proxyName, false, std::nullopt}, groups, selectedMap);
}

namespace {

// Orders the members of every group in place.
void sortMembers(std::vector<Group>& groups, const std::string& defaultTestUrl, const DelayMap& delayMap,
                 const SelectedMap& selectedMap, ProxiesSortType sortType) {
    if (sortType == ProxiesSortType::none) {
        return;
    }
    // The walks look at names and selections only, which sorting keeps.
    const SelectionWalker walker(groups, selectedMap);
    // Shared by all groups, so the delays of a URL are indexed once even when many groups test
    // against it.
    DelayLookup delays(delayMap);
    for (auto& group : groups) {
        std::vector<Proxy>& members = group.all;
        // Positions are sorted instead of proxies: each key is worked out once per member, and the
        // stable sort leaves members with equal keys in the order they came.
        std::vector<std::size_t> order(members.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        if (sortType == ProxiesSortType::name) {
            // Code unit by code unit, as UTF-16 orders them.
            std::vector<std::u16string> keys;
            keys.reserve(members.size());
            for (const auto& member : members) {
                // The order differs from that of the UTF-8 bytes: U+1F600 starts with the unit
                // D83D and so comes before U+FF21, while its first byte F0 would put it after EF.
                keys.push_back(QString::fromStdString(member.name).toStdU16String());
            }
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        } else {
            const std::string testUrl = firstValid(group.testUrl, defaultTestUrl);
            std::vector<DelayState> keys;
            keys.reserve(members.size());
            for (const auto& member : members) {
                keys.push_back(delayStateOf(walker, delays, member.name, testUrl));
            }
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return keys[a].compareTo(keys[b]) < 0; });
        }
        std::vector<Proxy> ordered;
        ordered.reserve(members.size());
        for (const std::size_t index : order) {
            // Each position occurs once in the order, so no proxy is moved from twice. The order
            // 2, 0, 1 takes the third member first, then the first and the second.
            ordered.push_back(std::move(members[index]));
        }
        members = std::move(ordered);
    }
}

}  // namespace

std::vector<Group> computeSort(const std::string& defaultTestUrl, const DelayMap& delayMap,
                               const std::vector<Group>& groups, const SelectedMap& selectedMap,
                               ProxiesSortType sortType) {
    // Works on a copy, as the caller's groups must keep their order; toGroups sorts its own groups
    // in place.
    std::vector<Group> sorted = groups;
    sortMembers(sorted, defaultTestUrl, delayMap, selectedMap, sortType);
    return sorted;
}

std::vector<Group> toGroups(const ComputeGroupsState& state) {
    const auto& proxies = state.proxiesData.proxies;
    if (proxies.empty()) {
        return {};
    }
    std::unordered_map<std::string_view, const Json*> byName;
    byName.reserve(proxies.size());
    for (const auto& [name, value] : proxies) {
        byName.emplace(name, &value);
    }
    // Keyed by the listing's own name, which lives as long as the state. A proxy that belongs to
    // several groups is parsed once and copied into each.
    std::unordered_map<std::string_view, Proxy> members;  // each entry read once
    const auto memberOf = [&](const std::string& name) -> const Proxy* {
        const auto entry = byName.find(name);
        if (entry == byName.end()) {
            return nullptr;
        }
        auto cached = members.find(entry->first);
        if (cached == members.end()) {
            cached = members.emplace(entry->first, Proxy::fromJson(*entry->second)).first;
        }
        return &cached->second;
    };

    std::vector<Group> groups;
    // This list sets the order of the groups. Names without an entry are passed over, and entries
    // the list does not name can still turn up as members.
    for (const auto& name : state.proxiesData.all) {
        const auto found = byName.find(name);
        if (found == byName.end()) {
            continue;
        }
        const Json& entry = *found->second;
        if (!entry.is_object()) {
            throw std::invalid_argument("proxy \"" + name + "\" is not an object");
        }
        const auto type = entry.find("type");
        if (type == entry.end() || !type->is_string()) {
            throw std::invalid_argument("proxy \"" + name + "\": \"type\" is not a text");
        }
        if (!isGroupTypeName(type->get_ref<const std::string&>())) {
            continue;
        }
        // In the listing "all" holds names, while a group holds whole proxies. The key is left out
        // before parsing, and the members are filled in afterwards.
        Json head = Json::object();
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.key() != "all") {
                head[it.key()] = it.value();
            }
        }
        Group group = Group::fromJson(head);
        std::vector<Proxy> all;
        const auto names = entry.find("all");
        // A missing or null list is no error and gives a group without members.
        if (names != entry.end() && !names->is_null()) {
            if (!names->is_array()) {
                throw std::invalid_argument("group \"" + name + "\": \"all\" is not a list");
            }
            all.reserve(names->size());
            for (const auto& member : *names) {
                if (!member.is_string()) {
                    throw std::invalid_argument("group \"" + name + "\": a member name is not a text");
                }
                // A name without an entry is dropped and the rest keep their order.
                if (const Proxy* proxy = memberOf(member.get_ref<const std::string&>())) {
                    all.push_back(*proxy);
                }
            }
        }
        group.all = std::move(all);
        groups.push_back(std::move(group));
    }
    // Runs only once every group is built, because a walk may lead to a group that comes later in
    // the list.
    sortMembers(groups, state.defaultTestUrl, state.delayMap, state.selectedMap, state.sortType);
    return groups;
}

QFuture<std::vector<Group>> toGroupsTask(ComputeGroupsState state) {
    return runTask([](ComputeGroupsState s) { return toGroups(s); }, std::move(state));
}

}  // namespace brisel
