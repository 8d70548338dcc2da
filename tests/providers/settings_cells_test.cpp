/*
 * Checks that the settings cells split a stored document into parts, join them back unchanged, and
 * save changes once per burst. The fixture wires the whole path: a changed part updates the joined
 * `config` cell, which asks the store action for a save, which the debouncer delays before the
 * document is sealed and written to a file in a temporary directory. `storedNow` goes the other
 * way, from the file through unsealing to a document, so the tests compare what was really
 * written. `writes` counts the attempts to store.
 */
#include "app/providers/settings_cells.h"

#include "app/common/crypto/data_protection.h"
#include "app/common/crypto/settings_secrets.h"
#include "app/common/debounce.h"
#include "app/prefs/preferences.h"
#include "app/providers/actions/action_wiring.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace brisel {
namespace {

using namespace std::chrono_literals;

constexpr auto kDelay = 40ms;

// A stored document with every part away from its default.
Config storedDocument() {
    Config config;
    // Larger than 2^53, so a trip through a double would change it and the comparisons would fail.
    config.currentProfileId = 1234567890123456789;
    config.overrideDns = true;
    config.hotKeyActions = {HotKeyAction(HotAction::mode, 4)};
    config.appSettingProps.locale = "ja";
    config.davProps = DAVProps("https://dav.example/", "me", "secret");
    config.networkProps.systemProxy = false;
    config.vpnProps.ipv6 = true;
    config.themeProps.pureBlack = true;
    config.proxiesStyleProps.cardType = ProxyCardType::shrink;
    config.windowProps.width = 900;
    config.patchTandrelConfig.mixedPort = 7899;
    config.excludeSSIDs = {"home"};
    return config;
}

// Waits for one turn of a timer well past the save delay: a save that was
// going to happen has happened by then.
void waitPastTheDelay() {
    bool passed = false;
    QTimer::singleShot(kDelay * 4, [&] { passed = true; });
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(test::waitFor([&] { return passed; }));
}

class SettingsCellsTest : public ::testing::Test {
  protected:
    // The members are built in this order and destroyed in reverse, and the later ones use the
    // earlier: the key and the store live in `dir`, and `saver` takes pointers or references to
    // `cells`, `keyed` and `store`. Moving one above what it needs would hand out an object not
    // yet built.
    QTemporaryDir dir;
    DataProtection protection{(dir.path() + "/keys/user.key").toStdString()};
    Preferences store{dir.path() + "/preferences.json"};
    SettingsCells cells{storedDocument()};
    int writes = 0;
    Debouncer keyed{kDelay};
    // The settings' one save path: the store action's delayed save, asked
    // for by every change of the joined document.
    StoreAction saver{storeContext()};
    QMetaObject::Connection saving = saveSettingsOnChange(cells, saver);

    StoreActionContext storeContext() {
        StoreActionContext context;
        context.settings = settingsPortOf(cells);
        context.storeDocument = [this](const Config& document) -> std::optional<QString> {
            ++writes;
            // The password is sealed on the way out, so the plain document never reaches the
            // store. A refused write comes back as a text, a successful one as no value.
            if (!store.saveConfigMap(sealSettingsSecrets(document.toJson(), protection))) {
                return QStringLiteral("refused");
            }
            return std::nullopt;
        };
        context.debouncer = &keyed;
        return context;
    }

