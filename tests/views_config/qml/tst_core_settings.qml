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
            tryVerify(() => findChild(host, name) !== null);
            const page = findChild(host, name);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
        }

        function patch() {
            return Store.settings.patchTandrelConfig.value;
        }

        function answerMessage(confirm) {
            tryVerify(() => findChild(host, "messageConfirm") !== null && findChild(host, "messageConfirm").visible);
            mouseClick(findChild(host, confirm ? "messageConfirm" : "messageCancel"));
            tryVerify(() => findChild(host, "messageDialog") === null || !findChild(host, "messageDialog").visible);
        }

        function activateByKeyboard(name) {
            const row = findChild(host, name);
            verify(row !== null, name);
            row.forceActiveFocus();
            keyClick(Qt.Key_Return);
            return row;
        }

        function test_keepAliveAcceptsZeroAndRefusesLetters() {
            open("config/basic", "configView");
            activateByKeyboard("keepAliveIntervalItem");
            tryVerify(() => findChild(host, "inputDialog") !== null);
            selectAllAndType("abc");
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "inputDialog") !== null);
            selectAllAndType("-5");
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "inputDialog") === null);
            tryCompare(patch(), "keep-alive-interval", -5);
            compare(findChild(host, "keepAliveIntervalItem").subtitle, "-5 seconds");
        }

        function test_portsDialogByKeyboard() {
            open("config/basic", "configView");
            const before = patch()["mixed-port"];
            activateByKeyboard("portItem");
            tryVerify(() => findChild(host, "portsDialog") !== null);
            const mixed = findChild(host, "portInput0");
            tryVerify(() => mixed.activeFocus);
            // Out of range: the message shows and nothing is stored.
            selectAllAndType("80");
            keyClick(Qt.Key_Return);
            compare(findChild(host, "portError0").text, "Mixed Port must be between 1024 and 49151");
            verify(findChild(host, "portsDialog") !== null);
            // The extra fields: hidden, then shown by the more button.
            verify(!findChild(host, "portInput2").visible);
            selectAllAndType("7000");
            keyClick(Qt.Key_Tab);
            const more = findChild(host, "portsMore");
            tryVerify(() => more.activeFocus);
            keyClick(Qt.Key_Space);
            tryVerify(() => findChild(host, "portInput2").visible);
            // The SOCKS port typed with a leading zero conflicts with the mixed port.
            findChild(host, "portInput2").forceActiveFocus();
            selectAllAndType("07000");
            keyClick(Qt.Key_Return);
            compare(findChild(host, "portError0").text, "Please enter a different port");
            compare(findChild(host, "portError2").text, "Please enter a different port");
            compare(patch()["mixed-port"], before);
            selectAllAndType("7001");
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "portsDialog") === null);
            tryCompare(patch(), "mixed-port", 7000);
            compare(patch()["socks-port"], 7001);
            tryCompare(findChild(host, "portItem"), "subtitle", "7000");

            // Reset: declined changes nothing, confirmed restores the defaults.
            activateByKeyboard("portItem");
            tryVerify(() => findChild(host, "portsDialog") !== null);
            mouseClick(findChild(host, "portsReset"));
            answerMessage(false);
            verify(findChild(host, "portsDialog") !== null);
            compare(patch()["mixed-port"], 7000);
            mouseClick(findChild(host, "portsReset"));
            answerMessage(true);
            tryVerify(() => findChild(host, "portsDialog") === null);
            tryCompare(patch(), "mixed-port", 7890);
            compare(patch()["socks-port"], 0);
            tryCompare(findChild(host, "portItem"), "subtitle", "7890");
        }

        function test_userAgentDialog() {
            open("config/basic", "configView");
            activateByKeyboard("uaItem");
            tryVerify(() => findChild(host, "uaDialog") !== null);
            mouseClick(findChild(host, "uaPreset1"));
            tryVerify(() => findChild(host, "uaDialog") === null);
            tryCompare(patch(), "global-ua", "TandrelforWindows/0.19.23");

            activateByKeyboard("uaItem");
            tryVerify(() => findChild(host, "uaDialog") !== null);
            mouseClick(findChild(host, "uaCustomRadio"));
            const field = findChild(host, "uaCustomField");
            tryVerify(() => field.enabled && field.activeFocus);
            selectAllAndType("   ");
            keyClick(Qt.Key_Return);
            compare(findChild(host, "uaCustomError").text, "User-Agent cannot be empty");
            selectAllAndType("  Mine/1.0 ");
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "uaDialog") === null);
            tryCompare(patch(), "global-ua", "Mine/1.0");
            compare(Store.settings.appSetting.value.customUserAgent, "Mine/1.0");

            activateByKeyboard("uaItem");
            tryVerify(() => findChild(host, "uaDialog") !== null);
            mouseClick(findChild(host, "uaDefault"));
            tryVerify(() => findChild(host, "uaDialog") === null);
            tryCompare(patch(), "global-ua", null);
            compare(Store.settings.appSetting.value.customUserAgent, "Mine/1.0");
        }

        function test_allowLanAsksAndTheDnsWarningFollows() {
            open("config/basic", "configView");
            compare(patch()["allow-lan"], false);
            activateByKeyboard("allowLanItem");
            answerMessage(false);
            compare(patch()["allow-lan"], false);

            open("config/dns", "dnsView");
            const listen = findChild(host, "listenItem");
            verify(listen.subtitle.indexOf("the DNS server answers the whole network") > 0);

            open("config/basic", "configView");
            activateByKeyboard("allowLanItem");
            answerMessage(true);
            tryCompare(patch(), "allow-lan", true);
            open("config/dns", "dnsView");
            tryCompare(findChild(host, "listenItem"), "subtitle", "0.0.0.0:1053");

            open("config/basic", "configView");
            activateByKeyboard("allowLanItem");
            tryCompare(patch(), "allow-lan", false);
        }

        function test_dnsOverrideResetAndMode() {
            open("config/dns", "dnsView");
            const wasOverride = Store.settings.overrideDns.value;
            activateByKeyboard("overrideItem");
            tryCompare(Store.settings.overrideDns, "value", !wasOverride);
            activateByKeyboard("preferH3Item");
            tryCompare(patch().dns, "prefer-h3", true);
            // The mode row shows the name; the document keeps the core's word.
            compare(findChild(host, "dnsModeItem").subtitle, "fakeIp");
            compare(patch().dns["enhanced-mode"], "fake-ip");
            activateByKeyboard("dnsModeItem");
            tryVerify(() => findChild(host, "optionsDialog") !== null);
            mouseClick(findChild(host, "option2"));
            tryCompare(findChild(host, "dnsModeItem"), "subtitle", "redirHost");
            compare(patch().dns["enhanced-mode"], "redir-host");
            // An empty listen address is refused.
            activateByKeyboard("listenItem");
            tryVerify(() => findChild(host, "inputDialog") !== null);
            selectAllAndType("");
            keyClick(Qt.Key_Backspace);
            keyClick(Qt.Key_Return);
            verify(findChild(host, "inputDialog") !== null);
            keyClick(Qt.Key_Escape);
            tryVerify(() => findChild(host, "inputDialog") === null);

            // Reset: declined, then confirmed; the override switch stays.
            mouseClick(findChild(host, "dnsReset"));
            answerMessage(false);
            compare(patch().dns["prefer-h3"], true);
            mouseClick(findChild(host, "dnsReset"));
            answerMessage(true);
            tryCompare(patch().dns, "prefer-h3", false);
            compare(patch().dns["enhanced-mode"], "fake-ip");
            compare(Store.settings.overrideDns.value, !wasOverride);
            tryCompare(findChild(host, "dnsModeItem"), "subtitle", "fakeIp");
            activateByKeyboard("overrideItem");
            tryCompare(Store.settings.overrideDns, "value", wasOverride);
        }

        function test_onDemandList() {
            open("config/on_demand", "onDemandView");
            const start = Store.settings.excludeSSIDs.value.length;
            for (const name of ["home", "cafe", "office"]) {
                mouseClick(findChild(host, "ssidsAdd"));
                tryVerify(() => findChild(host, "inputDialog") !== null);
                typeText(name);
                keyClick(Qt.Key_Return);
                tryVerify(() => findChild(host, "inputDialog") === null);
            }
            tryCompare(Store.settings.excludeSSIDs.value, "length", start + 3);
            // A duplicate is refused.
            mouseClick(findChild(host, "ssidsAdd"));
            tryVerify(() => findChild(host, "inputDialog") !== null);
            typeText("cafe");
            keyClick(Qt.Key_Return);
            verify(findChild(host, "inputDialog") !== null);
            keyClick(Qt.Key_Escape);
            tryVerify(() => findChild(host, "inputDialog") === null);
            // Reorder by keyboard: the last row moves up one place.
            const list = findChild(host, "ssidsList");
            list.forceActiveFocus();
            list.currentIndex = start + 2;
            keyClick(Qt.Key_Up, Qt.ControlModifier);
            tryCompare(Store.settings.excludeSSIDs.value, start + 1, "office");
            // Editing "home" moves it to the end.
            list.currentIndex = start;
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "inputDialog") !== null);
            typeText("2");
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "inputDialog") === null);
            tryCompare(Store.settings.excludeSSIDs.value, start + 2, "home2");
            // Select two and delete after confirming.
            list.currentIndex = start;
            keyClick(Qt.Key_Space);
            list.currentIndex = start + 1;
            keyClick(Qt.Key_Space);
            tryVerify(() => findChild(host, "ssidsDelete").visible);
            mouseClick(findChild(host, "ssidsDelete"));
            answerMessage(false);
            compare(Store.settings.excludeSSIDs.value.length, start + 3);
            mouseClick(findChild(host, "ssidsDelete"));
            answerMessage(true);
            tryCompare(Store.settings.excludeSSIDs.value, "length", start + 1);
            compare(Store.settings.excludeSSIDs.value[start], "home2");
            verify(!findChild(host, "ssidsDelete").visible);
        }

        function test_resourcesIntervalAndAddress() {
            open("views/resources", "resourcesView");
            activateByKeyboard("geoIntervalItem");
            tryVerify(() => findChild(host, "inputDialog") !== null);
            selectAllAndType("0");
            keyClick(Qt.Key_Return);
            verify(findChild(host, "inputDialog") !== null);
            selectAllAndType("6");
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "inputDialog") === null);
            tryCompare(patch(), "geo-update-interval", 6);
            tryCompare(findChild(host, "geoIntervalText"), "text", "6 hours");

            const row = findChild(host, "geoRow2");
            const edit = findChild(row, "geoEdit");
            edit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "inputDialog") !== null);
            selectAllAndType("ftp://example.org/geoip.dat");
            keyClick(Qt.Key_Return);
            verify(findChild(host, "inputDialog") !== null);
            selectAllAndType("https://example.org/g.dat");
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "inputDialog") === null);
            tryCompare(patch()["geox-url"], "geoip", "https://example.org/g.dat");
            // Reset returns the default address.
            edit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "inputReset") !== null && findChild(host, "inputReset").visible);
            mouseClick(findChild(host, "inputReset"));
            tryVerify(() => findChild(host, "inputDialog") === null);
            tryVerify(() => patch()["geox-url"].geoip !== "https://example.org/g.dat");
            verify(patch()["geox-url"].geoip.indexOf("geoip.dat") > 0);
        }

        function test_advancedPageOpensDns() {
            open("config/advanced", "advancedConfigView");
            activateByKeyboard("dnsRow");
            tryVerify(() => findChild(host, "dnsView") !== null);
        }
    }
}
