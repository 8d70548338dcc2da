import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets

Item {
    id: testRoot

    width: 600
    height: 600

    Component {
        id: dismissMaker

        ExternalDismissible {
            property int count: 0

            width: 200
            onDismissed: count += 1

            Rectangle {
                width: 200
                height: 40
                color: "steelblue"
            }
        }
    }

    Component {
        id: followMaker

        ScrollToEndBox {
            id: box

            property var lines: ["a", "b", "c"]
            property int cancels: 0
            property alias list: view

            width: 200
            height: 100
            controller: view
            dataSource: box.lines
            onCancelToEnd: box.cancels += 1

            ListView {
                id: view

                anchors.fill: parent
                model: box.lines
                delegate: Rectangle {
                    required property string modelData

                    width: 200
                    height: 30
                    color: "lightgray"

                    Text {
                        text: parent.modelData
                    }
                }
            }
        }
    }

    Component {
        id: maskMaker

        DisabledMask {
            property alias field: field
            property alias shieldOn: box.active

            width: 300
            height: 50

            ActivateBox {
                id: box

                anchors.fill: parent

                TextField {
                    id: field

                    objectName: "maskedField"
                    width: 300
                    text: "kept"
                }
            }
        }
    }

    Component {
        id: inertRowMaker

        Flickable {
            id: flick

            property alias box: box
            property alias row: row
            property int changes: 0

            width: 300
            height: 200
            contentHeight: 600

            ActivateBox {
                id: box

                width: 300
                active: false

                ListItem {
                    id: row

                    width: 300
                    form: ListItemForm.Toggle
                    title: "Switch row"
                    value: false
                    onUpdated: v => flick.changes += 1
                }
            }
        }
    }

    TestCase {
        id: tc

        name: "Wrappers"
        when: windowShown

        function test_dismissStartsAtOnceWhenCreatedDismissed() {
            const item = createTemporaryObject(dismissMaker, testRoot, {dismiss: true, effect: DismissEffect.Resize});
            verify(item.running);
            tryCompare(item, "count", 1, 2000);
            compare(item.height, 0);
        }

        function test_dismissTwiceCallsOnce() {
            const item = createTemporaryObject(dismissMaker, testRoot);
            compare(item.height, 40);
            item.dismiss = true;
            item.dismiss = false;
            item.dismiss = true;
            tryCompare(item, "count", 1, 2000);
            wait(50);
            compare(item.count, 1);
        }

        function test_dismissNormalSlidesThenCollapses() {
            const item = createTemporaryObject(dismissMaker, testRoot);
            // The progress when the height first moves, whatever frames a
            // busy machine skips: the collapse waits for 30 %.
            let progressAtCollapse = -1;
            item.heightChanged.connect(() => {
                if (progressAtCollapse < 0)
                    progressAtCollapse = item.progress;
            });
            item.dismiss = true;
            tryCompare(item, "count", 1, 2000);
            compare(item.height, 0);
            verify(progressAtCollapse >= 0.3, "collapse began at " + progressAtCollapse);
        }

        function test_followTheEnd() {
            const box = createTemporaryObject(followMaker, testRoot);
            const view = box.list;
            waitForRendering(view);
            // The same entries in a new list: nothing moves.
            box.lines = ["a", "b", "c"];
            wait(50);
            compare(view.contentY, 0);
            // More entries: to the end.
            box.lines = ["a", "b", "c", "d", "e", "f"];
            tryVerify(() => Math.abs(view.contentY - (view.contentHeight - view.height)) < 1, 2000);
            compare(box.cancels, 0);
            // The user drags: cancelled.
            mouseDrag(view, 100, 50, 0, 40);
            tryCompare(box, "cancels", 1);
            // Switched off and on: jumps to the end without a cancel.
            box.enable = false;
            view.contentY = 0;
            box.enable = true;
            tryVerify(() => Math.abs(view.contentY - (view.contentHeight - view.height)) < 1, 2000);
            compare(box.cancels, 1);
        }

        function test_alreadyAtTheEndStillEndsTheWait() {
            const box = createTemporaryObject(followMaker, testRoot);
            let reached = 0;
            box.reachedEnd.connect(() => reached += 1);
            box.lines = ["x", "y"];
            tryCompare(box.list, "contentY", 0);
            tryVerify(() => reached >= 1, 3000, "reached " + reached);
            verify(!box.scrolling);
        }

        // An inactive box keeps taps from its switch row, but a drag that
        // starts on it still scrolls the list around it.
        function test_inactiveBoxLetsTheListScroll() {
            const f = createTemporaryObject(inertRowMaker, testRoot);
            waitForRendering(f);
            mouseClick(f.row);
            mouseClick(findChild(f.row, "listItemSwitch"));
            compare(f.changes, 0);
            // A drag of 150 px in steps of a frame.
            const x = f.row.width / 2;
            const y = f.row.height / 2;
            mousePress(f.row, x, y);
            for (let i = 1; i <= 15; ++i)
                mouseMove(f.row, x, y - i * 10, 16);
            mouseRelease(f.row, x, y - 150);
            tryVerify(() => f.contentY > 100);
            verify(!f.row.down);
            // The wheel too, down and back up to the top.
            f.contentY = 0;
            mouseWheel(f.row, x, y, 0, -120);
            compare(f.contentY, 60);
            mouseWheel(f.row, x, f.row.height - 6, 0, 240);  // its part still in view
            compare(f.contentY, 0);
            compare(f.changes, 0);
            f.contentY = 0;
            f.box.active = true;
            mouseClick(f.row);
            compare(f.changes, 1);
        }

        function test_maskKeepsTheFieldAndShieldsInput() {
            const mask = createTemporaryObject(maskMaker, testRoot);
            waitForRendering(mask);
            mask.field.forceActiveFocus();
            keyClick(Qt.Key_End);
            keyClick("s");
            compare(mask.field.text, "kepts");
            mask.disabled = true;
            mask.shieldOn = false;
            waitForRendering(mask);
            compare(mask.field.text, "kepts");
            mask.field.focus = false;
            mouseClick(mask.field);
            verify(!mask.field.activeFocus);   // the shield took the press
            mask.disabled = false;
            mask.shieldOn = true;
            compare(mask.field.text, "kepts");
            mouseClick(mask.field);
            verify(mask.field.activeFocus);
        }
    }
}
