// The actions over the real settings and transient cells: the settings port,
// the updating flags, the group refresh into the groups cell and the checks
// that wait for the start-up.

#include "app/providers/actions/action_wiring.h"
#include "tests/actions/core_fixture.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::await;

// Both counters are connected after the cells are built, so they count only what the port does.
// The updater edits one whole Config, and the port has to spread the result over separate cells:
// the three edited parts must arrive, the app setting must signal once, and the untouched theme
// cell must not signal at all.
TEST(SettingsPortTest, AWriteChangesOnlyThePartsThatDiffer) {
    SettingsCells cells{Config{}};
    int themeChanges = 0;
    int appChanges = 0;
    QObject::connect(&cells.themeSetting, &CellBase::changed, [&] { ++themeChanges; });
    QObject::connect(&cells.appSetting, &CellBase::changed, [&] { ++appChanges; });
    const SettingsPort port = settingsPortOf(cells);
    port.update([](Config& c) {
        c.appSettingProps.testUrl = "http://127.0.0.1/changed";
        c.excludeSSIDs = {"office"};
        c.currentProfileId = 42;
    });
    EXPECT_EQ(cells.appSetting.value().testUrl, "http://127.0.0.1/changed");
    EXPECT_EQ(cells.excludeSSIDs.value(), std::vector<std::string>{"office"});
    EXPECT_EQ(cells.currentProfileId.value(), std::optional<std::int64_t>(42));
    // Reading through the port must give the same Config as the combined cell, so the two views
    // cannot drift apart.
    EXPECT_EQ(port.read(), cells.config.value());
    EXPECT_EQ(appChanges, 1);
    EXPECT_EQ(themeChanges, 0);
}

TEST(UpdatingFlagsTest, ASetFlagLivesUntilItIsCleared) {
    TransientCells cells(AppState::initial(Brightness::light, 11));
    UpdatingFlags flags(cells);
    flags.set("provider_ads", true);
    ASSERT_NE(cells.isUpdating.peek("provider_ads"), nullptr);
    EXPECT_TRUE(cells.isUpdating.peek("provider_ads")->value());
    // The watcher is taken before the flag is cleared, so the false value can still be read
    // through it even if the entry itself goes away.
    const auto watcher = cells.isUpdating.watch("provider_ads");
    flags.set("provider_ads", false);
    EXPECT_FALSE(watcher->value());
    flags.set("provider_other", false);  // never set: nothing to clear
    EXPECT_EQ(cells.isUpdating.peek("provider_other"), nullptr);
}

class WiredActionsTest : public test::CoreFixture {};

TEST_F(WiredActionsTest, TheGroupRefreshFillsTheGroupsCellAndAChangeRaisesTheIpCheck) {
    load(1, test::kSmallProfile);
    SettingsCells settings{Config{}};
    TransientCells cells(AppState::initial(Brightness::light, 11));
    UpdatingFlags flags(cells);
    ProxiesActionContext context = proxiesContextOf(settings, cells, flags);
    // With no current profile and a putProfile that drops its argument, the action runs without a
    // profile store. These hooks and the core must be set before the context is moved into the
    // action.
    context.currentProfile = [] { return std::optional<Profile>(); };
    context.putProfile = [](const Profile&) {};
    context.core = core.get();
    ProxiesAction proxies(std::move(context));
    await(proxies.updateGroups());
    ASSERT_FALSE(cells.groups.value().empty());
    // Read after the group refresh, so that only a step caused by changeProxy can make the later
    // comparison pass.
    const std::int64_t before = cells.checkIpNum.value();
    await(proxies.changeProxy("Proxy", "b"));
    EXPECT_NE(cells.checkIpNum.value(), before);
}

TEST_F(WiredActionsTest, TrafficFiguresReachTheirCells) {
    SettingsCells settings{Config{}};
    TransientCells cells(AppState::initial(Brightness::light, 11));
    CommonActionContext context = commonContextOf(settings, cells);
    context.core = core.get();
    CommonAction common(std::move(context));
    // A copy of the figures from before the update; the check asks only for a difference, because
    // the figures depend on the running core.
    const auto before = cells.traffics.value();
    await(common.updateTraffic());
    EXPECT_NE(cells.traffics.value(), before);
}

}  // namespace
}  // namespace brisel
