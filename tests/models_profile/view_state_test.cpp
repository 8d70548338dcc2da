/*
 * Checks equality, hashing, text form and defaults of the records and tuples that views are built
 * from. Inputs are built separately for each side, so a comparison by address would fail where one
 * by content passes. Callbacks are the exception: they are equal only when they come from the same
 * function object. Map entries may come in any order, while list elements may not.
 */
#include "app/models/view_state.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Parses the groups anew on each call, so two results hold equal content without being the same
// object.
std::vector<Group> someGroups() {
    return {Group::fromJson(
                Json::parse(R"({"type": "Selector", "name": "P", "all": [{"name": "a", "type": "ss"}]})")),
            Group::fromJson(Json::parse(R"({"type": "URLTest", "name": "Auto", "now": "a"})"))};
}

// Fills several fields with values given here, so that the equality tests compare more than
// defaults; the caller varies just the groups and the selection.
TrayState tray(std::vector<Group> groups, OrderedMap<std::string, std::string> selected) {
    TrayState state;
    state.mode = Mode::global;
    state.port = 7890;
    state.isStart = true;
    state.locale = "zh_CN";
    state.groups = std::move(groups);
    state.selectedMap = std::move(selected);
    return state;
}

TEST(ViewStateEquality, SeparatelyBuiltEqualInputsAreEqual) {
    const TrayState a = tray(someGroups(), {{"P", "a"}, {"Auto", "a"}});
    // The selections are given in the opposite order to those of a, yet the states must be equal
    // and hash alike.
    const TrayState b = tray(someGroups(), {{"Auto", "a"}, {"P", "a"}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TrayState>{}(a), std::hash<TrayState>{}(b));

    std::vector<Group> reversed = someGroups();
    std::swap(reversed[0], reversed[1]);
    // Here the selection is unchanged and only the group order differs, which is enough to make
    // the states unequal.
    EXPECT_NE(a, tray(reversed, {{"P", "a"}, {"Auto", "a"}}));
    TrayState dark = a;
    dark.brightness = Brightness::dark;
    EXPECT_NE(a, dark);
}

TEST(TupleEquality, DeepMembersAndTypeArguments) {
    using Names = std::vector<std::string>;
    const VM2<Names, int> a{{"x", "y"}, 1};
    EXPECT_EQ(a, (VM2<Names, int>{{"x", "y"}, 1}));
    const VM2<Names, int> same{{"x", "y"}, 1};
    using Hash = std::hash<VM2<Names, int>>;
    EXPECT_EQ(Hash{}(a), Hash{}(same));
    EXPECT_NE(a, (VM2<Names, int>{{"y", "x"}, 1}));
    // Tuples with different type arguments can be compared, but are unequal even when their
    // members would match, as "y" would match an optional holding "y". The same goes for 1 and 1.0
    // below.
    EXPECT_FALSE(
        (VM2<std::string, std::string>{"x", "y"} == VM2<std::string, std::optional<std::string>>{"x", "y"}));
    EXPECT_FALSE((VM<std::int64_t>{1} == VM<double>{1.0}));

    // Free-form JSON members compare by content.
    EXPECT_EQ((VM<Json>{Json::parse(R"({"a": 1, "b": 2})")}), (VM<Json>{Json::parse(R"({"b": 2, "a": 1})")}));
    using Selected = OrderedMap<std::string, std::string>;
    EXPECT_EQ((VM3<Selected, bool, std::string>{{{"a", "1"}, {"b", "2"}}, true, "u"}),
              (VM3<Selected, bool, std::string>{{{"b", "2"}, {"a", "1"}}, true, "u"}));
}

TEST(TupleText, ListsTypeArgumentsThenMembers) {
    // The type arguments are printed as String, int, bool and List<...>, not under their C++
    // names, and the members are labelled a, b, c by position.
    EXPECT_EQ((VM2<std::string, std::string>{"x", "y"}).toString(), "VM2<String, String>(a: x, b: y)");
    EXPECT_EQ((VM3<std::int64_t, bool, std::vector<std::string>>{1, true, {"p"}}).toString(),
              "VM3<int, bool, List<String>>(a: 1, b: true, c: [p])");
}

TEST(ViewStateEquality, CallbacksCompareByIdentity) {
    // The same function object, not the same code.
    const Callback<> onPressed([] {});
    // Copies of onPressed keep its identity, so an action built from it again is equal. A second
    // empty lambda does the same work but is another object.
    const MessageAction undo{"Undo", onPressed};
    EXPECT_EQ(undo, (MessageAction{"Undo", onPressed}));
    EXPECT_EQ(undo, undo.copyWith());
    EXPECT_NE(undo, (MessageAction{"Undo", Callback<>([] {})}));
}

TEST(ViewStateDefaults, NewRecordsStartAsDescribed) {
    const NetworkDetectionState detection;
    EXPECT_TRUE(detection.isLoading);
    EXPECT_EQ(detection.ipInfo, std::nullopt);
    EXPECT_EQ(detection.toString(), "NetworkDetectionState(isLoading: true, ipInfo: null)");
    const NetworkDetectionState done =
        detection.copyWith({.isLoading = false, .ipInfo = IpInfo{"1.1.1.1", "AU"}});
    // A field left out of copyWith keeps its value. An empty optional that is given, as in the
    // next check, clears it.
    EXPECT_EQ(done.copyWith({.isLoading = true}).ipInfo, (IpInfo{"1.1.1.1", "AU"}));
    EXPECT_EQ(done.copyWith({.ipInfo = std::optional<IpInfo>()}).ipInfo, std::nullopt);

    EXPECT_EQ(CommonMessage{}.duration, std::chrono::seconds(3));
    SelectedProxyState selected;
    selected.proxyName = "a";
    EXPECT_FALSE(selected.group);
    EXPECT_EQ(selected.copyWith({.group = true}).toString(),
              "SelectedProxyState(proxyName: a, group: true, testUrl: null)");
}

}  // namespace
}  // namespace brisel
