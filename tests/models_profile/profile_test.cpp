/*
 * Checks subscription profiles: parsing the usage header, choosing unique labels, building keys,
 * and reading, writing and copying the profile itself. The header cases run as one parameterised
 * test over a table. The remaining tests mostly start from profileWith(), which makes a normal
 * profile with a chosen id, or from JSON text. Optional fields run through all of it: none is
 * written as null, reads back as none, and can be told apart from "keep" when copying.
 */
#include "app/models/profile.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// One header text with the four figures expected from it. An unset text stands for a header that
// was not sent and must give zeros.
struct HeaderCase {
    std::optional<std::string> text;
    std::int64_t upload;
    std::int64_t download;
    std::int64_t total;
    std::int64_t expire;
};

class SubscriptionHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(SubscriptionHeader, ReadsTheFigures) {
    const HeaderCase& c = GetParam();
    const SubscriptionInfo info = SubscriptionInfo::formHString(c.text);
    EXPECT_EQ(info.upload, c.upload);
    EXPECT_EQ(info.download, c.download);
    EXPECT_EQ(info.total, c.total);
    EXPECT_EQ(info.expire, c.expire);
}

// Parts are split at ";" and trimmed, and a value must be a whole number or it counts as 0. So
// "1.5" gives 0 here, whereas a JSON number would be truncated. The value 9223372036854775808 is
// one above the 64-bit maximum and becomes 0, while the maximum itself is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, SubscriptionHeader,
    testing::Values(HeaderCase{std::nullopt, 0, 0, 0, 0},
                    HeaderCase{"upload=1; download=2; total=3; expire=4", 1, 2, 3, 4},
                    HeaderCase{"total=20;upload=10", 10, 0, 20, 0},
                    HeaderCase{"upload=1.5; total=ten", 0, 0, 0, 0},
                    HeaderCase{"Upload=5", 0, 0, 0, 0},                  // keys are case-sensitive
                    HeaderCase{"upload=5=6", 5, 0, 0, 0},                // value ends at the next "="
                    HeaderCase{"upload=1;upload=2", 2, 0, 0, 0},         // later part wins
                    HeaderCase{"upload = 5; download= 7 ", 0, 7, 0, 0},  // blank before "=" spoils the key
                    HeaderCase{"upload=-3; total=+9; expire=", -3, 0, 9, 0},
                    HeaderCase{"upload=9223372036854775808; download=9223372036854775807", 0,
                               9223372036854775807, 0, 0},
                    HeaderCase{"upload=5;; noequals ;download=6;", 5, 6, 0, 0},
                    HeaderCase{"upload=5;upload=x", 0, 0, 0, 0}));  // a later unreadable value replaces

// Sets the id explicitly so a case can decide whether two profiles are the same one or merely
// share a label.
Profile profileWith(std::int64_t id, const std::string& label) {
    Profile p = Profile::normal(label);
    return p.copyWith({.id = id});
}

TEST(ProfileLabels, OptimizeLabelFindsAFreeOne) {
    const std::vector<Profile> one{profileWith(1, "Work")};
    // The profile with id 2 collides with another id, so a counter starting at 1 is appended. In
    // the next case "Work(1)" is taken as well and the counter moves on to 2.
    EXPECT_EQ(optimizeLabel(one, profileWith(2, "Work")).label, "Work(1)");

    const std::vector<Profile> two{profileWith(1, "Work"), profileWith(3, "Work(1)")};
    EXPECT_EQ(optimizeLabel(two, profileWith(2, "Work")).label, "Work(2)");

    // Already in the list under its own id: keeps its label.
    EXPECT_EQ(optimizeLabel(two, profileWith(3, "Work(1)")).label, "Work(1)");

    // An empty label is tested as the id's text.
    const std::vector<Profile> idLabel{profileWith(1, "77")};
    // Id 77 with no label would be displayed as "77", which another profile already uses, so it
    // gets a real label. Id 78 collides with nothing and its label stays empty instead of being
    // filled in.
    EXPECT_EQ(optimizeLabel(idLabel, profileWith(77, "")).label, "77(1)");
    EXPECT_EQ(optimizeLabel(idLabel, profileWith(78, "")).label, "");

    // Blanks: tested trimmed, compared exactly with the stored labels.
    EXPECT_EQ(optimizeLabel(one, profileWith(2, "  Work ")).label, "Work(1)");
    const std::vector<Profile> padded{profileWith(1, " Work")};
    // The stored " Work" keeps its blank in the comparison and therefore does not block "Work".
    EXPECT_EQ(optimizeLabel(padded, profileWith(2, "Work")).label, "Work");

    // Everything else is kept.
    const Profile original = profileWith(2, "Work").copyWith({.currentGroupName = std::string("Proxy")});
    const Profile renamed = optimizeLabel(one, original);
    // Putting the old label back must restore an equal profile, which shows that no other compared
    // field was touched.
    EXPECT_EQ(renamed.copyWith({.label = original.label}), original);
}

TEST(ProfileLabels, RealLabelAndKeys) {
    // The displayed label is trimmed, and if nothing remains the id's text takes its place. The
    // updating key uses the id, so renaming a profile does not change it.
    EXPECT_EQ(profileWith(5, "  Home ").realLabel(), "Home");
    EXPECT_EQ(profileWith(5, "   ").realLabel(), "5");
    EXPECT_EQ(profileWith(5, "x").updatingKey(), "profile_5");
}

TEST(ProfileRuleLinkKey, LeavesOutWhatIsNone) {
    // Parts that are present are joined by underscores, with no doubled or leading one for a
    // missing part. The last member stays out of the key: "a0" does not appear in "9_disabled".
    EXPECT_EQ((ProfileRuleLink{12, 34, RuleScene::added, std::nullopt}).key(), "12_34_added");
    EXPECT_EQ((ProfileRuleLink{7, 9, std::nullopt, std::nullopt}).key(), "7_9");
    EXPECT_EQ((ProfileRuleLink{std::nullopt, 9, RuleScene::disabled, "a0"}).key(), "9_disabled");
}

