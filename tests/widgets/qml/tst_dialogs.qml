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

    Component {
        id: pickDialog

        CommonDialog {
            id: dialog

            property string answer: "picked"

            objectName: "pickDialog"
            title: "Pick"
            actions: [
                Button {
                    objectName: "pick"
                    text: "Pick"
                    onClicked: dialog.SheetProvider.nestedPop(dialog.answer)
                }
            ]

            Text {
                text: "Pick something"
            }
        }
    }

    TestCase {
        id: tc

        name: "Dialogs"
        when: windowShown

        property var results: []

        function init() {
            while (host.dialogs.pending > 0)
                host.dialogs.finish(undefined);
            tc.results = [];
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
        }

        function record(promise) {
            promise.then(v => tc.results = tc.results.concat([v === undefined ? "none" : v]));
        }

        function test_dialogClosesWithItsResult() {
            record(host.dialogs.dialog(pickDialog, {answer: "blue"}));
            tryVerify(() => findChild(host, "pick") !== null && findChild(host, "pick").visible);
            const pick = findChild(host, "pick");
            waitForRendering(pick);
            mouseClick(pick);
            tryCompare(tc, "results", ["blue"]);
        }

        function test_dismissible_data() {
            return [{tag: "dismissible", dismissible: true, results: ["none"]},
                    {tag: "fixed", dismissible: false, results: []}];
        }

        function test_dismissible(data) {
            record(host.dialogs.dialog(pickDialog, {}, data.dismissible, true));
            tryVerify(() => host.dialogs.active);
            const popup = findChild(host, "dialogPopup");
            tryVerify(() => popup.opened);
            mouseClick(host, 20, 20);   // the barrier
            keyClick(Qt.Key_Escape);
            if (data.dismissible)
                tryCompare(tc, "results", data.results);
            compare(tc.results, data.results);
            compare(host.dialogs.active, !data.dismissible);
            if (!data.dismissible) {
                // The answer given after the barrier and Escape is the
                // first: neither of them ended the dialog.
                host.dialogs.finish("done");
                tryCompare(tc, "results", ["done"]);
            }
        }

        function test_messagesQueueInOrder() {
            record(host.dialogs.messageBox("first"));
            record(host.dialogs.messageBox("second", {title: "Title"}));
            compare(host.dialogs.pending, 2);
            tryVerify(() => findChild(host, "messageConfirm") !== null);
            compare(host.dialogs.message, "first");
            let confirm = findChild(host, "messageConfirm");
            tryVerify(() => confirm.visible && confirm.width > 0);
            waitForRendering(confirm);
            mouseClick(confirm);
            tryCompare(tc, "results", [true]);
            tryVerify(() => host.dialogs.active && host.dialogs.message === "second");
            tryVerify(() => findChild(host, "messageCancel") !== null && findChild(host, "messageCancel").visible);
            const cancel = findChild(host, "messageCancel");
            waitForRendering(cancel);
            mouseClick(cancel);
            tryCompare(tc, "results", [true, false]);
        }

        function test_messageBarKeepsItsOrderAcrossPages() {
            host.messages.duration = 200;
            const seen = [];
            host.messages.currentChanged.connect(() => {
                if (host.messages.showing && seen[seen.length - 1] !== host.messages.current)
                    seen.push(host.messages.current);
            });
            host.messages.show("one");
            host.navigator.push("widgets/gallery_sheet", {});
            host.messages.show("two");
            host.navigator.pop();
            host.messages.show("three");
            const text = findChild(host, "messageBarText");
            tryCompare(text, "text", "one");
            tryVerify(() => !host.messages.showing, 3000);
            compare(seen, ["one", "two", "three"]);
        }
    }
}
