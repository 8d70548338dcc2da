/*
 * Checks how the complete application Config is read from JSON, written, compared and printed, and
 * how its WebDAV password is sealed for storage. Tests build a Config directly or through read,
 * then inspect fields, key order or the result of a round trip. Parts differ in how they take bad
 * input: appSettingProps and themeProps fall back to defaults as a block when a member is bad,
 * while most other parts throw std::invalid_argument. Sealing is a separate step on the JSON, run
 * after toJson and undone before fromJson. The fixture installs a DataProtection first, because
 * the sealing functions take no key argument.
 */
#include "app/models/settings.h"

#include "app/common/crypto/data_protection.h"
#include "app/common/crypto/settings_secrets.h"
#include "app/common/service_slot.h"
#include "tests/models_settings/json_keys.h"
#include "tests/models_settings/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace brisel {
namespace {

using test::keysOf;

// GoogleTest builds a new fixture object for each test, so no key is shared between tests.
// protection_ is optional because it is installed in SetUp, and it is declared after dir_ so that
// it would be destroyed before the folder that holds its key file.
class SettingsTest : public ::testing::Test {
  protected:
    // The WebDAV password is sealed with a key of the test's own.
    void SetUp() override { protection_.emplace(dir_.path() / "user.key"); }
    // Removes the installed protection while the temporary folder still exists.
    void TearDown() override { protection_.reset(); }

