// The node rules: default group, hidden and selectable names, the selected
// node and the country flags (each an image the build ships).

#include "app/custom/utils/node_rules.h"

#include "app/custom/utils/node_auto_select.h"
#include "tests/support/build_paths.h"

#include <QFile>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Builds just enough of a group for the rules: a name, members of one fixed type, and in `now` the
// node the core reports as in use, unset unless given.
Group group(std::string name, std::vector<std::string> members = {}, std::optional<std::string> now = {}) {
    Group g;
    g.name = std::move(name);
    for (auto& member : members) {
        g.all.push_back(Proxy{member, "Shadowsocks", std::nullopt});
    }
    g.now = std::move(now);
    return g;
}

UserInfo withDefault(std::string name) {
    UserInfo info;
    info.defaultProxy = std::move(name);
    return info;
}

TEST(NodeRulesTest, TheDefaultGroupFollowsItsOrderOfRules) {
    // The default name is static and shared by the whole process, so a test that relies on it sets
    // it itself and does not depend on which test ran before.
    AppUtil::setDefaultGroupName("Proxy");
    const std::vector<Group> all = {group("GLOBAL"), group("Proxy"), group("国外节点")};
    struct Case {
        std::vector<Group> groups;
        std::optional<UserInfo> info;
        std::optional<std::string> expected;
    };
    // The cases fix the order. The user info's default wins if such a group exists ("Mine"), and
    // one that does not exist ("Nope") is passed over. Next come the configured "Proxy", then
    // "GLOBAL", then "国外节点". A list with only "other" gives nothing: there is no falling back to
    // whichever group is first.
    const Case cases[] = {
        {all, std::nullopt, "Proxy"},
        {{group("GLOBAL"), group("国外节点")}, std::nullopt, "GLOBAL"},
        {{group("国外节点"), group("其他")}, std::nullopt, "国外节点"},
        {all, withDefault("Nope"), "Proxy"},
        {{group("GLOBAL"), group("Mine")}, withDefault("Mine"), "Mine"},
        {{}, withDefault("Mine"), std::nullopt},
        {{group("other")}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = AppUtil::resolveDefaultProxyGroup(c.groups, c.info);
        // Both sides are optional names, so finding no group is compared like any other result and
        // a null result is not dereferenced.
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, c.expected);
    }
}

TEST(NodeRulesTest, HiddenAndSelectableNames) {
    // The marking words count anywhere in the name and in other letter cases: "美国-Direct 02" is
    // hidden despite its country prefix. An empty name is not hidden, so the selectable check
    // further down has to refuse it separately.
    const std::pair<const char*, bool> hidden[] = {
        {"剩余流量：10GB", true},
        {"套餐到期：2026-12-31", true},
        {"DIRECT", true},
        {"自动选择", true},
        {"美国-Direct 02", true},
        {"REJECT-ALL", true},
        {"距离下一次重置剩余：3 天", true},
        {"故障转移", true},
        {"直接连接", true},
        {"香港 01", false},
        {"", false},
        {"US-Seattle 01", false},
    };
    for (const auto& [name, expected] : hidden) {
        EXPECT_EQ(NodeAutoSelect::shouldHideNode(name), expected) << name;
    }
    EXPECT_TRUE(AppUtil::isSelectableNodeName(std::string("香港 01")));
    EXPECT_FALSE(AppUtil::isSelectableNodeName(std::string()));
    EXPECT_FALSE(AppUtil::isSelectableNodeName(std::nullopt));
    EXPECT_FALSE(AppUtil::isSelectableNodeName(std::string("DIRECT")));
}

