/*
 * Checks that hiding a window stops the animations and timers of its views and that showing it
 * starts them again. The fixture loads a small QML scene, ties a Render to the window and to the
 * engine's ViewEnvironment, and hides and shows the window through a WindowController. A pause
 * request waits in the throttler for the set delay before it takes effect, while a resume acts at
 * once. The tests look at both ends: the Render's own state and log lines, and the properties the
 * scene exposes.
 */
#include "app/common/debounce.h"
#include "app/desktop/navigation.h"
#include "app/desktop/window_setup.h"
#include "app/theme/view_lifecycle.h"
#include "app/theme/view_setup.h"
#include "app/widgets/render_frames.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;
using test::waitFor;

// A window of views as the client has them: a view timer, an endless
// animation bound to the frames flag, and the library's busy indicator.
constexpr const char* kViews = R"(
import QtQuick
import Brisel.Theme
import Brisel.Widgets

Window {
    property int ticks: 0
    readonly property bool timerActive: poll.active
    readonly property bool spinning: spin.running
    readonly property bool busyTurning: busy.running

    width: 200
    height: 200

    ViewTimer {
        id: poll

        interval: 10
        repeat: true
        running: true
        onTriggered: ticks += 1
    }

    Rectangle {
        width: 20
        height: 20

        NumberAnimation on x {
            id: spin

            from: 0
            to: 100
            duration: 1000
            loops: Animation.Infinite
            running: ViewEnvironment.framesAllowed
        }
    }

    CommonBusyIndicator {
        id: busy
    }
}
)";

// The real rendering pause of a real window under the offscreen platform,
// with the delay shortened.
class RenderPauseTest : public ::testing::Test {
  protected:
    // The order matters: the engine is prepared before the scene with its Brisel imports is
    // created, and the Render is bound to the views before the controller shows the window.
    void SetUp() override {
        prepareViewEngine(engine_);
        QQmlComponent component(&engine_);
        component.setData(kViews, QUrl());
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        // A fatal failure here skips the test body but not TearDown(), which copes because
        // resetting an empty unique_ptr does nothing.
        ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
        environment_ = ViewEnvironment::of(&engine_);
        ASSERT_NE(environment_, nullptr);
        render_.setPauseDelay(50ms);
        bindRenderToViews(render_, *window_, engine_);
        controller_ = std::make_unique<WindowController>(window_.get(), &render_);
        controller_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        // Everything has to be seen running first; otherwise a later check that it stands still
        // would pass for views that had not started.
        ASSERT_TRUE(waitFor([&] { return ticks() > 2 && flag("spinning") && flag("busyTurning"); }));
    }
    void TearDown() override {
        // The controller holds a raw pointer to the window, so it goes first. The window in turn
        // goes before engine_, which created its content and lives until the fixture's members are
        // destroyed.
        controller_.reset();
        window_.reset();
    }

    // An unknown property name gives an invalid QVariant and so false, which means a misspelt name
    // looks like a stopped view.
    bool flag(const char* name) const { return window_->property(name).toBool(); }
    int ticks() const { return window_->property("ticks").toInt(); }
    // Whether the view timer stays still while a plain timer of the same
    // interval fires five times.
    bool timerStandsStill() {
        const int before = ticks();
        int reference = 0;
        QTimer plain;
        plain.setInterval(10);
        QObject::connect(&plain, &QTimer::timeout, [&] { ++reference; });
        plain.start();
        // Five timeouts at 10 ms give the view timer about 50 ms in which to tick. If the plain
        // timer doesn't get there, the answer is false, so a stalled event loop isn't taken for a
        // paused view.
        const bool fired = waitFor([&] { return reference >= 5; });
        return fired && ticks() == before;
    }
    static long lines(const LogCapture& log, const char* text) {
        const auto all = log.lines();
        return std::count_if(all.begin(), all.end(), [&](const LogCapture::Line& line) {
            // The whole text has to match, so a longer line that merely contains "pause" isn't
            // counted.
            return line.second == QLatin1String(text);
        });
    }

    // Comes before render_, which is constructed with it and is destroyed before it.
    Throttler throttler_;
    Render render_{throttler_};
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    ViewEnvironment* environment_ = nullptr;
    std::unique_ptr<WindowController> controller_;
};