    test::TempDir dir_;
    std::optional<Installed<DataProtection>> protection_;
};

// Lets exceptions from fromJson reach the caller, which the strict table relies on.
Config read(const char* text) { return Config::fromJson(Json::parse(text)); }

TEST_F(SettingsTest, EmptyObjectGivesEveryDefault) {
    const Config config = read("{}");
    EXPECT_EQ(config, Config{});
    EXPECT_EQ(config.currentProfileId, std::nullopt);
    EXPECT_FALSE(config.overrideDns);
    EXPECT_TRUE(config.hotKeyActions.empty());
    // Absent WebDAV settings are nullopt, not a record with empty texts.
    EXPECT_EQ(config.davProps, std::nullopt);
    EXPECT_TRUE(config.appSettingProps.disclaimerAccepted);
    EXPECT_TRUE(config.appSettingProps.minimizeOnExit);
    EXPECT_EQ(config.appSettingProps.dashboardWidgets, defaultDashboardWidgets());
    EXPECT_EQ(config.networkProps.bypassDomain.size(), 26u);
    EXPECT_EQ(config.networkProps.routeMode, RouteMode::config);
    EXPECT_EQ(config.vpnProps.accessControlProps.mode, AccessControlMode::rejectSelected);
    EXPECT_EQ(config.themeProps.primaryColor, 0xFFFFB700);
    EXPECT_EQ(config.themeProps.themeMode, ThemeMode::light);
    EXPECT_EQ(config.proxiesStyleProps.layout, ProxiesLayout::standard);
    EXPECT_EQ(config.windowProps.top, std::nullopt);
    EXPECT_EQ(config.patchTandrelConfig, PatchTandrelConfig{});
    // A missing document is treated like an empty one.
    EXPECT_EQ(Config::realFromJson(nullptr), Config{});

    // An empty object for one of these parts equals leaving the part out. themeProps is left off
    // the list because an empty theme object reads differently: it has no primary colour, whereas
    // a missing one has the default colour.
    for (const char* part : {"networkProps", "vpnProps", "proxiesStyleProps", "windowProps",
                             "appSettingProps", "patchTandrelConfig"}) {
        Json json = Json::object();
        json[part] = Json::object();
        EXPECT_EQ(Config::fromJson(json), Config{}) << part;
    }
}

TEST_F(SettingsTest, DefaultsRoundTripAndNullsAreWritten) {
    const Config config;
    const Json written = config.toJson();
    // Unset optionals are written as explicit nulls, so the key set does not depend on which
    // values are present.
    EXPECT_TRUE(written["currentProfileId"].is_null());
    EXPECT_TRUE(written["davProps"].is_null());
    EXPECT_TRUE(written["appSettingProps"]["locale"].is_null());
    EXPECT_TRUE(written["windowProps"]["top"].is_null());
    // The same number as 0xFFFFB700. It does not fit a signed 32-bit integer, so a narrower type
    // would write it as negative.
    EXPECT_EQ(written["themeProps"]["primaryColor"], 4294948608LL);
    EXPECT_EQ(Config::fromJson(Json::parse(written.dump())), config);
}

TEST_F(SettingsTest, FullDocumentRoundTrips) {
    Config config;
    config.currentProfileId = 1234567890123456789LL;  // beyond 2^53 stays exact
    config.overrideDns = true;
    // One action with a key and modifiers and one with neither, so both the filled and the empty
    // form go through the round trip.
    config.hotKeyActions = {
        HotKeyAction(HotAction::mode, 0x04, {KeyboardModifier::control, KeyboardModifier::alt}),
        HotKeyAction(HotAction::view)};
    config.appSettingProps.locale = "ja";
    // The repeated card is intended: the list is stored as it is, without removing duplicates.
    config.appSettingProps.dashboardWidgets = {DashboardWidget::memoryInfo, DashboardWidget::memoryInfo};
    config.davProps = DAVProps("https://dav.example", "me", "pa55", "b.zip");
    config.networkProps.routeMode = RouteMode::bypassPrivate;
    config.vpnProps.accessControlProps.acceptList = {"a", "b"};
    // The default is a colour, so a cleared one must be written as null and read back as cleared.
    // Treating null as "use the default" would break the equality below.
    config.themeProps.primaryColor = std::nullopt;
    config.themeProps.textScale.scale = 1.25;
    config.proxiesStyleProps.cardType = ProxyCardType::min;
    // Mixes a fraction, whole numbers and a negative position, which must come back as equal
    // doubles even where the JSON holds an integer.
    config.windowProps = WindowProps{}.copyWith({.width = 1000.5,
                                                 .height = 800,
                                                 .top = std::optional<double>(12),
                                                 .left = std::optional<double>(-4)});
    config.patchTandrelConfig.mixedPort = 7891;
    config.excludeSSIDs = {"home", "office"};
    const Config back = Config::fromJson(Json::parse(config.toJson().dump()));
    EXPECT_EQ(back, config);
    EXPECT_EQ(std::hash<Config>{}(back), std::hash<Config>{}(config));
    // Changing one field must make the configs unequal. This guards the round trip above against
    // an equality that overlooks it.
    EXPECT_NE(config.copyWith({.overrideDns = false}), config);
}

TEST_F(SettingsTest, WritersUseDeclarationOrder) {
    Config config;
    // davProps is null by default, which would leave its key list below empty.
    config.davProps = DAVProps("u", "n");
    const Json j = config.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"currentProfileId", "overrideDns", "hotKeyActions",
                                                   "appSettingProps", "davProps", "networkProps", "vpnProps",
                                                   "themeProps", "proxiesStyleProps", "windowProps",
                                                   "patchTandrelConfig", "excludeSSIDs"}));
    EXPECT_EQ(keysOf(j["appSettingProps"]), (std::vector<std::string>{"locale",
                                                                      "dashboardWidgets",
                                                                      "onlyStatisticsProxy",
                                                                      "autoLaunch",
                                                                      "silentLaunch",
                                                                      "autoRun",
                                                                      "openLogs",
                                                                      "closeConnections",
                                                                      "testUrl",
                                                                      "isAnimateToPage",
                                                                      "autoCheckUpdate",
                                                                      "showLabel",
                                                                      "disclaimerAccepted",
                                                                      "crashlyticsTip",
                                                                      "crashlytics",
                                                                      "minimizeOnExit",
                                                                      "hidden",
                                                                      "developerMode",
                                                                      "restoreStrategy",
                                                                      "showTrayTitle",
                                                                      "customUserAgent"}));
    // password and fileName appear although the constructor call above gave just the address and
    // the user.
    EXPECT_EQ(keysOf(j["davProps"]), (std::vector<std::string>{"uri", "user", "password", "fileName"}));
    EXPECT_EQ(keysOf(j["networkProps"]), (std::vector<std::string>{"systemProxy", "bypassDomain", "routeMode",
                                                                   "autoSetSystemDns", "appendSystemDns"}));
    EXPECT_EQ(keysOf(j["vpnProps"]), (std::vector<std::string>{"enable", "systemProxy", "ipv6", "allowBypass",
                                                               "dnsHijacking", "accessControlProps"}));
    EXPECT_EQ(keysOf(j["vpnProps"]["accessControlProps"]),
              (std::vector<std::string>{"enable", "mode", "acceptList", "rejectList", "sort",
                                        "isFilterSystemApp", "isFilterNonInternetApp"}));
    EXPECT_EQ(keysOf(j["themeProps"]), (std::vector<std::string>{"primaryColor", "primaryColors", "themeMode",
                                                                 "schemeVariant", "pureBlack", "textScale"}));
    EXPECT_EQ(keysOf(j["themeProps"]["textScale"]), (std::vector<std::string>{"enable", "scale"}));
    EXPECT_EQ(keysOf(j["proxiesStyleProps"]),
              (std::vector<std::string>{"type", "sortType", "layout", "iconStyle", "cardType"}));
    EXPECT_EQ(keysOf(j["windowProps"]), (std::vector<std::string>{"width", "height", "top", "left"}));
    // JSON arrays compare in order, so this fixes both the default cards and their sequence.
    EXPECT_EQ(j["appSettingProps"]["dashboardWidgets"],
              Json::parse(R"(["networkSpeed", "systemProxyButton", "tunButton", "outboundMode",
                              "networkDetection", "trafficUsage", "intranetIp"])"));
    EXPECT_EQ(j["themeProps"]["schemeVariant"], "content");
}

