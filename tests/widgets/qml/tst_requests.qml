import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Test
import Brisel.Widgets

// The dialogs the client's logic asks for through a dialog broker, shown by
// the window's dialog layer.
Item {
    id: top

    width: 800
    height: 600

    BrokerProbe {
        id: probe
    }

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: probe.broker
    }

    TestCase {
        id: tc

        name: "Requests"
        when: windowShown

        property var results: []

        function init() {
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
            tc.results = [];
        }

        function cleanup() {
            tryVerify(() => !host.dialogs.active && host.dialogs.pending === 0);
        }

        // The shown item of that name in the window's overlay (an item of a
        // closed dialog may linger until it is deleted).
        function shownIn(item, name) {
            if (!item.visible)
                return null;
            if (item.objectName === name && item.width > 0)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = shownIn(item.children[i], name);
                if (found !== null)
                    return found;
            }
            return null;
        }

        function visibleChild(name) {
            let found = null;
            tryVerify(() => (found = shownIn(Overlay.overlay, name)) !== null, 5000, name);
            waitForRendering(found);
            return found;
        }

        function request(extra) {
            return Object.assign({
                title: "Question",
                message: "<b>typed</b> & kept\nsecond line",
                buttons: [{text: "No", value: false}, {text: "Yes", value: true}]
            }, extra || {});
        }

        function test_buttonsAnswerInTheirOrder_data() {
            return [{tag: "first", button: 0, answer: "false"},
                    {tag: "second", button: 1, answer: "true"}];
        }

        function test_buttonsAnswerInTheirOrder(data) {
            const before = probe.answers.length;
            probe.ask(request());
            const dialog = visibleChild("requestDialog");
            compare(dialog.title, "Question");
            compare(visibleChild("requestButton0").text, "No");
            compare(visibleChild("requestButton1").text, "Yes");
            // Markup from outside shows as typed, line breaks kept.
            const text = visibleChild("requestText");
            verify(text.getText(0, text.length).indexOf("<b>typed</b> & kept") === 0);
            verify(text.lineCount >= 2);
            mouseClick(visibleChild("requestButton" + data.button));
            tryCompare(probe.answers, "length", before + 1);
            compare(probe.answers[before], data.answer);
        }

        function test_dismissal_data() {
            return [{tag: "escape", dismissible: true, escape: true, answer: "none"},
                    {tag: "barrier", dismissible: true, escape: false, answer: "none"},
                    {tag: "disclaimer", dismissible: false, escape: true, answer: ""}];
        }

        function test_dismissal(data) {
            const before = probe.answers.length;
            probe.ask(request({kind: data.dismissible ? "message" : "disclaimer",
                               dismissible: data.dismissible}));
            visibleChild("requestDialog");
            tryVerify(() => findChild(host, "dialogPopup").opened);
            if (data.escape)
                keyClick(Qt.Key_Escape);
            else
                mouseClick(host, 10, 10);
            if (data.answer.length > 0) {
                tryCompare(probe.answers, "length", before + 1);
                compare(probe.answers[before], data.answer);
            } else {
                // Still shown; only a button ends it: the button's answer,
                // given after Escape and the barrier, is the first.
                keyClick(Qt.Key_Escape);
                mouseClick(host, 10, 10);
                compare(probe.answers.length, before);
                verify(host.dialogs.active && host.dialogs.isRequest);
                mouseClick(visibleChild("requestButton1"));
                tryCompare(probe.answers, "length", before + 1);
                compare(probe.answers[before], "true");
            }
        }

        // A long message scrolls in a box at most 200 high.
        function test_aLongMessageScrollsInItsBox() {
            const before = probe.answers.length;
            probe.ask(request({message: "第一行\n".repeat(60) + "последняя строка"}));
            const box = visibleChild("requestTextBox");
            compare(box.height, 200);
            verify(box.contentHeight > 200);
            mouseClick(visibleChild("requestButton1"));
            tryCompare(probe.answers, "length", before + 1);
        }

        function test_listRowsShowEachFailure() {
            const before = probe.answers.length;
            probe.ask({kind: "list", title: "Updates",
                       rows: [{title: "订阅 A", subtitle: "timeout"}, {title: "Профиль B", subtitle: "404"}],
                       buttons: [{text: "OK", value: true}]});
            visibleChild("requestDialog");
            let rows = [];
            tryVerify(() => {
                rows = [];
                const dialog = shownIn(Overlay.overlay, "requestDialog");
                if (dialog === null)
                    return false;
                for (const name of ["订阅 A", "timeout", "Профиль B", "404"]) {
                    if (findText(dialog, name))
                        rows.push(name);
                }
                return rows.length === 4;
            });
            compare(shownIn(Overlay.overlay, "requestTextBox"), null, "no message, no text box");
            mouseClick(visibleChild("requestButton0"));
            tryCompare(probe.answers, "length", before + 1);
        }

        function findText(item, text) {
            if (item.text === text && item.visible)
                return true;
            for (let i = 0; i < item.children.length; ++i) {
                if (findText(item.children[i], text))
                    return true;
            }
            return false;
        }

        function test_brokerRequestsQueueWithTheHostsOwn() {
            const before = probe.answers.length;
            host.dialogs.messageBox("own first").then(v => tc.results = tc.results.concat([v]));
            probe.ask(request({title: "Broker second"}));
            compare(host.dialogs.pending, 2);
            compare(host.dialogs.isRequest, false);
            mouseClick(visibleChild("messageConfirm"));
            tryCompare(tc, "results", [true]);
            tryVerify(() => host.dialogs.isRequest);
            compare(visibleChild("requestDialog").title, "Broker second");
            mouseClick(visibleChild("requestButton0"));
            tryCompare(probe.answers, "length", before + 1);
            compare(probe.answers[before], "false");
        }
    }
}
