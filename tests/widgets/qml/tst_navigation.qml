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

    TestCase {
        name: "Navigation"
        when: windowShown

        function open(component, name) {
            host.navigator.replaceAll("widgets/gallery", {});
            host.navigator.pushComponent(component, {});
            tryVerify(() => findChild(host, name) !== null);
            const page = findChild(host, name);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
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
