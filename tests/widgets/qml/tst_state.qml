import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Application
import Brisel.Store
import Brisel.Test
import Brisel.Widgets

// The window's hosts over the seeded global state: its dialogs reach the
// dialog layer, and sheets and page transitions follow its view mode.
Item {
    id: top

    width: 800
    height: 600

    StateProbe {
        id: probe
    }

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: Store.dialogs
    }

    StateBridge {
        sheets: host.sheets
        navigator: host.navigator
    }

    TestCase {
        id: tc

        name: "State"
        when: windowShown

        property var result: "unset"

        function init() {
            top.width = 800;
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
            tc.result = "unset";
        }

        function cleanup() {
            let popup;
            while ((popup = findChild(host, "sideSheet")) !== null || (popup = findChild(host, "bottomSheet")) !== null) {
                popup.close();
                tryVerify(() => !popup.visible);
                wait(0);
            }
            tryCompare(host.sheets, "openCount", 0);
            tryVerify(() => !host.dialogs.active);
        }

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

        function cleanupTestCase() {
            probe.setViewSize(0, 0);
        }

        // The application's root window is made over the state, its hosts
        // joined to it.
        function test_theSeedIsInTheState() {
            compare(Store.profilesModel.rowCount(), 3);
            compare(Store.transient.coreStatus.value, "connected");
            compare(Store.transient.localIp.value, "192.168.1.23");
        }

        function test_messagesOfTheGlobalState_data() {
            return [{tag: "confirm", button: 1, answer: "true"}, {tag: "cancel", button: 0, answer: "false"}];
        }

        function test_messagesOfTheGlobalState(data) {
            const before = probe.answers.length;
            probe.showMessage("Удалить «工作订阅»? <b>not bold</b>");
            const dialog = visibleChild("requestDialog");
            const text = visibleChild("requestText");
            compare(text.getText(0, text.length), "Удалить «工作订阅»? <b>not bold</b>");
            mouseClick(visibleChild("requestButton" + data.button));
            tryCompare(probe.answers, "length", before + 1);
            compare(probe.answers[before], data.answer);
        }

        function test_theDisclaimerIsNotDismissed() {
            const before = probe.answers.length;
            probe.showDisclaimer();
            visibleChild("requestDialog");
            keyClick(Qt.Key_Escape);
            mouseClick(host, 10, 10);
            compare(probe.answers.length, before);
            // The button's answer, given after Escape and the barrier, is the
            // first: neither of them dismissed the disclaimer.
            mouseClick(visibleChild("requestButton1"));
            tryCompare(probe.answers, "length", before + 1);
            compare(probe.answers[before], "true");
        }

        // Until the window reports its size the host's width decides; then
        // the state's view mode does, whatever the host's width.
        function test_sheetsFollowTheStatesViewMode_data() {
            return [{tag: "reported mobile", reported: 500, kind: "bottomSheet"},
                    {tag: "reported laptop", reported: 700, kind: "sideSheet"}];
        }

        function test_sheetsFollowTheStatesViewMode(data) {
            probe.setViewSize(data.reported, 600);
            host.sheets.sheet("widgets/gallery_sheet", {}, {}).then(v => tc.result = v);
            tryVerify(() => findChild(host, data.kind) !== null);
            tryVerify(() => findChild(host, data.kind).opened);
        }

        // A page pushed over the wide host comes with the transition of the
        // state's view mode once the window has reported its size.
        function test_pagesFollowTheStatesViewMode_data() {
            return [{tag: "reported mobile", reported: 500, mobile: true},
                    {tag: "reported laptop", reported: 700, mobile: false}];
        }

        function test_pagesFollowTheStatesViewMode(data) {
            probe.setViewSize(data.reported, 600);
            host.navigator.push("widgets/gallery_sheet", {});
            compare(host.navigator.depth, 2);
            compare(host.navigator.current.mobileLayout, data.mobile);
            tryVerify(() => !host.busy);
        }
    }
}
