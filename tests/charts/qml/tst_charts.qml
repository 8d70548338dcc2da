import QtQuick
import QtTest
import Brisel.Theme
import Brisel.Widgets

Item {
    id: testRoot

    width: 300
    height: 200

    LineChart {
        id: line

        width: 200
        height: 100
        color: "#c00000"
        duration: 0
        points: [Qt.point(0, 0), Qt.point(1, 0), Qt.point(2, 5)]
    }

    DonutChart {
        id: donut

        x: 200
        width: 100
        height: 100
        duration: 300
        items: [{value: 3, color: "#0000c0"}, {value: 1, color: "#00c000"}]
    }

    SignalSpy {
        id: frames

        target: testRoot.Window.window
        signalName: "frameSwapped"
    }

    // Something else animating in the same window.
    CommonCircleLoading {
        x: 250
        y: 150
    }

    TestCase {
        name: "Charts"
        when: windowShown

        // Until the window has drawn `count` more frames (the spinner's).
        function framesWait(count) {
            frames.clear();
            tryVerify(() => frames.count >= count);
        }

        function test_lineChartRepaintsOncePerSample() {
            waitForRendering(line);
            framesWait(3);
            const before = line.paintCount;
            framesWait(10);
            // Frames of the spinner do not repaint the chart.
            compare(line.paintCount, before);
            line.points = [Qt.point(0, 1), Qt.point(1, 3), Qt.point(2, 2)];
            tryVerify(() => line.paintCount === before + 1);
            framesWait(10);
            compare(line.paintCount, before + 1);
        }

        function test_strokeOnTheLine() {
            line.points = [Qt.point(0, 0), Qt.point(1, 0), Qt.point(2, 5)];
            waitForRendering(line);
            const image = grabImage(line);
            // The line ends at the top right corner (200, 0) and starts at (0, 70).
            let found = false;
            for (let x = 190; x < 200; ++x) {
                for (let y = 0; y < 8; ++y) {
                    const c = image.pixel(x, y);
                    found = found || (c.r > 0.6 && c.g < 0.2 && c.b < 0.2);
                }
            }
            verify(found);
            // Above the line: no trace of the stroke or the fill.
            const above = image.pixel(20, 10);
            verify(Math.abs(above.r - above.g) < 0.02);
        }

        function test_donutTransitionRepaintsUntilItEnds() {
            waitForRendering(donut);
            const before = donut.paintCount;
            donut.items = [{value: 30, color: "#0000c0"}, {value: 1, color: "#00c000"}];
            tryVerify(() => donut.paintCount > before + 2);
            wait(400);
            const settled = donut.paintCount;
            wait(200);
            compare(donut.paintCount, settled);
        }
    }
}
