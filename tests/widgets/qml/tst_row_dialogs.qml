import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets

Item {
    id: testRoot

    width: 800
    height: 600

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    TestCase {
        id: tc

        name: "RowDialogs"
        when: windowShown

        property var results: []

        // The dialog's popup has finished going (its barrier takes presses
        // while it fades).
        function waitClosed() {
            tryVerify(() => !host.dialogs.active);
            const popup = findChild(host, "dialogPopup");
            tryVerify(() => !popup || !popup.visible);
        }

        function init() {
            while (host.dialogs.pending > 0)
                host.dialogs.finish(undefined);
            tc.waitClosed();
            tc.waitClosed();
            tc.results = [];
        }

        function open(file, props) {
            host.dialogs.dialog(Qt.resolvedUrl("qrc:/qt/qml/Brisel/Widgets/" + file), props).then(
                v => tc.results = tc.results.concat([v === undefined ? "none" : v]));
        }

        function child(name) {
            return findChild(Overlay.overlay, name);
        }

        function ready(name) {
            tryVerify(() => child(name) !== null && child(name).visible && child(name).width > 0);
            waitForRendering(child(name));
            return child(name);
        }

        function typeInto(field, text) {
            const area = findChild(field, "dialogTextArea");
            area.forceActiveFocus();
            area.selectAll();
            if (text.length === 0)
                keyClick(Qt.Key_Delete);
            for (const c of text)
                keyClick(c);
        }

        function test_inputButtons_data() {
            return [
                {tag: "no reset value", props: {title: "T", value: "a"}, cancel: true},
                {tag: "at the reset value", props: {title: "T", value: "a", resetValue: "a"}, cancel: true},
                {tag: "away from it", props: {title: "T", value: "a", resetValue: "b"}, cancel: false}
            ];
        }

        function test_inputButtons(data) {
            open("InputDialog.qml", data.props);
            ready("inputSubmit");
            // Typing goes on after the opening text.
            compare(child("dialogTextArea").cursorPosition, data.props.value.length);
            compare(child("inputCancel").visible, data.cancel);
            compare(child("inputReset").visible, !data.cancel);
            host.dialogs.dismiss();
            tryCompare(tc, "results", ["none"]);
        }

        function test_addDialogReturnsText() {
            open("AddDialog.qml", {title: "Add", valueField: {label: "Value", value: ""}, valueMaxLength: 20});
            ready("addConfirm");
            verify(!child("addKeyField").visible);
            mouseClick(child("addConfirm"));
            const error = findChild(child("addValueField"), "dialogFieldError");
            tryCompare(error, "text", "Value cannot be empty");
            verify(host.dialogs.active);
            typeInto(child("addValueField"), "x y");
            mouseClick(child("addConfirm"));
            tryCompare(tc, "results", ["x y"]);
        }

        function test_addDialogPairAndBlankKey() {
            open("AddDialog.qml", {title: "Add", keyField: {label: "Key", value: ""}, valueField: {label: "Value", value: "v"}});
            ready("addConfirm");
            typeInto(child("addKeyField"), "  ");
            mouseClick(child("addConfirm"));
            tryCompare(tc, "results", [{key: "  ", value: "v"}]);
        }

        function test_addDialogKeyCheckComesFirst() {
            open("AddDialog.qml", {title: "Add",
                                   keyField: {label: "Key", value: "", validator: t => "taken " + t.length},
                                   valueField: {label: "Value", value: "v"}});
            ready("addConfirm");
            mouseClick(child("addConfirm"));
            const error = findChild(child("addKeyField"), "dialogFieldError");
            tryCompare(error, "text", "taken 0");   // not the empty text
            verify(host.dialogs.active);
            host.dialogs.dismiss();
            tryCompare(tc, "results", ["none"]);
        }

        function test_checkBoxIsRound() {
            const box = createTemporaryQmlObject(
                "import QtQuick; import Brisel.Widgets; CommonCheckBox { property var got: []; onValueToggled: v => got = got.concat([v]) }", testRoot);
            waitForRendering(box);
            const circle = findChild(box, "checkCircle");
            compare(circle.radius, circle.width / 2);
            mouseClick(box);
            compare(box.got, [true]);
            box.value = true;
            box.forceActiveFocus();
            keyClick(Qt.Key_Space);
            compare(box.got, [true, false]);
        }
    }
}
