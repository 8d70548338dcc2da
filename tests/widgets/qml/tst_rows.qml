import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets

Item {
    id: testRoot

    width: 800
    height: 600

    property var reports: []

    function report(v) {
        testRoot.reports = testRoot.reports.concat([v === undefined ? "none" : v]);
    }

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    Component {
        id: rowMaker

        ListItem {
            width: 400
            title: "Row"
            onUpdated: v => testRoot.report(v)
        }
    }

    Component {
        id: sectionMaker

        Item {
            property alias v3: v3
            property alias v2: v2
            property alias plain: plain
            property int count: 3

            width: 400
            height: 600

            SectionV3 {
                id: v3

                width: 400
                title: "V3"
            }

            SectionV2 {
                id: v2

                y: 300
                width: 400
                title: "V2"
            }

            Section {
                id: plain

                y: 500
                width: 400
                title: "Plain"
            }
        }
    }

    Component {
        id: decorated

        DecorationListItem {
            width: 300
            title: "Decorated"
        }
    }

    Component {
        id: selectable

        SelectedDecorationListItem {
            property int pressedCount: 0
            property int toggledCount: 0

            width: 300
            title: "Selectable"
            onPressedRow: pressedCount += 1
            onSelectedToggled: toggledCount += 1
        }
    }

    TestCase {
        id: tc

        name: "Rows"
        when: windowShown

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
            testRoot.width = 800;
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
            testRoot.reports = [];
        }

        function makeRow(props) {
            const row = createTemporaryObject(rowMaker, testRoot, props);
            row.y = 100;
            waitForRendering(row);
            return row;
        }

        function overlayChild(name) {
            return findChild(Overlay.overlay, name);
        }

        function waitForDialog(name) {
            tryVerify(() => overlayChild(name) !== null && overlayChild(name).visible && overlayChild(name).width > 0);
            const item = overlayChild(name);
            waitForRendering(item);
            return item;
        }

        function test_plainRow() {
            let taps = 0;
            const inert = makeRow({});
            verify(inert.inert);
            mouseClick(inert);
            compare(taps, 0);
            const live = makeRow({tapAction: () => taps += 1});
            verify(!live.inert);
            mouseClick(live);
            compare(taps, 1);
            live.forceActiveFocus();
            keyClick(Qt.Key_Return);
            compare(taps, 2);
        }

        function test_toggleRow_data() {
            return [{tag: "on", value: true, want: false}, {tag: "off", value: false, want: true}];
        }

        function test_toggleRow(data) {
            const row = makeRow({form: ListItemForm.Toggle, value: data.value});
            mouseClick(row, 40, row.height / 2);   // away from the switch
            compare(testRoot.reports, [data.want]);
            const sw = findChild(row, "listItemSwitch");
            mouseClick(sw);
            compare(testRoot.reports, [data.want, data.want]);
            verify(sw.checked === data.value);      // shows the owner's value
        }

        function test_optionsRow() {
            const row = makeRow({form: ListItemForm.Options, dialogTitle: "Mode", options: ["rule", "global", "direct"], value: "global"});
            // Dismissed: nothing.
            mouseClick(row);
            waitForDialog("optionsDialog");
            keyClick(Qt.Key_Escape);
            tryCompare(testRoot, "reports", ["none"]);
            tc.waitClosed();
            // The chosen option's indicator clears the choice: nothing.
            mouseClick(row);
            waitForDialog("option1");
            const chosen = overlayChild("option1");
            verify(chosen.radioChecked);
            verify(!overlayChild("option0").radioChecked);
            mouseClick(findChild(chosen, "listItemRadio"));
            tryCompare(testRoot, "reports", ["none", "none"]);
            tc.waitClosed();
            // A row closes with its option.
            mouseClick(row);
            waitForDialog("option2");
            mouseClick(overlayChild("option2"));
            tryCompare(testRoot, "reports", ["none", "none", "direct"]);
            // A value that is not an option: nothing chosen.
            tc.waitClosed();
            row.value = "other";
            mouseClick(row);
            waitForDialog("option0");
            for (let i = 0; i < 3; ++i)
                verify(!overlayChild("option" + i).radioChecked);
            keyClick(Qt.Key_Escape);
            tryCompare(testRoot, "reports", ["none", "none", "direct", "none"]);
        }

        function test_optionsDialogScrollsToTheChosenRow() {
            const options = [];
            for (let i = 0; i < 40; ++i)
                options.push("option " + i);
            const row = makeRow({form: ListItemForm.Options, dialogTitle: "Many", options: options, value: "option 30"});
            mouseClick(row);
            waitForDialog("optionsList");
            const list = overlayChild("optionsList");
            tryVerify(() => list.contentY > 0);
            const chosen = overlayChild("option30");
            verify(chosen !== null);
            const p = chosen.mapToItem(list, 0, 0);
            verify(p.y >= -1 && p.y < list.height, "the chosen row is in view");
            // The options sit 8 from the sides and 16 from the title and the
            // bottom; the title keeps the standard 24.
            const dialog = overlayChild("optionsDialog");
            const content = overlayChild("dialogContent");
            const title = overlayChild("dialogTitle");
            const c = content.mapToItem(dialog, 0, 0);
            compare(c.x, 8);
            compare(dialog.width - (c.x + content.width), 8);
            compare(title.mapToItem(dialog, 0, 0).x, 24);
            compare(c.y - (title.mapToItem(dialog, 0, 0).y + title.height), 16);
            compare(dialog.height - (c.y + content.height), 16);
            keyClick(Qt.Key_Escape);
            tryCompare(testRoot, "reports", ["none"]);
        }

        function test_inputRow() {
            const row = makeRow({form: ListItemForm.Input, dialogTitle: "Port", value: "7890", resetValue: "1234", maxLength: 6});
            // Cancel is not offered (the value differs from the reset value).
            mouseClick(row);
            waitForDialog("inputSubmit");
            verify(!overlayChild("inputCancel").visible);
            mouseClick(overlayChild("inputReset"));
            tryCompare(testRoot, "reports", ["1234"]);
            tc.waitClosed();
            // Submit with a length limit: what is typed beyond it is cut.
            mouseClick(row);
            waitForDialog("dialogTextArea");
            const area = overlayChild("dialogTextArea");
            area.forceActiveFocus();
            area.cursorPosition = area.length;
            keyClick(Qt.Key_1);
            keyClick(Qt.Key_2);
            keyClick(Qt.Key_3);
            compare(area.text, "789012");
            mouseClick(overlayChild("inputSubmit"));
            tryCompare(testRoot, "reports", ["1234", "789012"]);
            tc.waitClosed();
            // Dismissed: nothing.
            mouseClick(row);
            waitForDialog("inputSubmit");
            keyClick(Qt.Key_Escape);
            tryCompare(testRoot, "reports", ["1234", "789012", "none"]);
        }

        function test_inputRowOffersCancelWhenAtTheResetValue() {
            const row = makeRow({form: ListItemForm.Input, dialogTitle: "Port", value: "1234", resetValue: "1234"});
            mouseClick(row);
            waitForDialog("inputSubmit");
            verify(overlayChild("inputCancel").visible);
            verify(!overlayChild("inputReset").visible);
            // Typing does not change the buttons.
            const area = overlayChild("dialogTextArea");
            area.forceActiveFocus();
            keyClick(Qt.Key_5);
            verify(overlayChild("inputCancel").visible);
            mouseClick(overlayChild("inputCancel"));
            tryCompare(testRoot, "reports", ["none"]);
        }

        function test_inputValidatorKeepsTheDialogOpen() {
            const row = makeRow({form: ListItemForm.Input, dialogTitle: "Port", value: "abc",
                                 validator: text => /^\d+$/.test(text) ? "" : "digits only"});
            mouseClick(row);
            waitForDialog("inputSubmit");
            mouseClick(overlayChild("inputSubmit"));
            tryCompare(overlayChild("dialogFieldError"), "text", "digits only");
            verify(host.dialogs.active);
            compare(testRoot.reports, []);
            const area = overlayChild("dialogTextArea");
            area.forceActiveFocus();
            area.selectAll();
            keyClick(Qt.Key_4);
            keyClick(Qt.Key_2);
            compare(overlayChild("dialogFieldError").text, "");
            keyClick(Qt.Key_Return);   // Return submits
            tryCompare(testRoot, "reports", ["42"]);
        }

        function test_inputWithoutValidatorReturnsEmptyText() {
            const row = makeRow({form: ListItemForm.Input, dialogTitle: "Name", value: " x "});
            mouseClick(row);
            waitForDialog("dialogTextArea");
            const area = overlayChild("dialogTextArea");
            compare(area.inputMethodHints & Qt.ImhUrlCharactersOnly, Qt.ImhUrlCharactersOnly);
            area.forceActiveFocus();
            area.selectAll();
            keyClick(Qt.Key_Delete);
            mouseClick(overlayChild("inputSubmit"));
            tryCompare(testRoot, "reports", [""]);
        }

        function test_openRow_data() {
            return [
                {tag: "desktop full page", width: 800, forceFull: true, maxWidth: -1, depth: 2, sheets: 0},
                {tag: "desktop side sheet", width: 800, forceFull: false, maxWidth: -1, depth: 1, sheets: 1},
                {tag: "mobile", width: 500, forceFull: false, maxWidth: -1, depth: 2, sheets: 0},
                {tag: "mobile full", width: 500, forceFull: true, maxWidth: -1, depth: 2, sheets: 0}
            ];
        }

        function test_openRow(data) {
            testRoot.width = data.width;
            tryCompare(host.sheets, "viewWidth", data.width);
            const row = makeRow({form: ListItemForm.Open, page: "widgets/gallery_sheet", forceFull: data.forceFull});
            mouseClick(row);
            tryCompare(host.navigator, "depth", data.depth);
            tryCompare(host.sheets, "openCount", data.sheets);
            if (data.sheets > 0) {
                tryVerify(() => findChild(host, "sideSheet") !== null && findChild(host, "sideSheet").opened);
                const sheet = findChild(host, "sideSheet");
                verify(sheet.width <= 360);
                sheet.close();
                tryCompare(testRoot, "reports", ["none"]);
                tryCompare(host.sheets, "openCount", 0);
                tryVerify(() => !sheet.visible);
                return;
            }
            host.navigator.current.pop("picked");
            tryCompare(testRoot, "reports", ["picked"]);
            tryCompare(host.navigator, "depth", 1);
        }

        function test_radioRow() {
            let taps = 0;
            const toggles = [];
            const row = makeRow({form: ListItemForm.Radio, radioChecked: true, tapAction: () => taps += 1});
            row.radioToggled.connect(c => toggles.push(c));
            mouseClick(row, row.width - 20, row.height / 2);
            compare(taps, 1);
            mouseClick(findChild(row, "listItemRadio"));
            compare(toggles, [false]);   // the chosen indicator clears
            compare(taps, 1);
        }

        function test_sectionPositions() {
            const holder = createTemporaryObject(sectionMaker, testRoot);
            waitForRendering(holder);
            const none = ItemPosition.None;
            // Built with rows given afterwards, one to three.
            const cases = [[ItemPosition.StartAndEnd], [ItemPosition.Start, ItemPosition.End],
                           [ItemPosition.Start, none, ItemPosition.End]];
            for (const want of cases) {
                const section = createTemporaryQmlObject(
                    "import QtQuick; import Brisel.Widgets; SectionV3 { width: 300; title: 'T'; "
                    + want.map((_, i) => "DecorationListItem { objectName: 'r" + i + "'; title: 'r" + i + "' }").join(" ")
                    + " }", testRoot);
                waitForRendering(section);
                for (let i = 0; i < want.length; ++i)
                    compare(findChild(section, "r" + i).position, want[i], "row " + i + " of " + want.length);
                verify(findChild(section, "sectionHeader").visible);
            }
            // Without rows: no header; the V2 block is still there.
            verify(!findChild(holder.v3, "sectionHeader").visible);
            verify(!findChild(holder.v2, "sectionHeader").visible);
            verify(findChild(holder.v2, "sectionBlock") !== null);
            verify(!findChild(holder.plain, "sectionHeader").visible);
            compare(holder.plain.height, 0);
        }

        function test_sectionDividers() {
            const separated = createTemporaryQmlObject(
                "import QtQuick; import Brisel.Widgets; Section { width: 300; title: 'T'; "
                + "ListItem { title: 'a' } ListItem { title: 'b' } ListItem { title: 'c' } }", testRoot);
            const flat = createTemporaryQmlObject(
                "import QtQuick; import Brisel.Widgets; Section { width: 300; separated: false; "
                + "ListItem { title: 'a' } ListItem { title: 'b' } }", testRoot);
            waitForRendering(separated);
            const count = section => {
                let n = 0;
                const walk = item => {
                    if (item.objectName === "sectionDivider" && item.visible)
                        n += 1;
                    for (let i = 0; i < item.children.length; ++i)
                        walk(item.children[i]);
                };
                walk(section);
                return n;
            };
            compare(count(separated), 2);
            compare(count(flat), 0);
            verify(!findChild(flat, "sectionHeader").visible);   // no title
        }

        function test_decoratedRows() {
            const plain = createTemporaryObject(decorated, testRoot);
            waitForRendering(plain);
            compare(plain.position, ItemPosition.None);
            verify(plain.showsDivider);
            plain.invalid = true;
            verify(!plain.showsDivider);
            const proxy = createTemporaryQmlObject(
                "import QtQuick; import Brisel.Widgets; Item { ProxyDecoratorProvider.isProxy: true; width: 300; height: 60; "
                + "property int presses: 0; DecorationListItem { objectName: 'copy'; width: 300; title: 'copy'; onPressedRow: parent.presses += 1 } }", testRoot);
            waitForRendering(proxy);
            const copy = findChild(proxy, "copy");
            verify(copy.isProxy);
            verify(!copy.showsDivider);
            mouseClick(copy);
            compare(proxy.presses, 0);
        }

        function test_selectedRowTogglesWhileEditing() {
            const row = createTemporaryObject(selectable, testRoot);
            waitForRendering(row);
            mouseClick(row, 30, row.height / 2);
            compare(row.pressedCount, 1);
            compare(row.toggledCount, 0);
            row.isEditing = true;
            mouseClick(row, 30, row.height / 2);
            compare(row.pressedCount, 1);
            compare(row.toggledCount, 1);
            mouseClick(findChild(row, "rowCheckBox"));
            compare(row.toggledCount, 2);
        }
    }
}