TEST(ProfileJson, ReadsDefaultsAndFailsOnRequiredKeys) {
    // The duration is in microseconds: 86400000000 is 24 hours. These two keys are the required
    // ones; the other fields checked here have defaults.
    const Profile p = Profile::fromJson(Json::parse(R"({"id": 12.9, "autoUpdateDuration": 86400000000})"));
    EXPECT_EQ(p.id, 12);
    EXPECT_EQ(p.label, "");
    EXPECT_EQ(p.url, "");
    EXPECT_EQ(p.autoUpdateDuration, std::chrono::hours(24));
    EXPECT_TRUE(p.autoUpdate);
    EXPECT_EQ(p.overwriteType, OverwriteType::standard);
    EXPECT_EQ(p.lastUpdateDate, std::nullopt);

    // The first two texts each lack one required key. The others hold one wrong value apiece;
    // "Script" fails on its capital letter alone.
    for (const char* bad :
         {R"({"id": 1})", R"({"autoUpdateDuration": 1})", R"({"id": "1", "autoUpdateDuration": 1})",
          R"({"id": 1, "autoUpdateDuration": 1, "overwriteType": "Script"})",
          R"({"id": 1, "autoUpdateDuration": 1, "label": 3})",
          R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "yesterday"})",
          R"({"id": 1, "autoUpdateDuration": 1, "selectedMap": {"a": 1}})",
          R"({"id": 1, "autoUpdateDuration": 1, "subscriptionInfo": {"total": "1"}})"}) {
        EXPECT_THROW(Profile::fromJson(Json::parse(bad)), std::invalid_argument) << bad;
    }
}

TEST(ProfileJson, RoundTripsEveryFieldInOrder) {
    // Doubles as input and expected output, so its keys must stay in the order the fields are
    // written. The id is above 2 to the 53rd and would lose digits if it passed through a double.
    const char* text =
        R"({"id":1234567890123456789,"label":"Work","currentGroupName":"Proxy","url":"https://sub.example.org/x",)"
        R"("lastUpdateDate":"2026-03-04T05:06:07.123456Z","autoUpdateDuration":3600000000,)"
        R"("subscriptionInfo":{"upload":1,"download":2,"total":3,"expire":4},"autoUpdate":false,)"
        R"("selectedMap":{"Proxy":"node-A","Auto":"node-B"},"unfoldSet":["Proxy","Auto"],)"
        R"("overwriteType":"script","scriptId":99,"order":3})";
    const Profile p = Profile::fromJson(Json::parse(text));
    EXPECT_EQ(p.toJson().dump(), text);
    EXPECT_EQ(Profile::fromJson(p.toJson()), p);

    // Maps and sets compare by content.
    const Profile reordered = Profile::fromJson(Json::parse(
        R"({"id":1234567890123456789,"label":"Work","currentGroupName":"Proxy","url":"https://sub.example.org/x",)"
        R"("lastUpdateDate":"2026-03-04T05:06:07.123456Z","autoUpdateDuration":3600000000,)"
        R"("subscriptionInfo":{"upload":1,"download":2,"total":3,"expire":4},"autoUpdate":false,)"
        R"("selectedMap":{"Auto":"node-B","Proxy":"node-A"},"unfoldSet":["Auto","Proxy","Auto"],)"
        R"("overwriteType":"script","scriptId":99,"order":3})"));
    EXPECT_EQ(reordered, p);
    EXPECT_EQ(std::hash<Profile>{}(reordered), std::hash<Profile>{}(p));
}

TEST(ProfileJson, WritesNoneAsNull) {
    const Profile p = profileWith(3, "x");
    const Json json = p.toJson();
    EXPECT_TRUE(json.at("currentGroupName").is_null());
    EXPECT_TRUE(json.at("lastUpdateDate").is_null());
    EXPECT_TRUE(json.at("subscriptionInfo").is_null());
    // A normal profile updates once a day unless told otherwise; the figure is 24 hours in
    // microseconds.
    EXPECT_EQ(json.at("autoUpdateDuration"), 86400000000LL);
    EXPECT_EQ(Profile::fromJson(json), p);
}

TEST(ProfileCopyWith, TellsKeepFromClear) {
    // A plain value sets a field. Calling with no arguments keeps everything, and an empty inner
    // optional clears the field, so the three intentions stay distinct.
    const Profile p =
        profileWith(3, "x").copyWith({.currentGroupName = std::string("G"), .scriptId = std::int64_t{5}});
    EXPECT_EQ(p.copyWith().scriptId, 5);
    EXPECT_EQ(p.copyWith({.scriptId = std::optional<std::int64_t>()}).scriptId, std::nullopt);
    EXPECT_EQ(p.copyWith({.currentGroupName = std::optional<std::string>()}).currentGroupName, std::nullopt);
}

TEST(ProfileText, ListsFieldsInOrder) {
    const Profile p = profileWith(3, "x");
    // Unset optionals print as null, but an empty url prints as nothing, which leaves "url: "
    // directly before the comma. Empty maps and sets both print as {}.
    EXPECT_EQ(
        p.toString(),
        "Profile(id: 3, label: x, currentGroupName: null, url: , lastUpdateDate: null, "
        "autoUpdateDuration: 24:00:00.000000, subscriptionInfo: null, autoUpdate: true, selectedMap: {}, "
        "unfoldSet: {}, overwriteType: OverwriteType.standard, scriptId: null, order: null)");
}

}  // namespace
}  // namespace brisel
