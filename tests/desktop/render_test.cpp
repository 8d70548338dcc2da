/*
 * Tests when Render stops and resumes drawing, and which pages Navigation lists. A pause takes
 * effect only after a delay and waits in the Throttler under FunctionTag::renderPause, so the
 * tests watch that pending entry, the paused state and the pausedChanged signal. Each Throttler is
 * declared before the Render that uses it and so outlives it.
 */
#include "app/common/debounce.h"
#include "app/desktop/navigation.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;

TEST(RenderTest, PauseRequestsWithinTheDelayGiveOnePause) {
    Throttler throttler;
    Render render(throttler);
    render.setPauseDelay(50ms);
    QSignalSpy changes(&render, &Render::pausedChanged);
    render.pause();
    render.pause();
    ASSERT_TRUE(test::waitFor([&] { return render.isPaused(); }));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(throttler.isPending(FunctionTag::renderPause));
}

TEST(RenderTest, ResumeBeforeTheDelayCancelsThePause) {
    Throttler throttler;
    Render render(throttler);
    // Far longer than the test runs, so the pause cannot take effect before resume cancels it.
    render.setPauseDelay(10s);
    QSignalSpy changes(&render, &Render::pausedChanged);
    render.pause();
    ASSERT_TRUE(throttler.isPending(FunctionTag::renderPause));
    render.resume();  // while drawing: only the pending pause goes
    EXPECT_FALSE(throttler.isPending(FunctionTag::renderPause));
    EXPECT_FALSE(render.isPaused());
    EXPECT_EQ(changes.size(), 0);
}

TEST(RenderTest, ActiveWhilePausedDrawsAndPausesAgain) {
    Throttler throttler;
    Render render(throttler);
    render.setPauseDelay(20ms);
    render.pause();
    ASSERT_TRUE(test::waitFor([&] { return render.isPaused(); }));
    // Created after the first pause, so it records only what active() causes: first false for
    // drawing, then true once the 20 ms have passed again.
    QSignalSpy changes(&render, &Render::pausedChanged);
    render.active();
    EXPECT_FALSE(render.isPaused());
    ASSERT_TRUE(test::waitFor([&] { return render.isPaused(); }));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes.at(0).at(0).toBool());
    EXPECT_TRUE(changes.at(1).at(0).toBool());
}

TEST(NavigationTest, ItemsAndTheirLayouts) {
    using M = NavigationItemMode;
    const auto hidden = Navigation::getItems(false, false);
    // Pages that are switched off stay in the list with no modes, so positions such as 1 for
    // proxies and 6 for logs hold in both calls.
    ASSERT_EQ(hidden.size(), 8u);
    const std::vector<PageLabel> order{PageLabel::dashboard, PageLabel::proxies,     PageLabel::profiles,
                                       PageLabel::requests,  PageLabel::connections, PageLabel::resources,
                                       PageLabel::logs,      PageLabel::tools};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(hidden[i].label, order[i]);
        EXPECT_FALSE(hidden[i].path.has_value());
    }
    EXPECT_TRUE(hidden[1].modes.empty());
    EXPECT_TRUE(hidden[6].modes.empty());
    EXPECT_EQ(hidden[0].modes, (std::vector<M>{M::mobile, M::desktop}));
    EXPECT_FALSE(hidden[0].keep);
    EXPECT_EQ(hidden[2].modes, (std::vector<M>{M::mobile, M::desktop}));
    // Vectors compare in order, so desktop before mobile here differs from the dashboard's mobile
    // before desktop.
    EXPECT_EQ(hidden[7].modes, (std::vector<M>{M::desktop, M::mobile}));
    EXPECT_EQ(hidden[4].description, std::optional<std::string>("connectionsDesc"));

    const auto shown = Navigation::getItems(true, true);
    EXPECT_EQ(shown[1].modes, (std::vector<M>{M::mobile, M::desktop}));
    EXPECT_EQ(shown[6].modes, (std::vector<M>{M::desktop, M::more}));
}

}  // namespace
}  // namespace brisel
