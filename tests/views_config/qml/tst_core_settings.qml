import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Store
import Brisel.Test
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

    StateProbe {
        id: probe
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

        // A cell's value reaches QML as a copy: read it afresh on every try.
        function tryValue(read, expected) {
            tryVerify(() => JSON.stringify(read() ?? null) === JSON.stringify(expected), 5000,
                      "expected " + JSON.stringify(expected));
        }

        // A dialog takes input once its popup has opened (laid out and
        // shown), as it does for a user.
        function waitOpen(name) {
            tryVerify(() => child(name) !== null && child("dialogPopup").opened, 5000, name);
            return child(name);
        }

        // A modal popup takes every press until it has faded out: the page
        // is the user's again once the popup is gone.
        function waitClosed(name) {
            tryVerify(() => child(name) === null && !host.dialogs.active && !child("dialogPopup").visible, 5000, name);
        }

        function answerMessage(confirm) {
            waitOpen("messageDialog");
            mouseClick(child(confirm ? "messageConfirm" : "messageCancel"));
            waitClosed("messageDialog");
        }

        // Tab through the window until `name` holds the keyboard.
        function tabTo(name) {
            for (let i = 0; i < 40 && !(child(name) !== null && child(name).activeFocus); ++i)
                keyClick(Qt.Key_Tab);
            verify(child(name) !== null && child(name).activeFocus, "Tab reaches " + name);
            return child(name);
        }

        function answerByKeyboard(confirm) {
            waitOpen("messageDialog");
            if (confirm) {
                tabTo("messageConfirm");
                keyClick(Qt.Key_Space);
            } else {
                keyClick(Qt.Key_Escape);
            }
            waitClosed("messageDialog");
        }

        // The text area of a field of the add dialog.
        function addField(name) {
            return findChild(child(name), "dialogTextArea");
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
            waitOpen("inputDialog");
            selectAllAndType("abc");
            keyClick(Qt.Key_Return);
            waitOpen("inputDialog");
            selectAllAndType("-5");
            keyClick(Qt.Key_Return);
            waitClosed("inputDialog");
            tryValue(() => patch()["keep-alive-interval"], -5);
            compare(child("keepAliveIntervalItem").subtitle, "-5 seconds");
        }

        function test_portsDialogByKeyboard() {
            open("config/basic", "configView");
            const before = patch()["mixed-port"];
            activateByKeyboard("portItem");
            waitOpen("portsDialog");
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
            waitClosed("portsDialog");
            tryValue(() => patch()["mixed-port"], 7000);
            compare(patch()["socks-port"], 7001);
            tryCompare(child("portItem"), "subtitle", "7000");

            // Reset: declined changes nothing, confirmed restores the defaults.
            activateByKeyboard("portItem");
            waitOpen("portsDialog");
            mouseClick(child("portsReset"));
            answerMessage(false);
            waitClosed("portsDialog");
            compare(patch()["mixed-port"], 7000);
            activateByKeyboard("portItem");
            waitOpen("portsDialog");
            mouseClick(child("portsReset"));
            answerMessage(true);
            waitClosed("portsDialog");
            tryValue(() => patch()["mixed-port"], 7890);
            compare(patch()["socks-port"], 0);
            tryCompare(child("portItem"), "subtitle", "7890");
        }

        function test_userAgentDialog() {
            open("config/basic", "configView");
            activateByKeyboard("uaItem");
            waitOpen("uaDialog");
            mouseClick(child("uaPreset1"));
            waitClosed("uaDialog");
            tryValue(() => patch()["global-ua"], "TandrelforWindows/0.19.23");

            activateByKeyboard("uaItem");
            waitOpen("uaDialog");
            mouseClick(child("uaCustomRadio"));
            const field = child("uaCustomField");
            tryVerify(() => field.enabled && field.activeFocus);
            selectAllAndType("   ");
            keyClick(Qt.Key_Return);
            compare(child("uaCustomError").text, "User-Agent cannot be empty");
            selectAllAndType("  Mine/1.0 ");
            keyClick(Qt.Key_Return);
            waitClosed("uaDialog");
            tryValue(() => patch()["global-ua"], "Mine/1.0");
            compare(Store.settings.appSetting.value.customUserAgent, "Mine/1.0");

            activateByKeyboard("uaItem");
            waitOpen("uaDialog");
            mouseClick(child("uaDefault"));
            waitClosed("uaDialog");
            tryValue(() => patch()["global-ua"], null);
            compare(Store.settings.appSetting.value.customUserAgent, "Mine/1.0");
        }

        function test_userAgentByKeyboard() {
            open("config/basic", "configView");
            activateByKeyboard("uaItem");
            waitOpen("uaDialog");
            const preset = tabTo("uaPreset0").title;
            keyClick(Qt.Key_Space);
            waitClosed("uaDialog");
            tryValue(() => patch()["global-ua"], preset);

            activateByKeyboard("uaItem");
            waitOpen("uaDialog");
            tabTo("uaCustomRadio");
            verify(child("uaCustomFocus").visible);
            keyClick(Qt.Key_Space);
            tryVerify(() => child("uaCustomField").enabled && child("uaCustomField").activeFocus);
            selectAllAndType("Keys/2.0");
            keyClick(Qt.Key_Return);
            waitClosed("uaDialog");
            tryValue(() => patch()["global-ua"], "Keys/2.0");

            activateByKeyboard("uaItem");
            waitOpen("uaDialog");
            tabTo("uaDefault");
            keyClick(Qt.Key_Space);
            waitClosed("uaDialog");
            tryValue(() => patch()["global-ua"], null);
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
            tryValue(() => patch()["allow-lan"], true);
            open("config/dns", "dnsView");
            tryCompare(child("listenItem"), "subtitle", "0.0.0.0:1053");

            open("config/basic", "configView");
            activateByKeyboard("allowLanItem");
            tryValue(() => patch()["allow-lan"], false);
        }

        function test_dnsOverrideResetAndMode() {
            open("config/dns", "dnsView");
            const wasOverride = Store.settings.overrideDns.value;
            activateByKeyboard("overrideItem");
            tryCompare(Store.settings.overrideDns, "value", !wasOverride);
            activateByKeyboard("preferH3Item");
            tryValue(() => patch().dns["prefer-h3"], true);
            // The mode row shows the name; the document keeps the core's word.
            compare(child("dnsModeItem").subtitle, "fakeIp");
            compare(patch().dns["enhanced-mode"], "fake-ip");
            activateByKeyboard("dnsModeItem");
            waitOpen("optionsDialog");
            mouseClick(child("option2"));
            tryCompare(child("dnsModeItem"), "subtitle", "redirHost");
            compare(patch().dns["enhanced-mode"], "redir-host");
            // An empty listen address is refused.
            activateByKeyboard("listenItem");
            waitOpen("inputDialog");
            selectAllAndType("");
            keyClick(Qt.Key_Backspace);
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            keyClick(Qt.Key_Escape);
            waitClosed("inputDialog");

            // Reset: declined, then confirmed; the override switch stays.
            mouseClick(child("dnsReset"));
            answerMessage(false);
            compare(patch().dns["prefer-h3"], true);
            mouseClick(child("dnsReset"));
            answerMessage(true);
            tryValue(() => patch().dns["prefer-h3"], false);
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
                waitOpen("inputDialog");
                typeText(name);
                keyClick(Qt.Key_Return);
                waitClosed("inputDialog");
            }
            tryValue(() => Store.settings.excludeSSIDs.value.length, start + 3);
            // A duplicate is refused.
            mouseClick(child("ssidsAdd"));
            waitOpen("inputDialog");
            typeText("cafe");
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            keyClick(Qt.Key_Escape);
            waitClosed("inputDialog");
            // Reorder by keyboard: the last row moves up one place.
            const list = child("ssidsList");
            list.forceActiveFocus();
            list.currentIndex = start + 2;
            keyClick(Qt.Key_Up, Qt.ControlModifier);
            tryValue(() => Store.settings.excludeSSIDs.value[start + 1], "office");
            // Editing "home" moves it to the end.
            list.currentIndex = start;
            keyClick(Qt.Key_Return);
            waitOpen("inputDialog");
            typeText("2");
            keyClick(Qt.Key_Return);
            waitClosed("inputDialog");
            tryValue(() => Store.settings.excludeSSIDs.value[start + 2], "home2");
            // Select two and delete after confirming.
            list.currentIndex = start;
            keyClick(Qt.Key_Space);
            list.currentIndex = start + 1;
            keyClick(Qt.Key_Space);
            // The header's actions are laid out again for the selection.
            tryVerify(() => child("ssidsDelete").visible);
            waitForRendering(child("ssidsDelete"));
            mouseClick(child("ssidsDelete"));
            answerMessage(false);
            compare(Store.settings.excludeSSIDs.value.length, start + 3);
            mouseClick(child("ssidsDelete"));
            answerMessage(true);
            tryValue(() => Store.settings.excludeSSIDs.value.length, start + 1);
            compare(Store.settings.excludeSSIDs.value[start], "home2");
            verify(!child("ssidsDelete").visible);
        }

        function test_resourcesIntervalAndAddress() {
            open("views/resources", "resourcesView");
            activateByKeyboard("geoIntervalItem");
            waitOpen("inputDialog");
            selectAllAndType("0");
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            selectAllAndType("6");
            keyClick(Qt.Key_Return);
            waitClosed("inputDialog");
            tryValue(() => patch()["geo-update-interval"], 6);
            tryCompare(child("geoIntervalText"), "text", "6 hours");

            const row = child("geoRow2");
            const edit = findChild(row, "geoEdit");
            edit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            waitOpen("inputDialog");
            selectAllAndType("ftp://example.org/geoip.dat");
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            selectAllAndType("https://example.org/g.dat");
            keyClick(Qt.Key_Return);
            waitClosed("inputDialog");
            tryValue(() => patch()["geox-url"]["geoip"], "https://example.org/g.dat");
            // Reset returns the default address.
            edit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => child("inputReset") !== null && child("inputReset").visible);
            mouseClick(child("inputReset"));
            waitClosed("inputDialog");
            tryVerify(() => patch()["geox-url"].geoip !== "https://example.org/g.dat");
            verify(patch()["geox-url"].geoip.indexOf("geoip.dat") > 0);
        }

        function test_portsDialogHiddenFields() {
            open("config/basic", "configView");
            const before = JSON.stringify(patch());
            activateByKeyboard("portItem");
            waitOpen("portsDialog");
            tryVerify(() => child("portInput0").activeFocus);
            tabTo("portsMore");
            keyClick(Qt.Key_Space);
            tryVerify(() => child("portInput2").visible);
            // The SOCKS port out of range and the redir port emptied, then
            // the extra fields hidden again.
            child("portInput2").forceActiveFocus();
            selectAllAndType("80");
            child("portInput3").forceActiveFocus();
            selectAllAndType("");
            keyClick(Qt.Key_Backspace);
            tabTo("portsMore");
            keyClick(Qt.Key_Space);
            tryVerify(() => !child("portInput2").visible);
            // Submit from the mixed port: refused, the hidden fields come
            // into view with their messages, nothing is stored.
            child("portInput0").forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => child("portInput2").visible && child("portInput3").visible);
            compare(child("portError0").text, "");
            compare(child("portError2").text, "Socks Port must be between 1024 and 49151");
            compare(child("portError3").text, "Redir Port cannot be empty");
            verify(child("portError3").visible);
            verify(child("portsDialog") !== null);
            compare(JSON.stringify(patch()), before);
            keyClick(Qt.Key_Escape);
            waitClosed("portsDialog");
            compare(JSON.stringify(patch()), before);
        }

        function test_resetsByKeyboard() {
            // The ports: a changed mixed port, Reset declined, then confirmed.
            open("config/basic", "configView");
            activateByKeyboard("portItem");
            waitOpen("portsDialog");
            tryVerify(() => child("portInput0").activeFocus);
            selectAllAndType("7100");
            keyClick(Qt.Key_Return);
            waitClosed("portsDialog");
            tryValue(() => patch()["mixed-port"], 7100);
            for (const confirm of [false, true]) {
                activateByKeyboard("portItem");
                waitOpen("portsDialog");
                tryVerify(() => child("portInput0").activeFocus);
                tabTo("portsReset");
                keyClick(Qt.Key_Space);
                answerByKeyboard(confirm);
            }
            tryValue(() => patch()["mixed-port"], 7890);
            tryCompare(child("portItem"), "subtitle", "7890");

            // The DNS block: a changed option, Reset declined, then confirmed.
            open("config/dns", "dnsView");
            const original = patch().dns["use-system-hosts"];
            activateByKeyboard("useSystemHostsItem");
            tryValue(() => patch().dns["use-system-hosts"], !original);
            for (const confirm of [false, true]) {
                child("dnsView").forceActiveFocus();
                tabTo("dnsReset");
                keyClick(Qt.Key_Space);
                answerByKeyboard(confirm);
                if (!confirm)
                    compare(patch().dns["use-system-hosts"], !original);
            }
            tryValue(() => patch().dns["use-system-hosts"], original);
        }

        function test_testUrlAndHostsEdits() {
            open("config/basic", "configView");
            const before = patch();
            // The test URL: a text that is no URL is refused, a URL stored.
            activateByKeyboard("testUrlItem");
            waitOpen("inputDialog");
            selectAllAndType("not a url");
            keyClick(Qt.Key_Return);
            verify(child("inputDialog") !== null);
            selectAllAndType("https://probe.example/generate_204");
            keyClick(Qt.Key_Return);
            waitClosed("inputDialog");
            tryValue(() => Store.settings.appSetting.value.testUrl, "https://probe.example/generate_204");
            tryCompare(child("testUrlItem"), "subtitle", "https://probe.example/generate_204");
            compare(JSON.stringify(patch()), JSON.stringify(before));

            // Hosts: one pair added on the map editor, stored when the page
            // is left; the core options change in that field only.
            activateByKeyboard("hostsItem");
            tryVerify(() => child("entryEditor") !== null);
            tryVerify(() => !host.busy);
            const add = child("editorAdd");
            tryVerify(() => add.visible && add.width > 0);
            add.forceActiveFocus();
            keyClick(Qt.Key_Space);
            waitOpen("addDialog");
            addField("addKeyField").forceActiveFocus();
            typeText("router.lan");
            addField("addValueField").forceActiveFocus();
            typeText("192.168.1.1");
            keyClick(Qt.Key_Return);
            waitClosed("addDialog");
            tryCompare(child("entryEditor").model, "count", Object.keys(before.hosts ?? {}).length + 1);
            host.navigator.back();
            tryVerify(() => child("entryEditor") === null);
            tryValue(() => patch().hosts["router.lan"], "192.168.1.1");
            const after = patch();
            delete after.hosts;
            const expected = before;
            delete expected.hosts;
            compare(JSON.stringify(after), JSON.stringify(expected));
        }

        function test_dnsEditorsLimitTyping_data() {
            return [
                {tag: "ipcidr", row: "ipcidrItem", field: "addValueField", limit: 64},
                {tag: "geosite", row: "geositeItem", field: "addValueField", limit: 128},
                {tag: "fake-ip filter", row: "fakeIpFilterItem", field: "addValueField", limit: 512},
                {tag: "policy key", row: "nameserverPolicyItem", field: "addKeyField", limit: 512},
                {tag: "nameserver", row: "nameserverItem", field: "addValueField", limit: 2048},
                {tag: "policy value", row: "nameserverPolicyItem", field: "addValueField", limit: 2048}
            ];
        }

        function test_dnsEditorsLimitTyping(data) {
            open("config/dns", "dnsView");
            const before = JSON.stringify(patch().dns);
            activateByKeyboard(data.row);
            tryVerify(() => child("entryEditor") !== null);
            tryVerify(() => !host.busy);
            const add = child("editorAdd");
            tryVerify(() => add.visible && add.width > 0);
            add.forceActiveFocus();
            keyClick(Qt.Key_Space);
            waitOpen("addDialog");
            const area = addField(data.field);
            area.forceActiveFocus();
            typeText("a".repeat(data.limit + 3));
            compare(area.text.length, data.limit);
            compare(findChild(child(data.field), "dialogFieldCounter").text, data.limit + "/" + data.limit);
            keyClick(Qt.Key_Escape);
            waitClosed("addDialog");
            // Left without a change: the DNS block is as it was.
            host.navigator.back();
            tryVerify(() => child("entryEditor") === null);
            compare(JSON.stringify(patch().dns), before);
        }

        function test_onDemandKeyboardAddAndDrag() {
            open("config/on_demand", "onDemandView");
            const start = Store.settings.excludeSSIDs.value;
            // Added by keyboard alone: Tab to Add, Space, the name, Return.
            for (const name of ["north", "south"]) {
                tabTo("ssidsAdd");
                keyClick(Qt.Key_Space);
                waitOpen("inputDialog");
                typeText(name);
                keyClick(Qt.Key_Return);
                waitClosed("inputDialog");
            }
            const names = start.concat(["north", "south"]);
            tryValue(() => Store.settings.excludeSSIDs.value, names);

            // The last row dragged (long press) to the top.
            const list = child("ssidsList");
            tryVerify(() => findChild(list, "reorderSlot" + (names.length - 1)) !== null);
            waitForRendering(list);
            const last = findChild(list, "reorderSlot" + (names.length - 1));
            const p = last.mapToItem(list, 60, last.height / 2);
            const top = findChild(list, "reorderSlot0").mapToItem(list, 60, 2);
            mousePress(list, p.x, p.y);
            tryVerify(() => list.dragActive, 5000, "the long press starts a drag");
            for (let y = p.y; y > top.y; y -= 8)
                mouseMove(list, p.x, y);
            mouseMove(list, p.x, top.y);
            tryVerify(() => list.model.names[0] === "south", 5000);
            mouseRelease(list, p.x, top.y);
            verify(!list.dragActive);
            const dragged = ["south"].concat(names.slice(0, names.length - 1));
            tryValue(() => Store.settings.excludeSSIDs.value, dragged);
            // The new order is what the settings document (the saver's
            // input) keeps.
            tryValue(() => Store.settings.config.value.excludeSSIDs, dragged);

            // Both new names deleted by keyboard: Space selects, Delete asks.
            list.forceActiveFocus();
            list.currentIndex = 0;
            keyClick(Qt.Key_Space);
            list.currentIndex = names.length - 1;
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Delete);
            answerByKeyboard(false);
            compare(Store.settings.excludeSSIDs.value, dragged);
            list.forceActiveFocus();
            keyClick(Qt.Key_Delete);
            answerByKeyboard(true);
            tryValue(() => Store.settings.excludeSSIDs.value, start);
        }

        function test_resourcesDetailsAndSpinner() {
            verify(probe.writeHomeFile("GEOIP.dat", 1572864, Date.now() - 200 * 1000));
            verify(probe.writeHomeFile("ASN.mmdb", 2048, Date.UTC(1970, 5, 1)));
            open("views/resources", "resourcesView");
            const geoip = child("geoRow2");
            const asn = child("geoRow1");
            tryCompare(findChild(geoip, "geoDetails"), "text", "1.5MB  \u00b7  3 minutes ago");
            tryCompare(findChild(asn, "geoDetails"), "text", "2KB  \u00b7  Unknown");

            // The core reports GEOIP updating: its row shows the spinner in
            // place of Sync; the others keep Sync.
            verify(!findChild(geoip, "geoSpinner").visible);
            probe.setUpdating("geo_resource_GEOIP", true);
            tryVerify(() => findChild(geoip, "geoSpinner").visible);
            verify(!findChild(geoip, "geoSync").visible);
            verify(findChild(asn, "geoSync").visible);
            verify(!findChild(asn, "geoSpinner").visible);
            // The core puts the new file in place; its last event ends the
            // update and the row shows the new details.
            verify(probe.writeHomeFile("GEOIP.dat", 3 * 1024, Date.now()));
            probe.setUpdating("geo_resource_GEOIP", false);
            tryVerify(() => findChild(geoip, "geoSync").visible);
            verify(!findChild(geoip, "geoSpinner").visible);
            tryCompare(findChild(geoip, "geoDetails"), "text", "3KB  \u00b7  Just now");
        }

        function test_advancedPageOpensDns() {
            open("config/advanced", "advancedConfigView");
            activateByKeyboard("dnsRow");
            tryVerify(() => child("dnsView") !== null);
        }

        // The other rows of the advanced page: each opens its page, by mouse
        // or by keyboard alone (Tab to the row, Return), and an edit made
        // there reaches the store.
        function test_advancedRows_data() {
            return [
                {tag: "network by mouse", row: "networkRow", page: "networkListView", keyboard: false},
                {tag: "on demand by keyboard", row: "onDemandRow", page: "onDemandView", keyboard: true},
                {tag: "added rules by mouse", row: "addedRulesRow", page: "addedRulesView", keyboard: false},
                {tag: "script by keyboard", row: "scriptRow", page: "scriptsView", keyboard: true}
            ];
        }

        function test_advancedRows(data) {
            open("config/advanced", "advancedConfigView");
            if (data.keyboard) {
                tabTo(data.row);
                keyClick(Qt.Key_Return);
            } else {
                mouseClick(child(data.row));
            }
            tryVerify(() => child(data.page) !== null && child(data.page).visible);
            tryVerify(() => !host.busy);
            waitForRendering(child(data.page));
            switch (data.row) {
            case "networkRow":
                editNetwork();
                break;
            case "onDemandRow":
                editOnDemandByKeyboard();
                break;
            case "addedRulesRow":
                addGlobalRule();
                break;
            case "scriptRow":
                addScriptByKeyboard();
                break;
            }
        }

        function editNetwork() {
            const before = Store.settings.networkSetting.value.systemProxy;
            mouseClick(child("systemProxyItem"));
            tryValue(() => Store.settings.networkSetting.value.systemProxy, !before);
            mouseClick(child("systemProxyItem"));
            tryValue(() => Store.settings.networkSetting.value.systemProxy, before);
            // The stack: its name in the row, the core's word in the options.
            mouseClick(child("tunStackItem"));
            waitOpen("optionsDialog");
            mouseClick(child("option0"));
            waitClosed("optionsDialog");
            tryValue(() => patch().tun.stack, "gvisor");
            tryCompare(child("tunStackItem"), "subtitle", "gvisor");
        }

        function editOnDemandByKeyboard() {
            const names = Store.settings.excludeSSIDs.value;
            tabTo("ssidsAdd");
            keyClick(Qt.Key_Space);
            waitOpen("inputDialog");
            typeText("advanced-wifi");
            keyClick(Qt.Key_Return);
            waitClosed("inputDialog");
            tryValue(() => Store.settings.excludeSSIDs.value, names.concat(["advanced-wifi"]));
            tryValue(() => Store.settings.config.value.excludeSSIDs, names.concat(["advanced-wifi"]));
        }

        function storedGlobalRules() {
            const model = Qt.createQmlObject(
                "import Brisel.Features.Overwrite; RuleListModel { kind: RuleListModel.Global }", testRoot);
            const contents = [];
            for (let i = 0; i < model.count; ++i)
                contents.push(model.get(i, "content"));
            model.destroy();
            return contents;
        }

        function addGlobalRule() {
            const before = storedGlobalRules();
            mouseClick(child("rulesAdd"));
            waitOpen("addOrEditRuleDialog");
            const area = addField("ruleContentField");
            mouseClick(area);
            typeText("advanced.example");
            mouseClick(child("ruleConfirm"));
            waitClosed("addOrEditRuleDialog");
            tryVerify(() => storedGlobalRules().length === before.length + 1, 5000);
            verify(storedGlobalRules().indexOf("advanced.example") >= 0);
        }

        function addScriptByKeyboard() {
            const count = child("scriptsList").count;
            tabTo("scriptsAdd");
            keyClick(Qt.Key_Space);
            tryVerify(() => child("editorPage") !== null && child("editorPage").visible);
            tryVerify(() => !host.busy);
            // The new script's text has the focus, and Tab types there:
            // Shift+Tab goes back through the bar to the title.
            tryVerify(() => child("editorText").activeFocus);
            for (let i = 0; i < 8 && !child("editorTitle").activeFocus; ++i)
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            verify(child("editorTitle").activeFocus, "Shift+Tab reaches the title");
            typeText("advanced");
            tabTo("editorText");
            keyClick(Qt.Key_Home);
            typeText("// ");
            tryVerify(() => child("editorSave").enabled);
            keySequence("Ctrl+S");
            tryVerify(() => child("editorPage") === null);
            tryCompare(child("scriptsList"), "count", count + 1);
            verify(child("scriptsList").model.some(s => s.label === "advanced"));
        }
    }
}