TEST_F(RenderPauseTest, AHiddenWindowStopsItsViewsAfterTheDelayAndComesBackWithAFrame) {
    LogCapture log;
    controller_->hide();
    // Until the delay has passed the pause is only asked for.
    EXPECT_FALSE(render_.isPaused());
    EXPECT_TRUE(environment_->framesAllowed());
    EXPECT_TRUE(flag("spinning"));

    ASSERT_TRUE(waitFor([&] { return render_.isPaused(); }));
    EXPECT_FALSE(environment_->framesAllowed());
    EXPECT_FALSE(flag("spinning"));
    EXPECT_FALSE(flag("busyTurning"));
    EXPECT_FALSE(flag("timerActive"));
    EXPECT_EQ(environment_->runningTimers(), 0);
    EXPECT_TRUE(timerStandsStill());
    EXPECT_EQ(lines(log, "pause"), 1);

    // Set up before show(), so that a frame drawn early in the resume is counted too.
    QSignalSpy frames(window_.get(), &QQuickWindow::frameSwapped);
    controller_->show();
    EXPECT_FALSE(render_.isPaused());
    EXPECT_TRUE(environment_->framesAllowed());
    EXPECT_TRUE(flag("spinning"));
    EXPECT_TRUE(flag("busyTurning"));
    ASSERT_TRUE(waitFor([&] { return frames.count() > 0; }));
    const int before = ticks();
    EXPECT_TRUE(waitFor([&] { return ticks() > before; }));
    EXPECT_EQ(lines(log, "resume"), 1);
}

// A resume asks the window for a frame of its own: a still window draws
// none until then.
TEST(RenderFrameTest, AResumeAsksTheWindowForANewFrame) {
    Throttler throttler;
    Render render(throttler);
    render.setPauseDelay(20ms);
    QQuickWindow window;
    window.resize(100, 100);
    render.setWindow(&window);
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitFor([&] { return frames.count() > 0; }));
    render.pause();
    ASSERT_TRUE(waitFor([&] { return render.isPaused(); }));
    // Drops the frames from the first showing and from the wait for the pause. Nothing in this
    // empty window animates, so a frame counted from here on answers the resume.
    frames.clear();
    render.resume();
    EXPECT_TRUE(waitFor([&] { return frames.count() > 0; }));
}

TEST_F(RenderPauseTest, TwoRequestsWithinTheDelayPauseOnce) {
    LogCapture log;
    QSignalSpy changes(&render_, &Render::pausedChanged);
    controller_->hide();
    render_.pause();
    ASSERT_TRUE(waitFor([&] { return render_.isPaused(); }));
    // The second request must not leave a pause of its own waiting after the first has taken
    // effect.
    EXPECT_FALSE(throttler_.isPending(FunctionTag::renderPause));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(lines(log, "pause"), 1);
    EXPECT_FALSE(environment_->framesAllowed());
}

TEST_F(RenderPauseTest, AResumeWithinTheDelayCancelsThePauseWithoutAResumeLine) {
    // Long enough that the pause can't take effect between hide() and show(), however slow the
    // machine is.
    render_.setPauseDelay(10s);
    LogCapture log;
    controller_->hide();
    // Proves that hide() did ask for a pause; without it the checks below would also pass if
    // nothing had been requested.
    ASSERT_TRUE(throttler_.isPending(FunctionTag::renderPause));
    controller_->show();
    EXPECT_FALSE(throttler_.isPending(FunctionTag::renderPause));
    EXPECT_FALSE(render_.isPaused());
    EXPECT_TRUE(environment_->framesAllowed());
    EXPECT_TRUE(flag("spinning"));
    EXPECT_EQ(lines(log, "pause"), 0);
    EXPECT_EQ(lines(log, "resume"), 0);
}

// The tray's menu lets a hidden window's views run for a while.
TEST_F(RenderPauseTest, ActiveWhilePausedRunsTheViewsAndPausesAgain) {
    controller_->hide();
    ASSERT_TRUE(waitFor([&] { return render_.isPaused(); }));
    ASSERT_FALSE(flag("spinning"));
    // Opened after the first pause, so the counts below cover just the one resume and the one
    // pause that active() brings about.
    LogCapture log;
    // One call does both halves: it resumes at once and puts the next pause in the throttler,
    // which then arrives without a further request.
    render_.active();
    EXPECT_FALSE(render_.isPaused());
    EXPECT_TRUE(flag("spinning"));
    EXPECT_TRUE(throttler_.isPending(FunctionTag::renderPause));
    ASSERT_TRUE(waitFor([&] { return render_.isPaused(); }));
    EXPECT_FALSE(flag("spinning"));
    EXPECT_EQ(lines(log, "resume"), 1);
    EXPECT_EQ(lines(log, "pause"), 1);
}

}  // namespace
}  // namespace brisel