// One row of the strict table: a label, the document, and whether reading it must throw.
struct ReadCase {
    const char* name;
    const char* json;
    bool fails;
};

TEST_F(SettingsTest, StrictParts) {
    // For appSettingProps and themeProps the rows test the kind of the whole part, as their inner
    // errors do not throw. For the network, VPN, proxies and window parts an error inside throws
    // as well. The last row shows the exception within the core options: a bad TUN block is
    // absorbed there, while a bad mode is not.
    const std::vector<ReadCase> cases{
        {"appSettingProps as a text", R"({"appSettingProps": "x"})", true},
        {"themeProps as an array", R"({"themeProps": []})", true},
        {"routeMode outside its table", R"({"networkProps": {"routeMode": "global"}})", true},
        {"excludeSSIDs with a number", R"({"excludeSSIDs": ["a", 1]})", true},
        {"currentProfileId as a text", R"({"currentProfileId": "12"})", true},
        {"overrideDns as a number", R"({"overrideDns": 0})", true},
        {"hotKeyActions not an array", R"({"hotKeyActions": {}})", true},
        {"hot key with unknown action", R"({"hotKeyActions": [{"action": "fly"}]})", true},
        {"davProps without a user", R"({"davProps": {"uri": "u"}})", true},
        {"davProps as a text", R"({"davProps": "u"})", true},
        {"vpn access control as a text", R"({"vpnProps": {"accessControlProps": "x"}})", true},
        {"proxies style outside its table", R"({"proxiesStyleProps": {"type": "grid"}})", true},
        {"window width as a text", R"({"windowProps": {"width": "800"}})", true},
        {"core options with a bad mode", R"({"patchTandrelConfig": {"mode": "auto"}})", true},
        {"null parts take defaults",
         R"({"davProps": null, "themeProps": null, "networkProps": null, "currentProfileId": null})", false},
        {"core options with a bad TUN block", R"({"patchTandrelConfig": {"tun": {"stack": 3}}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fails) {
            // Broken JSON text would raise the parser's own exception type instead, so a typo in a
            // row is not mistaken for a rejected setting.
            EXPECT_THROW(read(c.json), std::invalid_argument);
        } else {
            EXPECT_NO_THROW(read(c.json));
        }
    }
}

TEST_F(SettingsTest, ApplicationSettingsFallBackWhole) {
    // autoRun holds a text where a boolean is wanted. The other two settings are valid and set
    // against their defaults, so keeping either of them would show.
    const Config config = read(R"({
        "overrideDns": true,
        "appSettingProps": {"autoRun": "yes", "autoLaunch": true, "minimizeOnExit": false},
        "networkProps": {"systemProxy": false}
    })");
    EXPECT_EQ(config.appSettingProps, AppSettingProps{});
    EXPECT_FALSE(config.appSettingProps.autoLaunch);
    EXPECT_TRUE(config.appSettingProps.minimizeOnExit);
    // The neighbouring parts keep their stored values, so the reset does not spread to the rest of
    // the document.
    EXPECT_TRUE(config.overrideDns);
    EXPECT_FALSE(config.networkProps.systemProxy);

    // A bad restore strategy or a card list of the wrong kind resets the whole block too.
    EXPECT_EQ(read(R"({"appSettingProps": {"autoRun": true, "restoreStrategy": "merge"}})").appSettingProps,
              AppSettingProps{});
    // A card list that is not an array resets the block, whereas an array with a bad entry resets
    // just the list, as the next test shows.
    EXPECT_EQ(
        read(R"({"appSettingProps": {"autoRun": true, "dashboardWidgets": "tunButton"}})").appSettingProps,
        AppSettingProps{});
}

