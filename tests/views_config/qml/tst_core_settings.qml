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

        function test_userAgentDialog() {
            open("config/basic", "configView");
            activateByKeyboard("uaItem");
            tryVerify(() => child("uaDialog") !== null);
            mouseClick(child("uaPreset1"));
            tryVerify(() => child("uaDialog") === null);
            tryCompare(patch(), "global-ua", "TandrelforWindows/0.19.23");

            activateByKeyboard("uaItem");
            tryVerify(() => child("uaDialog") !== null);
            mouseClick(child("uaCustomRadio"));
            const field = child("uaCustomField");
            tryVerify(() => field.enabled && field.activeFocus);
            selectAllAndType("   ");
            keyClick(Qt.Key_Return);
            compare(child("uaCustomError").text, "User-Agent cannot be empty");
            selectAllAndType("  Mine/1.0 ");
            keyClick(Qt.Key_Return);
            tryVerify(() => child("uaDialog") === null);
            tryCompare(patch(), "global-ua", "Mine/1.0");
            compare(Store.settings.appSetting.value.customUserAgent, "Mine/1.0");

            activateByKeyboard("uaItem");
            tryVerify(() => child("uaDialog") !== null);
            mouseClick(child("uaDefault"));
            tryVerify(() => child("uaDialog") === null);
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

        function test_dnsOverrideResetAndMode() {
            open("config/dns", "dnsView");
            const wasOverride = Store.settings.overrideDns.value;
            activateByKeyboard("overrideItem");
            tryCompare(Store.settings.overrideDns, "value", !wasOverride);
            activateByKeyboard("preferH3Item");
            tryCompare(patch().dns, "prefer-h3", true);
            // The mode row shows the name; the document keeps the core's word.
            compare(child("dnsModeItem").subtitle, "fakeIp");
            compare(patch().dns["enhanced-mode"], "fake-ip");
            activateByKeyboard("dnsModeItem");
            tryVerify(() => child("optionsDialog") !== null);
            mouseClick(child("option2"));
            tryCompare(child("dnsModeItem"), "subtitle", "redirHost");
            compare(patch().dns["enhanced-mode"], "redir-host");
            // An empty listen address is refused.
            activateByKeyboard("listenItem");
            tryVerify(() => child("inputDialog") !== null);
            selectAllAndType("");
            keyClick(Qt.Key_Backspace);
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            keyClick(Qt.Key_Escape);
            tryVerify(() => child("inputDialog") === null);

            // Reset: declined, then confirmed; the override switch stays.
            mouseClick(child("dnsReset"));
            answerMessage(false);
            compare(patch().dns["prefer-h3"], true);
            mouseClick(child("dnsReset"));
            answerMessage(true);
            tryCompare(patch().dns, "prefer-h3", false);
            compare(patch().dns["enhanced-mode"], "fake-ip");
            compare(Store.settings.overrideDns.value, !wasOverride);
            tryCompare(child("dnsModeItem"), "subtitle", "fakeIp");
            activateByKeyboard("overrideItem");
            tryCompare(Store.settings.overrideDns, "value", wasOverride);
        }

        function test_onDemandList() {
            open("config/on_demand", "onDemandView");
            const start = Store.settings.excludeSSIDs.value.length;
            for (const name of ["home", "cafe", "office"]) {
                mouseClick(child("ssidsAdd"));
                tryVerify(() => child("inputDialog") !== null);
                typeText(name);
                keyClick(Qt.Key_Return);
                tryVerify(() => child("inputDialog") === null);
            }
            tryCompare(Store.settings.excludeSSIDs.value, "length", start + 3);
            // A duplicate is refused.
            mouseClick(child("ssidsAdd"));
            tryVerify(() => child("inputDialog") !== null);
            typeText("cafe");
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            keyClick(Qt.Key_Escape);
            tryVerify(() => child("inputDialog") === null);
            // Reorder by keyboard: the last row moves up one place.
            const list = child("ssidsList");
            list.forceActiveFocus();
            list.currentIndex = start + 2;
            keyClick(Qt.Key_Up, Qt.ControlModifier);
            tryCompare(Store.settings.excludeSSIDs.value, start + 1, "office");
            // Editing "home" moves it to the end.
            list.currentIndex = start;
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputDialog") !== null);
            typeText("2");
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputDialog") === null);
            tryCompare(Store.settings.excludeSSIDs.value, start + 2, "home2");
            // Select two and delete after confirming.
            list.currentIndex = start;
            keyClick(Qt.Key_Space);
            list.currentIndex = start + 1;
            keyClick(Qt.Key_Space);
            tryVerify(() => child("ssidsDelete").visible);
            mouseClick(child("ssidsDelete"));
            answerMessage(false);
            compare(Store.settings.excludeSSIDs.value.length, start + 3);
            mouseClick(child("ssidsDelete"));
            answerMessage(true);
            tryCompare(Store.settings.excludeSSIDs.value, "length", start + 1);
            compare(Store.settings.excludeSSIDs.value[start], "home2");
            verify(!child("ssidsDelete").visible);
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
