import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Theme
import Brisel.Widgets

Item {
    id: testRoot

    width: 500
    height: 500

    property int saves: 0

    CellGrid {
        id: plain

        width: 430
        crossAxisCount: 4
        mainAxisSpacing: 10
        crossAxisSpacing: 10

        Rectangle {
            id: first

            GridItem.crossAxisCellCount: 2
            GridItem.mainAxisCellCount: 1
            color: "red"
        }
        Rectangle {
            id: second

            GridItem.crossAxisCellCount: 2
            GridItem.mainAxisCellCount: 1
            color: "green"
        }
        Rectangle {
            id: third

            GridItem.crossAxisCellCount: 1
            GridItem.mainAxisCellCount: 2
            color: "blue"
        }
        Rectangle {
            id: natural

            GridItem.crossAxisCellCount: 1
            implicitHeight: 95
            color: "gray"
        }
    }

    Component {
        id: editableComponent

        EditableGrid {
            width: 320
            crossAxisCount: 3
            mainAxisSpacing: 10
            crossAxisSpacing: 10
            items: [
                {crossAxisCellCount: 1, mainAxisCellCount: 1, label: "1"},
                {crossAxisCellCount: 1, mainAxisCellCount: 1, label: "2"},
                {crossAxisCellCount: 1, mainAxisCellCount: 1, label: "3"}
            ]
            delegate: Component {
                Rectangle {
                    property var modelData

                    color: "#ddd"

                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData ? parent.modelData.label : ""
                    }
                }
            }
            onSave: testRoot.saves += 1
        }
    }

    Component {
        id: scrollComponent

        Flickable {
            readonly property alias grid: inner

            width: 320
            height: 200
            contentHeight: inner.implicitHeight
            clip: true

            EditableGrid {
                id: inner

                width: 320
                crossAxisCount: 3
                mainAxisSpacing: 10
                crossAxisSpacing: 10
                items: [0, 1, 2, 3, 4, 5, 6, 7, 8].map(i => ({crossAxisCellCount: 1, mainAxisCellCount: 1, label: String(i)}))
                delegate: Component {
                    Rectangle {
                        property var modelData

                        color: "#ddd"
                    }
                }
                onSave: testRoot.saves += 1
            }
        }
    }

    TestCase {
        id: test

        name: "Grids"
        when: windowShown

        function labels(list) {
            return list.map(i => i.label);
        }

        function init() {
            testRoot.saves = 0;
        }

        function makeGrid() {
            const grid = createTemporaryObject(editableComponent, testRoot, {x: 20, y: 40});
            verify(grid);
            tryVerify(() => grid.cellGrid.layoutCount > 0);
            waitForRendering(grid);
            return grid;
        }

        // Presses in the middle of item `from` and moves over the given
        // points (grid coordinates), pausing `pause` ms at each.
        function dragThrough(grid, from, points, pause) {
            const item = findChild(grid, "gridItem" + from);
            mousePress(grid, item.x + 50, item.y + 50);
            mouseMove(grid, item.x + 54, item.y + 50);
            mouseMove(grid, item.x + 60, item.y + 52);
            for (const p of points) {
                mouseMove(grid, p.x, p.y);
                mouseMove(grid, p.x + 1, p.y);
                if (pause > 0)
                    wait(pause);
            }
        }

        function test_cellGridWorkedExample() {
            plain.layoutNow();
            compare(Qt.point(first.x, first.y), Qt.point(0, 0));
            compare(first.width, 210);
            compare(first.height, 100);
            compare(Qt.point(second.x, second.y), Qt.point(220, 0));
            compare(Qt.point(third.x, third.y), Qt.point(0, 110));
            compare(third.height, 210);
            compare(natural.height, 95);
            const count = plain.layoutCount;
            plain.mainAxisSpacing = 10;
            plain.layoutNow();
            compare(plain.layoutCount, count);
        }

        function test_dragFirstOverThirdCommitsTwoThreeOne() {
            const grid = makeGrid();
            const ctl = grid.controller;
            dragThrough(grid, 0, [Qt.point(270, 50)], 0);
            tryCompare(ctl, "dragPosition", 2, 1000);
            compare(ctl.order, [1, 2, 0]);
            mouseRelease(grid, 271, 50);
            verify(ctl.settling);
            compare(labels(ctl.snapshot), ["2", "3", "1"]);
            // No wobble and no taps while the item springs.
            verify(!grid.cellGrid.enabled);
            compare(findChild(grid, "gridItem1").children[0].rotation, 0);
            tryCompare(testRoot, "saves", 1, 2000);
            compare(labels(ctl.items), ["2", "3", "1"]);
            compare(labels(ctl.snapshot), ["2", "3", "1"]);
            verify(grid.cellGrid.enabled);
        }

        function test_hoverOverThreeItemsReordersOnlyTowardsTheLast() {
            const grid = makeGrid();
            const ctl = grid.controller;
            const moves = [];
            ctl.orderChanged.connect(() => moves.push(ctl.order.slice()));
            dragThrough(grid, 1, [Qt.point(50, 50), Qt.point(160, 50), Qt.point(270, 50)], 60);
            tryCompare(ctl, "dragPosition", 2, 1000);
            compare(moves.length, 1);
            compare(moves[0], [0, 2, 1]);
            mouseRelease(grid, 271, 50);
            tryCompare(testRoot, "saves", 1, 2000);
            compare(labels(ctl.items), ["1", "3", "2"]);
        }

        function test_dropWithoutMovingStillSaves() {
            const grid = makeGrid();
            dragThrough(grid, 0, [Qt.point(60, 300)], 0);
            mouseRelease(grid, 61, 300);
            tryCompare(testRoot, "saves", 1, 2000);
            compare(labels(grid.controller.items), ["1", "2", "3"]);
        }

        function test_deleteShrinksThenCommitsWithoutTheItem() {
            const grid = makeGrid();
            const button = findChild(grid, "deleteButton1");
            verify(button && button.visible);
            mouseClick(button);
            verify(!button.visible);
            compare(testRoot.saves, 0);
            tryVerify(() => grid.controller.snapshot.length === 2, 1000);
            compare(labels(grid.controller.snapshot), ["1", "3"]);
            compare(grid.controller.items.length, 3);
            tryCompare(testRoot, "saves", 1, 2000);
            compare(labels(grid.controller.items), ["1", "3"]);
        }

        function test_addAppendsAndSavesOnce() {
            const grid = makeGrid();
            grid.controller.handleAdd({crossAxisCellCount: 1, mainAxisCellCount: 1, label: "4"});
            compare(testRoot.saves, 1);
            compare(labels(grid.controller.items), ["1", "2", "3", "4"]);
        }

        function test_destroyedDuringTheSpringCommitsNothing() {
            const grid = makeGrid();
            dragThrough(grid, 0, [Qt.point(270, 50)], 0);
            tryCompare(grid.controller, "dragPosition", 2, 1000);
            mouseRelease(grid, 271, 50);
            verify(grid.controller.settling);
            grid.destroy();
            wait(900);
            compare(testRoot.saves, 0);
        }

        function test_arrowKeysMoveTheFocusedItem() {
            const grid = makeGrid();
            const item = findChild(grid, "gridItem0");
            item.forceActiveFocus();
            keyClick(Qt.Key_Right);
            compare(testRoot.saves, 1);
            compare(labels(grid.controller.items), ["2", "1", "3"]);
            // The focus stays with the moved item.
            keyClick(Qt.Key_Right);
            compare(labels(grid.controller.items), ["2", "3", "1"]);
            keyClick(Qt.Key_Left);
            keyClick(Qt.Key_Left);
            compare(labels(grid.controller.items), ["1", "2", "3"]);
            compare(testRoot.saves, 4);
        }

        function test_draggingToTheEdgeScrollsTheEnclosingArea() {
            const area = createTemporaryObject(scrollComponent, testRoot);
            const grid = area.grid;
            tryVerify(() => grid.cellGrid.layoutCount > 0);
            waitForRendering(area);
            compare(area.contentY, 0);
            const item = findChild(grid, "gridItem0");
            mousePress(area, 50, 50);
            mouseMove(area, 54, 50);
            mouseMove(area, 60, 60);
            mouseMove(area, 60, 190);
            mouseMove(area, 61, 195);
            tryVerify(() => area.contentY > 20, 2000);
            mouseRelease(area, 61, 195);
            tryCompare(testRoot, "saves", 1, 3000);
        }
    }
}
