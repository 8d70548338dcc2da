import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets

Item {
    id: testRoot

    width: 400
    height: 600

    property var steps: []

    EntryListModel {
        id: dragged
    }

    EntryListModel {
        id: keyed
    }

    Component {
        id: rowComponent

        DecorationListItem {
            property var entry: ({})

            implicitHeight: 50
            title: entry && entry.key !== undefined ? entry.key : ""
        }
    }

    ReorderableList {
        id: list

        width: 400
        height: 400
        model: dragged
        row: rowComponent
        longPressMs: 300
        onDropped: (from, to) => testRoot.steps = testRoot.steps.concat([[from, to]])
    }

    ReorderableList {
        id: keyList

        y: 410
        width: 400
        height: 180
        model: keyed
        row: rowComponent
    }

    TestCase {
        id: tc

        name: "Reorder"
        when: windowShown

        function rows(n) {
            const out = [];
            for (let i = 0; i < n; ++i)
                out.push("row " + i);
            return out;
        }

        function init() {
            dragged.open(rows(200));
            keyed.open(rows(200));
            testRoot.steps = [];
            list.positionViewAtBeginning();
        }

        function test_longPressDragAndKeyboardGiveTheSameOrder() {
            // The last row, dragged up to the first place; the list scrolls
            // by itself while the copy waits at the top edge.
            list.positionViewAtEnd();
            waitForRendering(list);
            const last = findChild(list, "reorderSlot199");
            verify(last !== null);
            const p = last.mapToItem(list, 20, 25);
            mousePress(list, p.x, p.y);
            tryVerify(() => list.dragActive, 2000);
            verify(findChild(list, "reorderProxy").item !== null);
            for (let y = p.y; y > 5; y -= 20)
                mouseMove(list, p.x, y);
            mouseMove(list, p.x, 2);
            tryVerify(() => list.contentY <= list.originY + 1, 20000, "scrolled to the top");
            mouseMove(list, p.x, 3);
            tryVerify(() => dragged.texts()[0] === "row 199", 3000);
            mouseRelease(list, p.x, 3);
            verify(!list.dragActive);
            compare(testRoot.steps, [[199, 0]]);

            // The same by keyboard.
            keyList.forceActiveFocus();
            keyList.currentIndex = 199;
            for (let i = 0; i < 199; ++i)
                keyClick(Qt.Key_Up, Qt.ControlModifier);
            compare(keyed.texts(), dragged.texts());
            compare(keyList.currentIndex, 0);
            keyClick(Qt.Key_Up, Qt.ControlModifier);   // at the top: nothing
            compare(keyed.texts()[0], "row 199");
        }

        function test_tapIsNotADrag() {
            waitForRendering(list);
            const first = findChild(list, "reorderSlot0");
            mouseClick(first, 20, 20);
            verify(!list.dragActive);
            compare(dragged.texts()[0], "row 0");
            compare(list.currentIndex, 0);
        }

        function test_removalsAndResetsDuringUse() {
            dragged.toggleSelected(dragged.data(dragged.index(3, 0), EntryListModel.RowIdRole));
            dragged.removeSelected();
            compare(list.count, 199);
            dragged.reset();
            compare(list.count, 200);
        }
    }
}
