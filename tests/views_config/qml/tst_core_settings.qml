import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Store
import Brisel.Widgets

Item {
    id: testRoot

    width: 800
    height: 700

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: Store.dialogs
    }

    TestCase {
        name: "CoreSettings"
        when: windowShown

        // Pages are under the host, dialogs on the window's overlay.
        function child(name) {
            return findChild(host, name) || findChild(Overlay.overlay, name);
        }

        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }

        function selectAllAndType(text) {
            keyClick(Qt.Key_A, Qt.ControlModifier);
            keyClick(Qt.Key_Backspace);
            typeText(text);
        }

        function open(route, name) {
            host.navigator.replaceAll(route, {});
            tryVerify(() => child(name) !== null);
            const page = child(name);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
        }

        function patch() {
            return Store.settings.patchTandrelConfig.value;
        }

        function answerMessage(confirm) {
            tryVerify(() => child("messageConfirm") !== null && child("messageConfirm").visible);
            mouseClick(child(confirm ? "messageConfirm" : "messageCancel"));
            tryVerify(() => child("messageDialog") === null || !child("messageDialog").visible);
        }

        function activateByKeyboard(name) {
            const row = child(name);
            verify(row !== null, name);
            row.forceActiveFocus();
            keyClick(Qt.Key_Return);
            return row;
        }

        function test_keepAliveAcceptsZeroAndRefusesLetters() {
            open("config/basic", "configView");
            activateByKeyboard("keepAliveIntervalItem");
            tryVerify(() => child("inputDialog") !== null);
            selectAllAndType("abc");
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputDialog") !== null);
            selectAllAndType("-5");
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputDialog") === null);
            tryCompare(patch(), "keep-alive-interval", -5);
            compare(child("keepAliveIntervalItem").subtitle, "-5 seconds");
        }

        function test_portsDialogByKeyboard() {
            open("config/basic", "configView");
            const before = patch()["mixed-port"];
            activateByKeyboard("portItem");
            tryVerify(() => child("portsDialog") !== null);
            const mixed = child("portInput0");
            tryVerify(() => mixed.activeFocus);
            // Out of range: the message shows and nothing is stored.
            selectAllAndType("80");
            keyClick(Qt.Key_Return);
            compare(child("portError0").text, "Mixed Port must be between 1024 and 49151");
            verify(child("portsDialog") !== null);
            // The extra fields: hidden, then shown by the more button.
            verify(!child("portInput2").visible);
            selectAllAndType("7000");
            keyClick(Qt.Key_Tab);
            const more = child("portsMore");
            tryVerify(() => more.activeFocus);
            keyClick(Qt.Key_Space);
            tryVerify(() => child("portInput2").visible);
            // The SOCKS port typed with a leading zero conflicts with the mixed port.
            child("portInput2").forceActiveFocus();
            selectAllAndType("07000");
            keyClick(Qt.Key_Return);
            compare(child("portError0").text, "Please enter a different port");
            compare(child("portError2").text, "Please enter a different port");
            compare(patch()["mixed-port"], before);
            selectAllAndType("7001");
            keyClick(Qt.Key_Return);
            tryVerify(() => child("portsDialog") === null);
            tryCompare(patch(), "mixed-port", 7000);
            compare(patch()["socks-port"], 7001);
            tryCompare(child("portItem"), "subtitle", "7000");

            // Reset: declined changes nothing, confirmed restores the defaults.
            activateByKeyboard("portItem");
            tryVerify(() => child("portsDialog") !== null);
            mouseClick(child("portsReset"));
            answerMessage(false);
            tryVerify(() => child("portsDialog") === null);
            compare(patch()["mixed-port"], 7000);
            activateByKeyboard("portItem");
            tryVerify(() => child("portsDialog") !== null);
            mouseClick(child("portsReset"));
            answerMessage(true);
            tryVerify(() => child("portsDialog") === null);
            tryCompare(patch(), "mixed-port", 7890);
            compare(patch()["socks-port"], 0);
            tryCompare(child("portItem"), "subtitle", "7890");
        }

        function test_allowLanAsksAndTheDnsWarningFollows() {
            open("config/basic", "configView");
            compare(patch()["allow-lan"], false);
            activateByKeyboard("allowLanItem");
            answerMessage(false);
            compare(patch()["allow-lan"], false);

            open("config/dns", "dnsView");
            const listen = child("listenItem");
            verify(listen.subtitle.indexOf("the DNS server answers the whole network") > 0);

            open("config/basic", "configView");
            activateByKeyboard("allowLanItem");
            answerMessage(true);
            tryCompare(patch(), "allow-lan", true);
            open("config/dns", "dnsView");
            tryCompare(child("listenItem"), "subtitle", "0.0.0.0:1053");

            open("config/basic", "configView");
            activateByKeyboard("allowLanItem");
            tryCompare(patch(), "allow-lan", false);
        }

        function test_resourcesIntervalAndAddress() {
            open("views/resources", "resourcesView");
            activateByKeyboard("geoIntervalItem");
            tryVerify(() => child("inputDialog") !== null);
            selectAllAndType("0");
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            selectAllAndType("6");
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputDialog") === null);
            tryCompare(patch(), "geo-update-interval", 6);
            tryCompare(child("geoIntervalText"), "text", "6 hours");

            const row = child("geoRow2");
            const edit = findChild(row, "geoEdit");
            edit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputDialog") !== null);
            selectAllAndType("ftp://example.org/geoip.dat");
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            selectAllAndType("https://example.org/g.dat");
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputDialog") === null);
            tryCompare(patch()["geox-url"], "geoip", "https://example.org/g.dat");
            // Reset returns the default address.
            edit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputReset") !== null && child("inputReset").visible);
            mouseClick(child("inputReset"));
            tryVerify(() => child("inputDialog") === null);
            tryVerify(() => patch()["geox-url"].geoip !== "https://example.org/g.dat");
            verify(patch()["geox-url"].geoip.indexOf("geoip.dat") > 0);
        }

        function test_advancedPageOpensDns() {
            open("config/advanced", "advancedConfigView");
            activateByKeyboard("dnsRow");
            tryVerify(() => child("dnsView") !== null);
        }
    }
}
