import QtQuick
import QtTest
import Brisel.Theme
import Brisel.Widgets

Item {
    id: testRoot

    width: 400
    height: 300

    Component {
        id: tickComponent

        TickBuilder {
            duration: 40
        }
    }

    Component {
        id: loadingComponent

        CommonCircleLoading {}
    }

    // A plain timer as fast as the ticker: while it ticks, the ticker
    // would tick too if it ran.
    Timer {
        id: reference

        interval: 40
        repeat: true
    }

    SignalSpy {
        id: referenceTicks

        target: reference
        signalName: "triggered"
    }

    Item {
        id: smallBox

        width: 30
        height: 30
    }

    TestCase {
        name: "PollingAndLoading"
        when: windowShown

        function init() {
            ViewEnvironment.applicationActive = true;
        }

        // Until the reference timer has ticked `count` times.
        function referenceWait(count) {
            referenceTicks.clear();
            reference.start();
            tryVerify(() => referenceTicks.count >= count);
            reference.stop();
        }

        function cleanup() {
            reference.stop();
            ViewEnvironment.windowShown = undefined;
            ViewEnvironment.applicationActive = undefined;
        }

        function test_tickBuilderWaitsForResumeThenTicksAtOnce() {
            ViewEnvironment.applicationActive = false;
            const ticker = createTemporaryObject(tickComponent, testRoot);
            verify(ticker);
            compare(ticker.tick, 0);
            // Frames pass; the application stays in the background.
            waitForRendering(testRoot);
            referenceWait(3);
            compare(ticker.tick, 0);
            ViewEnvironment.applicationActive = true;
            compare(ticker.tick, 1);
            tryVerify(() => ticker.tick >= 3);
        }

        function test_tickBuilderStopsBehindAHiddenWindowAndTicksWhenShownAgain() {
            const ticker = createTemporaryObject(tickComponent, testRoot);
            tryVerify(() => ticker.tick >= 1);
            ViewEnvironment.windowShown = false;
            const stopped = ticker.tick;
            referenceWait(3);
            compare(ticker.tick, stopped);
            ViewEnvironment.windowShown = undefined;
            tryCompare(ticker, "tick", stopped + 1, 1000);
        }

        function test_loadingSizeAndTicking() {
            const big = createTemporaryObject(loadingComponent, testRoot);
            compare(big.width, 48);
            compare(big.shape.side, 48);
            const small = createTemporaryObject(loadingComponent, smallBox, {width: 30, height: 30});
            compare(small.shape.side, 30);
            tryVerify(() => big.shape.ticking);
            big.visible = false;
            tryVerify(() => !big.shape.ticking);
            big.visible = true;
            tryVerify(() => big.shape.ticking);
            ViewEnvironment.windowShown = false;
            tryVerify(() => !big.shape.ticking && !small.shape.ticking);
        }

        function test_loadingStepsInOrderAndWraps() {
            const loading = createTemporaryObject(loadingComponent, testRoot);
            loading.visible = false;
            tryVerify(() => !loading.shape.ticking);
            verify(loading.shape.stepMs >= 650);
            const seen = [];
            for (let i = 0; i < 8; ++i) {
                seen.push(loading.shape.shapeIndex);
                loading.shape.advance(649);
                compare(loading.shape.shapeIndex, seen[seen.length - 1]);
                loading.shape.advance(loading.shape.stepMs - 649);
            }
            compare(seen, [0, 1, 2, 3, 4, 5, 6, 0]);
        }

        function test_destroyedMidSpring() {
            const loading = createTemporaryObject(loadingComponent, testRoot);
            tryVerify(() => loading.shape.ticking);
            loading.shape.advance(100);
            loading.destroy();
            wait(50);
            verify(true);
        }
    }
}
