import QtQuick
import QtTest
import Brisel.Theme

Item {
    id: top

    width: 200
    height: 200

    property int ticks: 0

    ViewTimer {
        id: poll

        interval: 10
        repeat: true
        running: true
        onTriggered: top.ticks += 1
    }

    // A plain timer as fast as `poll`: while it ticks, `poll` would tick too
    // if it ran.
    Timer {
        id: reference

        interval: 10
        repeat: true
    }

    SignalSpy {
        id: referenceTicks

        target: reference
        signalName: "triggered"
    }

    Rectangle {
        id: spinner

        width: 20
        height: 20

        RotationAnimation on rotation {
            from: 0
            to: 360
            loops: Animation.Infinite
            running: spinner.ViewLifecycle.shown
        }
    }

    TestCase {
        name: "Lifecycle"
        when: windowShown

        function cleanup() {
            ViewEnvironment.windowShown = undefined;
        }

        function test_nothingRunsBehindAHiddenWindow() {
            tryVerify(() => top.ViewLifecycle.shown);
            tryVerify(() => ViewEnvironment.runningTimers >= 1);
            tryVerify(() => top.ticks > 2);
            ViewEnvironment.windowShown = false;
            tryCompare(ViewEnvironment, "runningTimers", 0);
            verify(!top.ViewLifecycle.shown);
            verify(!poll.active);
            const before = top.ticks;
            referenceTicks.clear();
            reference.start();
            tryVerify(() => referenceTicks.count >= 5);
            reference.stop();
            compare(top.ticks, before);
            ViewEnvironment.windowShown = undefined;
            tryVerify(() => poll.active);
            tryVerify(() => top.ticks > before);
        }

        function test_hiddenItemIsNotShown() {
            spinner.visible = false;
            tryVerify(() => !spinner.ViewLifecycle.shown);
            spinner.visible = true;
            tryVerify(() => spinner.ViewLifecycle.shown);
        }
    }
}
