import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets

Item {
    id: top

    width: 800
    height: 600

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    // A page with a leave veto answered by a promise the test settles.
    Component {
        id: vetoPage

        CommonScaffold {
            id: page

            property var settle: null
            property int asked: 0

            objectName: "vetoPage"
            title: "Veto"

            CommonPopScope {
                onPop: function () {
                    page.asked += 1;
                    return new Promise(resolve => page.settle = resolve);
                }
            }
        }
    }

    // A form whose arrow keys pass the focus on at its edges.
    Component {
        id: formPage

        CommonScaffold {
            objectName: "formPage"
            title: "Form"

            Column {
                Button {
                    objectName: "before"
                    text: "before"
                    focusPolicy: Qt.StrongFocus
                }

                PageFocusScope {
                    objectName: "form"
                    width: 300
                    height: 120

                    Column {
                        TextField {
                            objectName: "field1"
                        }

                        TextField {
                            objectName: "field2"
                        }
                    }
                }

                Button {
                    objectName: "after"
                    text: "after"
                    focusPolicy: Qt.StrongFocus
                }
            }
        }
    }

    // A page that keeps the extremes of its place and opacity.
    Component {
        id: motionPage

        CommonScaffold {
            id: moving

            property real minX: 0
            property real maxX: 0
            property real minOpacity: 1

            title: "Motion"
            onXChanged: {
                moving.minX = Math.min(moving.minX, moving.x);
                moving.maxX = Math.max(moving.maxX, moving.x);
            }
            onOpacityChanged: moving.minOpacity = Math.min(moving.minOpacity, moving.opacity)

            function clearMarks() {
                moving.minX = moving.x;
                moving.maxX = moving.x;
                moving.minOpacity = moving.opacity;
            }
        }
    }

    TestCase {
        name: "Navigation"
        when: windowShown

        function cleanup() {
            host.anchors.fill = host.parent;
        }

        function open(component, name) {
            host.navigator.replaceAll("widgets/gallery", {});
            host.navigator.pushComponent(component, {});
            tryVerify(() => findChild(host, name) !== null);
            const page = findChild(host, name);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
        }

        // Pages come and go with the transition of the layout they were
        // pushed in: along the horizontal axis over the surface colour in
        // the mobile layout, fading on the desktop.
        function test_pagesMoveByTheirLayout_data() {
            return [{tag: "mobile", width: 360, kind: "sharedAxis", reverse: 300, shift: 30, fill: true},
                    {tag: "desktop", width: 800, kind: "fade", reverse: 200, shift: 0, fill: false}];
        }

        function test_pagesMoveByTheirLayout(data) {
            host.anchors.fill = undefined;
            host.width = data.width;
            host.height = 600;
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => !host.busy);
            const view = findChild(host, "navigatorView");
            const fill = findChild(view, "pageTransitionFill");
            verify(fill !== null);
            let filled = false;
            const watchFill = () => filled = filled || fill.visible;
            fill.visibleChanged.connect(watchFill);

            host.navigator.pushComponent(motionPage, {objectName: "below"});
            tryVerify(() => findChild(host, "below") !== null && !host.busy);
            const below = findChild(host, "below");
            compare(below.maxX, data.shift, "the page comes along the axis");
            compare(below.minOpacity, 0);
            compare(below.x, 0);
            compare(below.opacity, 1);
            compare(filled, data.fill);

            below.clearMarks();
            filled = false;
            host.navigator.pushComponent(motionPage, {objectName: "above"});
            tryVerify(() => findChild(host, "above") !== null && !host.busy);
            compare(findChild(host, "above").maxX, data.shift);
            compare(below.minX, -data.shift, "the page below moves aside");
            compare(below.minOpacity, data.kind === "sharedAxis" ? 0 : 1, "the page below fades only on the axis");

            below.clearMarks();
            filled = false;
            host.navigator.pop();
            compare(view.motion.kind, data.kind);
            compare(view.motion.reverseDuration, data.reverse);
            tryVerify(() => !host.busy && host.currentPage === below);
            compare(below.minX, -data.shift, "the page below comes back along the axis");
            compare(below.x, 0);
            compare(below.opacity, 1);
            compare(filled, data.fill);
            fill.visibleChanged.disconnect(watchFill);
        }

        function test_vetoKeepsThePage_data() {
            return [{tag: "no", answer: false, depth: 2}, {tag: "yes", answer: true, depth: 1}];
        }

        function test_vetoKeepsThePage(data) {
            const page = open(vetoPage, "vetoPage");
            tryVerify(() => page.route !== null);
            keyClick(Qt.Key_Escape);
            tryVerify(() => page.settle !== null);
            compare(host.navigator.depth, 2);
            page.settle(data.answer);
            tryCompare(host.navigator, "depth", data.depth);
        }

        function test_lateYesAfterThePageClosedPopsNothing() {
            const page = open(vetoPage, "vetoPage");
            tryVerify(() => page.route !== null);
            keyClick(Qt.Key_Left, Qt.AltModifier);
            tryVerify(() => page.settle !== null);
            const settle = page.settle;
            host.navigator.current.pop();
            tryCompare(host.navigator, "depth", 1);
            settle(true);
            wait(0);
            compare(host.navigator.depth, 1);
        }

        function test_arrowKeysLeaveTheFormAtItsEdges() {
            const page = open(formPage, "formPage");
            const field1 = findChild(page, "field1");
            const field2 = findChild(page, "field2");
            field1.forceActiveFocus();
            keyClick(Qt.Key_Down);
            verify(field2.activeFocus);
            keyClick(Qt.Key_Down);
            verify(findChild(page, "after").activeFocus);
            field1.forceActiveFocus();
            keyClick(Qt.Key_Up);
            verify(findChild(page, "before").activeFocus);
        }

        function test_tabWalksInReadingOrder() {
            const page = open(formPage, "formPage");
            findChild(page, "before").forceActiveFocus();
            keyClick(Qt.Key_Tab);
            verify(findChild(page, "field1").activeFocus);
            keyClick(Qt.Key_Tab);
            verify(findChild(page, "field2").activeFocus);
            keyClick(Qt.Key_Tab);
            verify(findChild(page, "after").activeFocus);
        }
    }
}
