import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Theme
import Brisel.Widgets

Item {
    id: testRoot

    width: 800
    height: 600

    property var pressed: []

    WindowHost {
        id: host

        anchors.fill: parent
    }

    Component {
        id: boxMaker

        CommonPopupBox {
            id: box

            width: 48
            height: 48
            popup: Component {
                CommonPopupMenu {
                    items: [
                        {label: "Edit", icon: "edit", onPressed: () => testRoot.pressed = testRoot.pressed.concat(["edit"])},
                        {label: "More", subItems: [
                            {label: "Deep", onPressed: () => testRoot.pressed = testRoot.pressed.concat(["deep"])},
                            {label: "Gone", danger: true, onPressed: () => testRoot.pressed = testRoot.pressed.concat(["gone"])}
                        ]},
                        {label: "Off"},
                        {label: "Delete", danger: true, onPressed: () => testRoot.pressed = testRoot.pressed.concat(["delete"])}
                    ]
                }
            }

            IconButton {
                objectName: "target"
                anchors.fill: parent
                iconName: "more_vert"
                onClicked: box.open()
            }
        }
    }

    TestCase {
        id: tc

        name: "Popup"
        when: windowShown

        function init() {
            testRoot.width = 800;
            testRoot.height = 600;
            testRoot.pressed = [];
        }

        function entry(i) {
            return findChild(Overlay.overlay, "menuEntry" + i);
        }

        function openBox(x, y) {
            const box = createTemporaryObject(boxMaker, testRoot, {x: x, y: y});
            waitForRendering(box);
            mouseClick(findChild(box, "target"));
            const frame = findChild(box, "popupFrame");
            tryVerify(() => frame.opened);
            tryVerify(() => entry(0) !== null && entry(0).width > 0);
            waitForRendering(entry(0));
            return box;
        }

        function frameOf(box) {
            return findChild(box, "popupFrame");
        }

        function test_opensLeftAndDownFromTheTarget() {
            const box = openBox(400, 100);
            const frame = frameOf(box);
            compare(frame.x + frame.width, 400 + 48);
            compare(frame.y, 100 - 8);
            mouseClick(testRoot, 20, 580);   // outside
            tryVerify(() => !frame.visible);
        }

        function test_nearTheRightAndBottomEdges() {
            const box = openBox(testRoot.width - 20, testRoot.height - 60);
            const frame = frameOf(box);
            compare(frame.x + frame.width, testRoot.width - 16);
            compare(frame.y + frame.height, testRoot.height - 16);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !frame.visible);
        }

        function test_followsTheTargetAfterAResize() {
            const box = createTemporaryObject(boxMaker, testRoot, {y: 100});
            box.x = Qt.binding(() => testRoot.width - 100);
            waitForRendering(box);
            mouseClick(findChild(box, "target"));
            const frame = frameOf(box);
            tryVerify(() => frame.opened);
            compare(frame.x + frame.width, 700 + 48);
            testRoot.width = 600;
            tryCompare(frame, "x", 500 + 48 - frame.width);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !frame.visible);
        }

        function test_disabledAndDangerEntries() {
            const box = openBox(400, 100);
            const off = entry(2);
            verify(!off.enabled);
            compare(findChild(off, "menuEntryLabel").opacity, 0.3);
            mouseClick(off);
            verify(frameOf(box).visible);
            compare(testRoot.pressed, []);
            const danger = entry(3);
            verify(Qt.colorEqual(danger.foreground, Theme.onError));
            mouseClick(danger);
            tryVerify(() => !frameOf(box).visible);
            compare(testRoot.pressed, ["delete"]);
        }

        function test_subMenuSlidesInAndStaysOpen() {
            const box = openBox(400, 100);
            mouseClick(entry(1));
            tryVerify(() => entry(1) !== null && findChild(Overlay.overlay, "menuBack") !== null);
            verify(frameOf(box).visible);
            // The nested entries: "Deep", then the danger "Gone".
            const back = findChild(Overlay.overlay, "menuBack");
            tryVerify(() => back.visible);
            waitForRendering(back);
            mouseClick(back);
            tryVerify(() => !findChild(Overlay.overlay, "menuBack") || !findChild(Overlay.overlay, "menuBack").visible
                      || findChild(Overlay.overlay, "menuBack").opacity < 1);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !frameOf(box).visible);
        }

        function test_keyboard() {
            const box = openBox(400, 100);
            tryVerify(() => entry(0).activeFocus);
            keyClick(Qt.Key_Down);
            tryVerify(() => entry(1).activeFocus);
            keyClick(Qt.Key_Right);   // opens the sub-menu
            tryVerify(() => findChild(Overlay.overlay, "menuBack") !== null);
            tryVerify(() => {
                const f = Window.activeFocusItem;
                return f && f.text === "Deep";
            });
            keyClick(Qt.Key_Return);
            tryVerify(() => !frameOf(box).visible);
            compare(testRoot.pressed, ["deep"]);
        }
    }
}