    Config storedNow() {
        auto map = store.getConfigMap();
        EXPECT_TRUE(map.has_value());
        // With nothing stored, the expectation fails but an empty object is read in its place, so
        // the test can finish.
        return Config::fromJson(openSettingsSecrets(map.value_or(Json::object()), protection));
    }
};

TEST_F(SettingsCellsTest, CellsStartFromTheStoredDocumentAndJoinBackIntoIt) {
    EXPECT_EQ(cells.config.value(), storedDocument());
    EXPECT_EQ(cells.appSetting.value().locale, "ja");
    EXPECT_EQ(cells.currentProfileId.value(), 1234567890123456789);
    EXPECT_EQ(cells.excludeSSIDs.value(), std::vector<std::string>{"home"});
    EXPECT_EQ(cells.config.name(), "configProvider");
    EXPECT_EQ(cells.patchTandrelConfig.name(), "patchTandrelConfigProvider");

    // An empty document gives each part its own default.
    SettingsCells fresh{Config{}};
    EXPECT_EQ(fresh.currentProfileId.value(), std::nullopt);
    EXPECT_EQ(fresh.davSetting.value(), std::nullopt);
    EXPECT_EQ(fresh.config.value(), Config{});
}

TEST_F(SettingsCellsTest, AnEqualValueNotifiesNobodyAndSavesNothing) {
    QSignalSpy themeSpy(&cells.themeSetting, &CellBase::changed);
    QSignalSpy configSpy(&cells.config, &CellBase::changed);
    cells.themeSetting.set(storedDocument().themeProps);  // the theme already chosen
    // An update that returns an equal value is treated like a `set` of one: ipv6 is already true
    // in the stored document.
    cells.vpnSetting.update([](const VpnProps& now) { return now.copyWith({.ipv6 = true}); });
    cells.currentProfileId.set(1234567890123456789);
    EXPECT_EQ(themeSpy.count(), 0);
    EXPECT_EQ(configSpy.count(), 0);
    // A pending save would show here at once, so there is no need to wait out the delay.
    EXPECT_FALSE(keyed.isPending(FunctionTag::savePreferences));
}

TEST_F(SettingsCellsTest, WatchingTheJoinedDocumentWritesNothing) {
    waitPastTheDelay();
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(store.getConfigMap().has_value());
}

TEST_F(SettingsCellsTest, ThreeChangesWithinTheDelayAreOneWriteHoldingAllThree) {
    QSignalSpy configSpy(&cells.config, &CellBase::changed);
    cells.themeSetting.update([](const ThemeProps& t) { return t.copyWith({.pureBlack = false}); });
    cells.overrideDns.set(false);
    cells.excludeSSIDs.update([](auto list) {
        list.push_back("office");
        return list;
    });
    // The joined document notifies at once for each change, so there are three notices but,
    // through the debouncer, one write.
    EXPECT_EQ(configSpy.count(), 3);

    ASSERT_TRUE(test::waitFor([&] { return writes == 1; }));
    // The first wait ends as soon as one write is seen. This one leaves time for a second,
    // unwanted write to show itself.
    waitPastTheDelay();
    EXPECT_EQ(writes, 1);
    const Config saved = storedNow();
    EXPECT_FALSE(saved.themeProps.pureBlack);
    EXPECT_FALSE(saved.overrideDns);
    EXPECT_EQ(saved.excludeSSIDs, (std::vector<std::string>{"home", "office"}));
    EXPECT_EQ(saved, cells.config.value());
}

TEST_F(SettingsCellsTest, TheWebDavPasswordIsSealedInTheStoreAndHiddenFromViews) {
    // Saves directly, without a change or a delay, so the store can be read on the next line.
    EXPECT_EQ(saver.savePreferences(), std::nullopt);
    const Json stored = store.getConfigMap().value();
    const std::string sealed = stored["davProps"]["password"].get<std::string>();
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // stored password begins with the marker.
    EXPECT_EQ(sealed.rfind(std::string(dav_password::kSealedMarker), 0), 0u) << sealed;
    EXPECT_EQ(storedNow().davProps->password, "secret");

    // Views get an empty password and a flag that one is set. The same must hold when the part is
    // reached through the joined document.
    const QVariantMap shown = cells.davSetting.variant().toMap();
    EXPECT_EQ(shown.value("password").toString(), "");
    EXPECT_TRUE(shown.value("hasPassword").toBool());
    EXPECT_EQ(shown.value("user").toString(), "me");
    EXPECT_EQ(cells.config.variant().toMap().value("davProps").toMap().value("password").toString(), "");
}

}  // namespace
}  // namespace brisel
