/*
 * Checks where a window is put at start and how its controller treats it afterwards. The table
 * gives placeWindow stored sizes and positions together with two displays side by side. The
 * controller test takes one real QWindow through init, show, a close request, hide and the final
 * close, and each step builds on the state left by the one before.
 */
#include "app/desktop/window_setup.h"

#include "app/common/debounce.h"
#include "app/desktop/navigation.h"
#include "tests/support/test_util.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

namespace brisel {
namespace {

WindowProps props(double width, double height, std::optional<double> left, std::optional<double> top) {
    WindowProps p;
    p.width = width;
    p.height = height;
    p.left = left;
    p.top = top;
    return p;
}

TEST(WindowPlacementTest, Table) {
    using K = WindowPlacement::Kind;
    const std::vector<QRect> displays{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* name;
        WindowProps stored;
        WindowPlacement expected;
    };
    // The second display covers x from 1920 to 3199, so 2000 is on it and 3200 on neither. A
    // window of 700 by 800 at -200, -300 reaches 500, 500 on the first display and is moved to 0,
    // 0; one at 300, -100 keeps its x and only comes down to 0.
    const Case cases[] = {
        {"fresh", props(0, 0, std::nullopt, std::nullopt), {K::centre, {}}},
        {"zero position, any size", props(700, 800, 0, 0), {K::centre, {}}},
        {"on the first display", props(700, 800, 100, 50), {K::moveTo, {100, 50}}},
        {"on the second display", props(700, 800, 2000, 10), {K::moveTo, {2000, 10}}},
        {"right edge is outside (half-open)", props(700, 800, 3200, 10), {K::leave, {}}},
        {"removed display", props(700, 800, -3000, -2000), {K::leave, {}}},
        {"top-left off, bottom-right on: title band brought back",
         props(700, 800, -200, -300),
         {K::moveTo, {0, 0}}},
        {"only above the display", props(700, 800, 300, -100), {K::moveTo, {300, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeWindow(c.stored, displays), c.expected) << c.name;
    }
}

TEST(WindowControllerTest, SizesLimitsCloseRequestsShowAndHide) {
    Throttler throttler;
    Render render(throttler);
    QWindow window;
    WindowController controller(&window, &render);
    controller.init(props(0, 0, std::nullopt, std::nullopt));
    // The fresh size is applied first, then the limits clamp it.
    EXPECT_EQ(window.minimumSize(), QSize(601, 740));
    EXPECT_EQ(window.maximumSize(), QSize(900, 980));
    // The height of 780 lies between its limits and stays, while the width ends on its lower
    // limit.
    EXPECT_EQ(window.size(), QSize(601, 780));
    EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring can round to the neighbouring pixel, hence the slack of one.
    EXPECT_LE(std::abs(window.geometry().center().x() - area.center().x()), 1);

    controller.show();
    ASSERT_TRUE(test::waitFor([&] { return window.isVisible(); }));
    EXPECT_TRUE(controller.isVisible());

    QSignalSpy closeRequests(&controller, &WindowController::closeRequested);
    // A close that comes from the window itself only raises closeRequested; it takes the
    // controller's own close() at the end to close it.
    window.close();
    EXPECT_EQ(closeRequests.size(), 1);
    EXPECT_TRUE(window.isVisible());

    controller.hide();
    EXPECT_FALSE(controller.isVisible());
    EXPECT_TRUE(throttler.isPending(FunctionTag::renderPause));

    {
        // A size within the limits and a position on the display are both taken over unchanged.
        WindowController stored(&window, &render);
        stored.init(props(850, 900, 10, 20));
        EXPECT_EQ(window.size(), QSize(850, 900));
        EXPECT_EQ(window.position(), QPoint(10, 20));
    }

    controller.close();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace brisel
