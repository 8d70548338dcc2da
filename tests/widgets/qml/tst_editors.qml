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
        id: listPage

        ListInputPage {
            title: "List"
            maxLength: 64
        }
    }

    Component {
        id: mapPage

        MapInputPage {
            title: "Map"
        }
    }

    TestCase {
        id: tc

        name: "Editors"
        when: windowShown

        property var result: "unset"
        property Item page: null

        function init() {
            while (host.dialogs.pending > 0)
                host.dialogs.finish(undefined);
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
            tc.result = "unset";
        }

        function openPage(component, items) {
            host.navigator.pushComponent(component, {items: items}).then(v => tc.result = v === undefined ? "none" : v);
            tryVerify(() => findChild(host, "entryEditor") !== null && host.navigator.depth === 2);
            tc.page = findChild(host, "entryEditor");
            waitForRendering(tc.page);
            return tc.page;
        }

        function visibleChild(name) {
            const item = findChild(tc.page, name);
            return item && item.visible ? item : null;
        }

        function row(i) {
            return findChild(tc.page, "editorRow" + i);
        }

        function dialogChild(name) {
            return findChild(Overlay.overlay, name);
        }

        function dialogReady(name) {
            tryVerify(() => dialogChild(name) !== null && dialogChild(name).visible && dialogChild(name).width > 0);
            waitForRendering(dialogChild(name));
            return dialogChild(name);
        }

        function typeValue(text) {
            const field = dialogChild("addValueField");
            const area = findChild(field, "dialogTextArea");
            area.forceActiveFocus();
            area.selectAll();
            for (const c of text)
                keyClick(c);
        }

        function test_emptyPageShowsOnlyAdd() {
            const page = openPage(listPage, []);
            verify(visibleChild("editorEmpty") !== null);
            verify(visibleChild("editorAdd") !== null);
            verify(visibleChild("editorReset") === null);
            verify(visibleChild("editorDelete") === null);
            host.navigator.back();
            tryCompare(tc, "result", []);
        }

        function test_addEditResetCycle() {
            const page = openPage(listPage, ["a", "b"]);
            verify(visibleChild("editorReset") === null);
            // Add "c".
            mouseClick(visibleChild("editorAdd"));
            dialogReady("addConfirm");
            typeValue("c");
            mouseClick(dialogChild("addConfirm"));
            tryCompare(page.model, "count", 3);
            tryVerify(() => visibleChild("editorReset") !== null);
            // A duplicate is refused with the dialog open.
            mouseClick(visibleChild("editorAdd"));
            dialogReady("addConfirm");
            typeValue("a");
            mouseClick(dialogChild("addConfirm"));
            tryCompare(findChild(dialogChild("addValueField"), "dialogFieldError"), "text", "Current Value already exists");
            host.dialogs.dismiss();
            tryVerify(() => !host.dialogs.active);
            // Editing "a" without a change keeps it in place.
            tryVerify(() => row(0) !== null);
            waitForRendering(row(0));
            mouseClick(row(0), 40, row(0).height / 2);
            dialogReady("addConfirm");
            mouseClick(dialogChild("addConfirm"));
            tryVerify(() => !host.dialogs.active);
            compare(page.model.texts(), ["a", "b", "c"]);
            // Reset asked and cancelled keeps the changes.
            mouseClick(visibleChild("editorReset"));
            tryVerify(() => dialogChild("messageCancel") !== null && dialogChild("messageCancel").visible);
            waitForRendering(dialogChild("messageCancel"));
            mouseClick(dialogChild("messageCancel"));
            tryVerify(() => !host.dialogs.active);
            compare(page.model.texts(), ["a", "b", "c"]);
            // Confirmed: back to the start.
            mouseClick(visibleChild("editorReset"));
            tryVerify(() => dialogChild("messageConfirm") !== null && dialogChild("messageConfirm").visible);
            waitForRendering(dialogChild("messageConfirm"));
            mouseClick(dialogChild("messageConfirm"));
            tryCompare(page.model, "count", 2);
            tryVerify(() => visibleChild("editorReset") === null);
            host.navigator.back();
            tryCompare(tc, "result", ["a", "b"]);
        }

        function test_selectDeleteAndBack() {
            const page = openPage(listPage, ["a", "b", "c", "d"]);
            tryVerify(() => row(1) !== null);
            waitForRendering(row(1));
            mouseClick(findChild(row(1), "rowCheckBox"));
            tryVerify(() => page.model.editing);
            // While editing, a row tap selects.
            mouseClick(row(3), 40, row(3).height / 2);
            compare(page.model.selectedCount, 2);
            verify(visibleChild("editorDelete") !== null);
            verify(visibleChild("editorSelectAll") !== null);
            // Select all, then again: nothing selected.
            mouseClick(visibleChild("editorSelectAll"));
            compare(page.model.selectedCount, 4);
            mouseClick(visibleChild("editorSelectAll"));
            compare(page.model.selectedCount, 0);
            // Back clears a selection first.
            mouseClick(findChild(row(1), "rowCheckBox"));
            mouseClick(findChild(row(3), "rowCheckBox"));
            compare(page.model.selectedCount, 2);
            host.navigator.back();
            tryCompare(page.model, "selectedCount", 0);
            compare(host.navigator.depth, 2);
            compare(tc.result, "unset");
            // Delete keeps the others in order.
            mouseClick(findChild(row(1), "rowCheckBox"));
            mouseClick(findChild(row(3), "rowCheckBox"));
            mouseClick(visibleChild("editorDelete"));
            compare(page.model.texts(), ["a", "c"]);
            host.navigator.back();
            tryCompare(tc, "result", ["a", "c"]);
        }

        function test_closingWithoutChangesReturnsTheEntries() {
            openPage(mapPage, [{key: "a.com", value: "1"}, {key: "b.com", value: "2"}]);
            host.navigator.back();
            tryCompare(tc, "result", [{key: "a.com", value: "1"}, {key: "b.com", value: "2"}]);
        }

        function test_mapEditBackToTheSamePairStillCounts() {
            const page = openPage(mapPage, [{key: "a.com", value: "1"}]);
            tryVerify(() => row(0) !== null);
            waitForRendering(row(0));
            mouseClick(row(0), 40, row(0).height / 2);
            dialogReady("addConfirm");
            mouseClick(dialogChild("addConfirm"));   // same key and value
            tryVerify(() => !host.dialogs.active);
            tryVerify(() => visibleChild("editorReset") !== null);
        }

        function test_keyboardCycle() {
            const page = openPage(listPage, ["a", "b", "c"]);
            const list = findChild(page, "editorList");
            list.forceActiveFocus();
            list.currentIndex = 0;
            keyClick(Qt.Key_Down, Qt.ControlModifier);
            compare(page.model.texts(), ["b", "a", "c"]);
            keyClick(Qt.Key_Space);
            compare(page.model.selectedCount, 1);
            keyClick(Qt.Key_Delete);
            compare(page.model.texts(), ["b", "c"]);
            list.forceActiveFocus();
            keyClick(Qt.Key_Return);   // edit the current row
            dialogReady("addConfirm");
            typeValue("z");
            keyClick(Qt.Key_Return);
            tryVerify(() => !host.dialogs.active);
            compare(page.model.texts().length, 2);
            verify(page.model.texts().indexOf("z") >= 0);
        }
    }
}