TEST(NodeRulesTest, TheSelectedNodeIsTheRecordedOneThenTheCoresOne) {
    AppUtil::setDefaultGroupName("Proxy");
    const std::vector<Group> groups = {group("Proxy", {"香港 01", "日本 01", "自动选择"}, "日本 01")};
    OrderedMap<std::string, std::string> selected{{"Proxy", "香港 01"}};
    EXPECT_EQ(AppUtil::resolveSelectedNodeName(groups, selected, std::nullopt), "香港 01");
    // The recorded choice is now a hidden entry, so it is skipped and the core's own node, "日本
    // 01", is taken.
    selected.set("Proxy", "自动选择");
    EXPECT_EQ(AppUtil::resolveSelectedNodeName(groups, selected, std::nullopt), "日本 01");
    // Here the recorded name and the core's node are both hidden, which leaves no node at all
    // rather than a hidden one.
    const std::vector<Group> hiddenNow = {group("Proxy", {"自动选择"}, "DIRECT")};
    EXPECT_EQ(AppUtil::resolveSelectedNodeName(hiddenNow, selected, std::nullopt), std::nullopt);
    EXPECT_EQ(AppUtil::resolveSelectedNodeName({}, selected, std::nullopt), std::nullopt);
}

TEST(NodeRulesTest, FlagsComeFromTheLeftmostCountryPrefix) {
    // Position decides, not the order of the table: in "英国 via 美国" the British name stands further
    // left, so its flag wins. "澳大利亚" and "澳门" share their first character and must still be told
    // apart. Names in Latin letters match no prefix and get the brand icon.
    const std::pair<const char*, const char*> cases[] = {
        {"日本东京", "assets/images/custom/jp.png"},      {"新加坡", "assets/images/custom/sg.png"},
        {"澳大利亚", "assets/images/custom/au.png"},      {"澳门", "assets/images/custom/mo.png"},
        {"英国 via 美国", "assets/images/custom/gb.png"}, {"香港-美国中转", "assets/images/custom/hk.png"},
        {"回国专线 01", "assets/images/custom/cn.png"},   {"Tokyo", NodeCountryHelper::kBrandIcon},
        {"US-01", NodeCountryHelper::kBrandIcon},
    };
    for (const auto& [name, asset] : cases) {
        EXPECT_EQ(NodeCountryHelper::getFlagAsset(name), asset) << name;
    }
}

TEST(NodeRulesTest, EveryFlagIsAnImageOfTheProgramFolder) {
    std::vector<std::string> assets = {NodeCountryHelper::kBrandIcon};
    for (const auto& [prefix, asset] : NodeCountryHelper::flagTable()) {
        assets.push_back(asset);
    }
    // A fixed count, to be changed together with the table whenever a flag is added or removed.
    EXPECT_EQ(NodeCountryHelper::flagTable().size(), 21u);
    for (const auto& asset : assets) {
        // Opened from the program folder on disk, so an entry in the table without its image file
        // fails here. The test stops at the first file it cannot open.
        QFile file(brisel::test::programPath("/") + QString::fromStdString(asset));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << asset;
        // Compares the first four bytes with the start of the PNG signature, which catches a file
        // of another format under a .png name.
        EXPECT_TRUE(file.read(8).startsWith("\x89PNG")) << asset;
    }
}

TEST(NodeRulesTest, BatchesAreConsecutiveSlicesOfFifty) {
    // 120 items make batches of 50, 50 and 20: the last one is simply shorter, neither filled up
    // nor dropped.
    std::vector<int> items(120);
    const auto batches = NodeAutoSelect::batch(items);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 50u);
    EXPECT_EQ(batches[1].size(), 50u);
    EXPECT_EQ(batches[2].size(), 20u);
    // Usable delays run from 1 to 32766. The values on either side, 0 and 32767, are refused, and
    // so are negative and missing ones.
    EXPECT_TRUE(NodeAutoSelect::isUsableDelay(32766));
    EXPECT_TRUE(NodeAutoSelect::isUsableDelay(1));
    EXPECT_FALSE(NodeAutoSelect::isUsableDelay(32767));
    EXPECT_FALSE(NodeAutoSelect::isUsableDelay(0));
    EXPECT_FALSE(NodeAutoSelect::isUsableDelay(-1));
    EXPECT_FALSE(NodeAutoSelect::isUsableDelay(std::nullopt));
}

}  // namespace
}  // namespace brisel