TEST_F(SettingsTest, DashboardCardList) {
    struct Case {
        const char* json;
        std::vector<DashboardWidget> expected;
    };
    using W = DashboardWidget;
    // One unknown name or non-text entry brings back the full default list; the valid cards are
    // not picked out. An empty array is a valid choice and stays empty, while null means the
    // default.
    const std::vector<Case> cases{
        {R"(["tunButton", "noSuchCard"])", defaultDashboardWidgets()},
        {R"(["tunButton", 3])", defaultDashboardWidgets()},
        {R"(["memoryInfo", "memoryInfo"])", {W::memoryInfo, W::memoryInfo}},
        {R"([])", {}},
        {R"(null)", defaultDashboardWidgets()},
        {R"(["vpnButton", "intranetIp"])", {W::vpnButton, W::intranetIp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // autoRun acts as a marker beside the card list: if a bad card reset the whole block, this
        // stored value would be replaced by the default.
        Json settings = Json::parse(R"({"autoRun": true})");
        settings["dashboardWidgets"] = Json::parse(c.json);
        const auto props = AppSettingProps::safeFromJson(&settings);
        EXPECT_EQ(props.dashboardWidgets, c.expected);
        EXPECT_TRUE(props.autoRun);  // the other settings are read as stored
    }
}

TEST_F(SettingsTest, ThemeFallsBackWhole) {
    // "sepia" is no theme mode, so the valid pureBlack is dropped along with it, and the default
    // colour returns as well.
    const Config bad = read(R"({"themeProps": {"themeMode": "sepia", "pureBlack": true}})");
    EXPECT_EQ(bad.themeProps, ThemeProps{});
    EXPECT_FALSE(bad.themeProps.pureBlack);
    EXPECT_EQ(bad.themeProps.primaryColor, 0xFFFFB700);

    // Each text pairs one bad member with a pureBlack of true. Since the default is false, the
    // comparison fails if the valid member survives. One bad entry in primaryColors is enough,
    // unlike in the card list.
    for (const char* json :
         {R"({"primaryColor": "red", "pureBlack": true})",
          R"({"schemeVariant": "pastel", "pureBlack": true})", R"({"textScale": 2, "pureBlack": true})",
          R"({"primaryColors": [1, "x"], "pureBlack": true})"}) {
        const Json theme = Json::parse(json);
        EXPECT_EQ(ThemeProps::safeFromJson(&theme), ThemeProps{}) << json;
    }

    const Config empty = read(R"({"themeProps": {}})");
    // Within a stored theme a missing primaryColor means no colour, while a missing primaryColors
    // still takes the default list.
    EXPECT_EQ(empty.themeProps.primaryColor, std::nullopt);
    EXPECT_EQ(empty.themeProps.primaryColors, ThemeProps{}.primaryColors);

    // Colours are integers, so fractions are cut off, inside the list too: 1.5 becomes 1.
    const Config colours =
        read(R"({"themeProps": {"primaryColor": 4294948608.9, "primaryColors": [1.5, 2]}})");
    EXPECT_EQ(colours.themeProps.primaryColor, 0xFFFFB700);
    EXPECT_EQ(colours.themeProps.primaryColors, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(SettingsTest, NumbersAreTruncatedOrKeptReal) {
    const Config config =
        read(R"({"currentProfileId": 12.7, "windowProps": {"width": 800, "height": 600.5, "left": 3}})");
    // The id is an integer and loses its fraction, 12.7 giving 12. Window measures are real
    // numbers: 600.5 stays as it is, and the integer 800 is widened to 800.0.
    EXPECT_EQ(config.currentProfileId, 12);
    EXPECT_EQ(config.windowProps.width, 800.0);
    EXPECT_EQ(config.windowProps.height, 600.5);
    EXPECT_EQ(config.windowProps.left, 3.0);
    EXPECT_TRUE(read(R"({"appSettingProps": {}})").appSettingProps.disclaimerAccepted);
}

// The two sides are judged together: if either is zero or negative, both are replaced. A stored 0
// by 900 gives 420 by 780, not 420 by 900.
TEST_F(SettingsTest, WindowSize) {
    struct Case {
        double width, height;
        WindowSize expected;
    };
    for (const auto& c : std::vector<Case>{
             {0, 900, {420, 780}}, {1000, 0, {420, 780}}, {-5, -5, {420, 780}}, {1000, 800, {1000, 800}}}) {
        // The sizes are printed on failure because the rows have no label.
        EXPECT_EQ(WindowProps{}.copyWith({.width = c.width, .height = c.height}).size(), c.expected)
            << c.width << "x" << c.height;
    }
}

TEST_F(SettingsTest, NetworkDefaults) {
    const auto bypass = NetworkProps{}.bypassDomain;
    // ASSERT, because the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(bypass.size(), 26u);
    EXPECT_EQ(bypass[5], "localhost");
    // Every second octet of 172.16.0.0/12 by itself; nothing that reaches
    // public 172.x addresses.
    for (int octet = 16; octet <= 31; ++octet) {
        // The sixteen entries start at index 9: octet 16 maps to 16 - 7 = 9 and octet 31 to 24,
        // directly before the last entry at 25.
        EXPECT_EQ(bypass[static_cast<std::size_t>(octet - 7)], "172." + std::to_string(octet) + ".*");
    }
    // Such a shortened pattern would also match second octets like 2 or 200, which lie outside 16
    // to 31.
    EXPECT_EQ(std::count(bypass.begin(), bypass.end(), "172.2*"), 0);
    EXPECT_EQ(bypass[25], "192.168.*");
    EXPECT_EQ(bypass[3].find('*'), std::string::npos);  // the one full host name
    EXPECT_EQ(NetworkProps::fromJson(Json(nullptr)), NetworkProps{});
}

TEST_F(SettingsTest, StoredDocumentSealsTheDavPassword) {
    Config config;
    config.davProps = DAVProps("https://dav", "me", "hunter2");
    // toJson still holds the plain password, so sealing has to come before the document is stored.
    const Json stored = sealSettingsSecrets(config.toJson());
    const std::string password = stored["davProps"]["password"];
    // The sealed text starts with a fixed marker, which tells it apart from a plain password.
    EXPECT_EQ(password.rfind(dav_password::kSealedMarker, 0), 0u);
    // The whole text is searched, so a plain copy under another key would be found too.
    EXPECT_EQ(stored.dump().find("hunter2"), std::string::npos);
    // Opening must come before fromJson. Otherwise the config would take the sealed text as the
    // password and the comparison would fail.
    EXPECT_EQ(Config::fromJson(openSettingsSecrets(Json::parse(stored.dump()))), config);

    // Without WebDAV settings the document passes unchanged.
    const Json plain = Config{}.toJson();
    EXPECT_EQ(sealSettingsSecrets(plain), plain);
    EXPECT_EQ(openSettingsSecrets(plain), plain);
    // davProps of the wrong kind passes through untouched. Rejecting it is left to
    // Config::fromJson, which throws on this same value in the strict table.
    const Json notAnObject = Json::parse(R"({"davProps": "u"})");
    EXPECT_EQ(openSettingsSecrets(notAnObject), notAnObject);
}

TEST_F(SettingsTest, TextForms) {
    // Whole doubles are printed with one decimal, and empty optionals as null.
    EXPECT_EQ(TextScale{}.toString(), "TextScale(enable: false, scale: 1.0)");
    EXPECT_EQ(WindowProps{}.toString(), "WindowProps(width: 0.0, height: 0.0, top: null, left: null)");
    Config config;
    config.davProps = DAVProps("https://dav", "me", "hunter2");
    const std::string text = config.toString();
    EXPECT_EQ(text.rfind("Config(currentProfileId: null, overrideDns: false, hotKeyActions: [], ", 0), 0u);
    // The text form masks the password, so printing a config does not reveal it. The next check
    // makes sure that the plain value does not appear elsewhere in the text.
    EXPECT_NE(text.find("password: ***"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace brisel
