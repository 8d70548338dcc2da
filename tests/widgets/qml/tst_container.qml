import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets

Item {
    id: testRoot

    width: 400
    height: 600

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    // The opened page: closes itself with a result.
    Component {
        id: openedPage

        Rectangle {
            objectName: "openedPage"
            color: "#2040c0"

            function done(v) {
                RouteScope.effectiveRoute.pop(v);
            }
        }
    }

    // A row over the pages (drawn above the navigator, so a pixel tells
    // whether it is painted).
    Component {
        id: rowMaker

        OpenContainer {
            property var results: []

            y: 200
            width: 400
            height: 60
            page: openedPage
            onClosed: v => results = results.concat([v === undefined ? "none" : v])

            Rectangle {
                anchors.fill: parent
                color: "#ff00ff"
            }
        }
    }

    TestCase {
        name: "ContainerTransform"
        when: windowShown

        function init() {
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
        }

        function containerRoute() {
            return findChild(host, "containerRoute");
        }

        function pixelAt(x, y) {
            const image = grabImage(testRoot);
            return image.pixel(x, y);
        }

        function test_opensAndClosesWithTheResult() {
            const row = createTemporaryObject(rowMaker, testRoot);
            waitForRendering(row);
            verify(Qt.colorEqual(pixelAt(200, 230), "#ff00ff"));
            mouseClick(row);
            tryCompare(host.navigator, "depth", 2);
            const r = containerRoute();
            verify(r !== null);
            // Opening: the page below stays painted, the container starts at
            // the row.
            verify(host.navigator.current.revealsBelow);
            compare(r.closedRect, Qt.rect(0, 200, 400, 60));
            const below = host.currentPage.parent.get(0);
            verify(below.visible);
            compare(below.opacity, 1);
            compare(below.x, 0);
            tryVerify(() => r.settled, 2000);
            verify(!host.navigator.current.revealsBelow);
            const rect = findChild(r, "containerTransform");
            compare(rect.width, host.width);
            compare(rect.height, host.height);
            compare(r.page.opacity, 1);
            // The row keeps its room but is not painted.
            compare(row.height, 60);
            verify(!Qt.colorEqual(pixelAt(200, 230), "#ff00ff"));
            verify(!below.visible);
            r.page.done("picked");
            verify(host.navigator.current.closing);
            verify(below.visible);
            tryCompare(row, "results", ["picked"], 2000);
            compare(host.navigator.depth, 1);
            verify(!row.isOpen);
            tryVerify(() => Qt.colorEqual(pixelAt(200, 230), "#ff00ff"));
            // Without a result: none.
            mouseClick(row);
            tryVerify(() => containerRoute() !== null && containerRoute().settled, 2000);
            host.navigator.back();
            tryCompare(row, "results", ["picked", "none"], 2000);
        }

        function test_closingEarlyReversesFromTheCurrentSize() {
            const row = createTemporaryObject(rowMaker, testRoot, {transitionDuration: 1500});
            waitForRendering(row);
            mouseClick(row);
            tryVerify(() => containerRoute() !== null && containerRoute().t > 0.3, 2000);
            const r = containerRoute();
            const rect = findChild(r, "containerTransform");
            const before = r.t;
            const widthBefore = rect.width;
            host.navigator.pop();
            verify(r.interrupted);
            verify(r.t <= before + 0.01);
            // The forward curve, run backwards: no jump in size.
            verify(Math.abs(rect.width - widthBefore) < 0.05 * host.width);
            let last = r.t;
            tryVerify(() => {
                if (r.t > last + 1e-9)
                    return false;
                last = r.t;
                return row.results.length === 1;
            }, 4000);
            compare(row.results, ["none"]);
        }

        function test_closingFindsAMovedRow() {
            const row = createTemporaryObject(rowMaker, testRoot);
            waitForRendering(row);
            mouseClick(row);
            tryVerify(() => containerRoute() !== null && containerRoute().settled, 2000);
            const r = containerRoute();
            row.y = 400;
            host.navigator.pop();
            compare(r.closedRect, Qt.rect(0, 400, 400, 60));
            verify(!r.interrupted);
            tryCompare(row, "results", ["none"], 2000);
        }

        function test_removedRouteLeavesTheRowVisible() {
            const row = createTemporaryObject(rowMaker, testRoot);
            waitForRendering(row);
            mouseClick(row);
            tryVerify(() => containerRoute() !== null && containerRoute().settled, 2000);
            verify(!Qt.colorEqual(pixelAt(200, 230), "#ff00ff"));
            host.navigator.replaceAll("widgets/gallery", {});
            tryCompare(row, "results", ["none"]);
            verify(!row.isOpen);
            tryVerify(() => Qt.colorEqual(pixelAt(200, 230), "#ff00ff"));
        }
    }
}
