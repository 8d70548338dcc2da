/*
 * Decides which proxy group and which node count as the account's choice, and maps a node name to
 * a flag image. Group resolution runs down a chain of fallbacks, and node resolution builds on its
 * result: the resolved group's name is the key into the recorded selections, with the group's own
 * current member as the fallback. The default group name is one process-wide string that the
 * setter replaces and the group resolution reads, so a change affects later resolutions. The free
 * functions at the end read optional callbacks of the account ports and supply a substitute where
 * one is not set.
 */
#include "app/custom/utils/node_rules.h"

#include "app/custom/utils/node_auto_select.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

namespace brisel {

namespace {

// Built on the first call, so code that runs during static initialization cannot meet an
// unconstructed string. Later assignments through the reference are not synchronized.
std::string& defaultGroupNameSlot() {
    static std::string name = "Proxy";
    return name;
}

// The pointer refers into `groups`, so it is good only while that vector is unchanged; the callers
// here copy the group at once. With duplicate names the first one wins.
const Group* firstNamed(const std::vector<Group>& groups, const std::string& name) {
    for (const auto& group : groups) {
        if (group.name == name) {
            return &group;
        }
    }
    return nullptr;
}

}  // namespace

const std::string& AppUtil::defaultGroupName() { return defaultGroupNameSlot(); }

// Assigns to the same string object, so a reference taken earlier from defaultGroupName() shows
// the new text as well.
void AppUtil::setDefaultGroupName(std::string name) { defaultGroupNameSlot() = std::move(name); }

std::optional<Group> AppUtil::resolveDefaultProxyGroup(const std::vector<Group>& groups,
                                                       const std::optional<UserInfo>& userInfo) {
    if (groups.empty()) {
        return std::nullopt;
    }
    // An empty name counts as unset, and a name that matches no group falls through to the next
    // candidate instead of ending the search.
    if (userInfo && userInfo->defaultProxy && !userInfo->defaultProxy->empty()) {
        if (const Group* group = firstNamed(groups, *userInfo->defaultProxy)) {
            return *group;
        }
    }
    if (const Group* group = firstNamed(groups, defaultGroupName())) {
        return *group;
    }
    if (const Group* group = firstNamed(groups, "GLOBAL")) {
        return *group;
    }
    for (const auto& group : groups) {
        if (group.name.find("国外") != std::string::npos) {
            return group;
        }
    }
    return std::nullopt;
}

bool AppUtil::isSelectableNodeName(const std::optional<std::string>& name) {
    return name && !name->empty() && !NodeAutoSelect::shouldHideNode(*name);
}

std::optional<std::string> AppUtil::resolveSelectedNodeName(
    const std::vector<Group>& groups, const OrderedMap<std::string, std::string>& selectedMap,
    const std::optional<UserInfo>& userInfo) {
    const auto group = resolveDefaultProxyGroup(groups, userInfo);
    if (!group) {
        return std::nullopt;
    }
    // An unusable recorded name is no error: it is passed over in favour of the group's current
    // member.
    if (const std::string* chosen = selectedMap.find(group->name); chosen && isSelectableNodeName(*chosen)) {
        return *chosen;
    }
    if (isSelectableNodeName(group->now)) {
        return group->now;
    }
    return std::nullopt;
}

// Short keys also match longer names: "新加" is found inside "新加坡".
const std::vector<std::pair<std::string, std::string>>& NodeCountryHelper::flagTable() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"美国", "assets/images/custom/us.png"}, {"香港", "assets/images/custom/hk.png"},
        {"新加", "assets/images/custom/sg.png"}, {"日本", "assets/images/custom/jp.png"},
        {"回国", "assets/images/custom/cn.png"}, {"中国", "assets/images/custom/cn.png"},
        {"台湾", "assets/images/custom/tw.png"}, {"菲律", "assets/images/custom/ph.png"},
        {"俄罗", "assets/images/custom/ru.png"}, {"韩国", "assets/images/custom/kr.png"},
        {"德国", "assets/images/custom/de.png"}, {"英国", "assets/images/custom/gb.png"},
        {"法国", "assets/images/custom/fr.png"}, {"越南", "assets/images/custom/vn.png"},
        {"印度", "assets/images/custom/in.png"}, {"印尼", "assets/images/custom/id.png"},
        {"澳门", "assets/images/custom/mo.png"}, {"马来", "assets/images/custom/my.png"},
        {"荷兰", "assets/images/custom/nl.png"}, {"罗马", "assets/images/custom/ro.png"},
        {"澳大", "assets/images/custom/au.png"},
    };
    return table;
}

std::string NodeCountryHelper::getFlagAsset(const std::string& name) {
    // Compiled once, on first use: the prefixes in table order in one group.
    static const QRegularExpression pattern = [] {
        // The prefixes go into the pattern unescaped, so a new row must not contain regular
        // expression metacharacters.
        QStringList prefixes;
        for (const auto& row : flagTable()) {
            prefixes << QString::fromStdString(row.first);
        }
        return QRegularExpression(QStringLiteral("(") + prefixes.join(QLatin1Char('|')) +
                                  QStringLiteral(")"));
    }();
    // Position in the name beats table order: "香港-美国" gives hk.png although "美国" is the first row.
    const auto match = pattern.match(QString::fromStdString(name));
    if (!match.hasMatch()) {
        return kBrandIcon;
    }
    const std::string prefix = match.captured(1).toStdString();
    for (const auto& row : flagTable()) {
        if (row.first == prefix) {
            return row.second;
        }
    }
    return kBrandIcon;
}

// An unset callback and a missing profile both give an empty map, with which
// resolveSelectedNodeName goes on to the group's current member.
OrderedMap<std::string, std::string> currentSelectedMap(const AccountFlowPorts& ports) {
    const auto profile = ports.currentProfile ? ports.currentProfile() : std::nullopt;
    return profile ? profile->selectedMap : OrderedMap<std::string, std::string>{};
}

std::int64_t nowMsOf(const AccountFlowPorts& ports) {
    return ports.nowMs ? ports.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

}  // namespace brisel
