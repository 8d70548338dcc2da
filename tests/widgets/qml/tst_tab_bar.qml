import QtQuick
import QtTest
import Brisel.Widgets

Item {
    id: testRoot

    width: 600
    height: 300

    property var chosen: []

    Component {
        id: barMaker

        CommonTabBar {
            x: 50
            y: 50
            values: ["rule", "global", "direct"]
            labels: ["Rule", "Global", "Direct"]
            groupValue: "rule"
            onValueChosen: v => testRoot.chosen = testRoot.chosen.concat([v])
        }
    }

    TestCase {
        id: tc

        name: "TabBar"
        when: windowShown

        function init() {
            testRoot.chosen = [];
        }

        function centre(bar, i) {
            const s = findChild(bar, "tabSegment" + i);
            return s.mapToItem(bar, s.width / 2, s.height / 2);
        }

        function test_tapsAndDisabled() {
            const bar = createTemporaryObject(barMaker, testRoot, {disabledValues: ["direct"]});
            waitForRendering(bar);
            let p = centre(bar, 0);
            mouseClick(bar, p.x, p.y);            // already selected
            compare(testRoot.chosen, []);
            p = centre(bar, 2);
            mouseClick(bar, p.x, p.y);            // disabled
            compare(testRoot.chosen, []);
            p = centre(bar, 1);
            mouseClick(bar, p.x, p.y);
            compare(testRoot.chosen, ["global"]);
            compare(bar.highlightedIndex, 0);     // the owner moves it
            bar.groupValue = "global";
            compare(bar.highlightedIndex, 1);
        }

        function test_thumbDragReportsOnce() {
            const bar = createTemporaryObject(barMaker, testRoot);
            waitForRendering(bar);
            const a = centre(bar, 0);
            const c = centre(bar, 2);
            mousePress(bar, a.x, a.y);
            for (let x = a.x; x <= c.x; x += 10)
                mouseMove(bar, x, a.y);
            mouseMove(bar, c.x, a.y);
            tryVerify(() => bar.draggingThumb);
            compare(bar.highlightedIndex, 2);
            mouseRelease(bar, c.x, a.y);
            compare(testRoot.chosen, ["direct"]);
            verify(!bar.draggingThumb);
            // Dragged out and back to the start: nothing.
            bar.groupValue = "direct";
            mousePress(bar, c.x, c.y);
            for (let x = c.x; x >= a.x; x -= 10)
                mouseMove(bar, x, a.y);
            for (let x = a.x; x <= c.x; x += 10)
                mouseMove(bar, x, a.y);
            mouseMove(bar, c.x, a.y);
            mouseRelease(bar, c.x, a.y);
            compare(testRoot.chosen, ["direct"]);
        }

        function test_pressDimsAndTooFarSelectsNothing() {
            const bar = createTemporaryObject(barMaker, testRoot);
            waitForRendering(bar);
            const b = centre(bar, 1);
            mousePress(bar, b.x, b.y);
            compare(bar.pressedIndex, 1);
            tryCompare(findChild(bar, "tabSegment1"), "opacity", 0.2, 2000);
            for (let y = b.y; y <= b.y + 120; y += 10)
                mouseMove(bar, b.x + 2, y);
            tryCompare(bar, "pressedIndex", -1);
            mouseRelease(bar, b.x + 2, b.y + 120);
            compare(testRoot.chosen, []);
        }

        function test_singleSegmentAndUnknownValue() {
            const one = createTemporaryObject(barMaker, testRoot, {values: ["only"], labels: ["Only"], groupValue: "only"});
            waitForRendering(one);
            compare(one.implicitWidth, one.segmentWidth);   // no gap
            compare(one.thumbAnchor, -1);                    // keeps its left edge
            const none = createTemporaryObject(barMaker, testRoot, {groupValue: "missing", y: 150});
            waitForRendering(none);
            compare(none.highlightedIndex, -1);
            verify(!findChild(none, "tabThumb").visible);
        }

        function test_rightToLeft() {
            const bar = createTemporaryObject(barMaker, testRoot, {"LayoutMirroring.enabled": true});
            waitForRendering(bar);
            verify(bar.rightToLeft);
            const first = findChild(bar, "tabSegment0");
            const last = findChild(bar, "tabSegment2");
            verify(first.x > last.x, "the first value is drawn at the right");
            compare(bar.thumbAnchor, 1);                     // shrinks towards the right edge
            const p = centre(bar, 1);
            mouseClick(bar, p.x, p.y);
            compare(testRoot.chosen, ["global"]);
        }

        function test_keys() {
            const bar = createTemporaryObject(barMaker, testRoot, {disabledValues: ["global"]});
            waitForRendering(bar);
            bar.forceActiveFocus();
            keyClick(Qt.Key_Right);
            compare(testRoot.chosen, ["direct"]);                 // skips the disabled one
            keyClick(Qt.Key_Left);
            compare(testRoot.chosen, ["direct"]);                 // nothing left of the first
        }
    }
}
