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
        property int opened: 0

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
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
            tryVerify(() => !host.busy);
            tc.result = "unset";
        }

        function openPage(component, items) {
            const id = ++tc.opened;
            const name = "editorPage" + id;
            // A page of an earlier test may still finish after this one opens.
            host.navigator.pushComponent(component, {items: items, objectName: name}).then(v => {
                if (id === tc.opened)
                    tc.result = v === undefined ? "none" : v;
            });
            tryVerify(() => findChild(host, name) !== null && host.navigator.depth === 2);
            tc.page = findChild(host, name);
            tryVerify(() => !host.busy);
            waitForRendering(tc.page);
            return tc.page;
        }

        function visibleChild(name) {
            const item = findChild(tc.page, name);
            return item && item.visible ? item : null;
        }

        // An action of the app bar once it is laid out.
        function action(name) {
            tryVerify(() => visibleChild(name) !== null && visibleChild(name).width > 0, 5000, name);
            waitForRendering(visibleChild(name));
            return visibleChild(name);
        }

        function row(i) {
            return findChild(tc.page, "editorRow" + i);
        }

        function dialogChild(name) {
            return findChild(Overlay.overlay, name);
        }

        function dialogReady(name, step) {
            tryVerify(() => dialogChild(name) !== null && dialogChild(name).visible && dialogChild(name).width > 0, 5000, step);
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
            mouseClick(action("editorAdd"));
            dialogReady("addConfirm", "add c");
            typeValue("c");
            mouseClick(dialogChild("addConfirm"));
            tryCompare(page.model, "count", 3);
            tryVerify(() => visibleChild("editorReset") !== null);
            // A duplicate is refused with the dialog open.
            tc.waitClosed();
            mouseClick(action("editorAdd"));
            dialogReady("addConfirm", "add a");
            typeValue("a");
            mouseClick(dialogChild("addConfirm"));
            tryCompare(findChild(dialogChild("addValueField"), "dialogFieldError"), "text", "Current Value already exists");
            host.dialogs.dismiss();
            tc.waitClosed();
            // Editing "a" without a change keeps it in place.
            tryVerify(() => row(0) !== null);
            waitForRendering(row(0));
            mouseClick(row(0), 40, row(0).height / 2);
            dialogReady("addConfirm", "edit a");
            mouseClick(dialogChild("addConfirm"));
            tc.waitClosed();
            compare(page.model.texts(), ["a", "b", "c"]);
            // Reset asked and cancelled keeps the changes.
            mouseClick(action("editorReset"));
            tryVerify(() => dialogChild("messageCancel") !== null && dialogChild("messageCancel").visible);
            waitForRendering(dialogChild("messageCancel"));
            mouseClick(dialogChild("messageCancel"));
            tc.waitClosed();
            compare(page.model.texts(), ["a", "b", "c"]);
            // Confirmed: back to the start.
            mouseClick(action("editorReset"));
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
            mouseClick(action("editorSelectAll"));
            compare(page.model.selectedCount, 4);
            mouseClick(action("editorSelectAll"));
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
            mouseClick(action("editorDelete"));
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
            tc.waitClosed();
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
            tc.waitClosed();
            compare(page.model.texts().length, 2);
            verify(page.model.texts().indexOf("z") >= 0);
        }
    }
}
