import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Features.Overwrite
import Brisel.Store
import Brisel.Widgets

// The custom proxy groups of the seeded profile, edited by keyboard alone:
// open a group, remove a member and add another through the pickers, rename
// it and save with Return; the icon page gives back its field or a record.
Item {
    id: testRoot

    width: 1000
    height: 700

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: Store.dialogs
    }

    TestCase {
        id: tc

        name: "GroupEditors"
        when: windowShown

        function overlay(name) {
            let found = null;
            tryVerify(() => (found = findChild(Overlay.overlay, name)) !== null && found.visible, 5000);
            return found;
        }

        function settled(stack) {
            tryVerify(() => !stack.busy, 5000);
        }

        function cleanup() {
            while (host.dialogs.pending > 0)
                host.dialogs.finish(undefined);
            const sheet = findChild(Overlay.overlay, "nestedEditorSheet");
            if (sheet)
                sheet.destroy();
        }

        // Opens the first group's editor and its icon page; gives the page.
        function openIconPage() {
            host.navigator.replaceAll("overwrite/custom_groups", {});
            let list = null;
            tryVerify(() => (list = findChild(host, "groupList")) !== null && list.count === 4, 5000);
            list.forceActiveFocus();
            list.currentIndex = 0;
            keyClick(Qt.Key_Return);
            const form = overlay("addOrEditProxyGroupView");
            const stack = findChild(Overlay.overlay, "nestedSheetStack");
            settled(stack);
            findChild(form, "groupIconRow").forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryCompare(stack, "depth", 2);
            settled(stack);
            return {form: form, stack: stack, page: stack.currentItem};
        }

        function backToForm(opened) {
            mouseClick(findChild(opened.page, "sheetBack"));
            tryCompare(opened.stack, "depth", 1);
            settled(opened.stack);
        }

        function test_iconPageGivesTheFieldOrARecord() {
            // The header's back gives the field's text...
            let opened = openIconPage();
            const field = findChild(opened.page, "iconUrlInput");
            field.forceActiveFocus();
            field.selectAll();
            keyClick(Qt.Key_Delete);
            keyClick(Qt.Key_X);
            keyClick(Qt.Key_Y);
            backToForm(opened);
            compare(opened.form.session.icon, "xy");

            // ...also an empty one.
            const form = opened.form;
            const stack = opened.stack;
            findChild(form, "groupIconRow").forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryCompare(stack, "depth", 2);
            settled(stack);
            opened = {form: form, stack: stack, page: stack.currentItem};
            const emptied = findChild(opened.page, "iconUrlInput");
            compare(emptied.text, "xy");
            emptied.forceActiveFocus();
            emptied.selectAll();
            keyClick(Qt.Key_Delete);
            backToForm(opened);
            compare(form.session.icon, "");

            // A record gives its address: the stored records, newest first.
            findChild(form, "groupIconRow").forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryCompare(stack, "depth", 2);
            settled(stack);
            const records = findChild(stack.currentItem, "iconRecordList");
            tryVerify(() => records.count === 3, 5000);
            const url = records.model.get(1, "url");
            verify(url.startsWith("https://"));
            records.forceActiveFocus();
            records.currentIndex = 1;
            keyClick(Qt.Key_Return);
            tryCompare(stack, "depth", 1);
            compare(form.session.icon, url);
        }

        function test_groupCycleByKeyboard() {
            host.navigator.replaceAll("overwrite/custom_groups", {});
            let list = null;
            tryVerify(() => (list = findChild(host, "groupList")) !== null && list.count === 4, 5000);
            const groups = list.model;
            verify(groups.get(2, "invalid"));
            compare(groups.get(0, "position"), 0);
            list.forceActiveFocus();
            list.currentIndex = 0;
            keyClick(Qt.Key_Return);
            const form = overlay("addOrEditProxyGroupView");
            const stack = findChild(Overlay.overlay, "nestedSheetStack");
            settled(stack);
            compare(form.session.proxiesCount, 4);

            // The members page: Delete marks the current member; it leaves.
            findChild(form, "groupProxiesRow").forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryCompare(stack, "depth", 2);
            settled(stack);
            const members = findChild(stack.currentItem, "membersList");
            members.forceActiveFocus();
            members.currentIndex = 3;
            keyClick(Qt.Key_Delete);
            tryCompare(form.session, "proxiesCount", 3, 5000);

            // The add page: Return adds the current entry, Escape goes back.
            findChild(stack.currentItem, "membersAdd").forceActiveFocus();
            keyClick(Qt.Key_Space);
            tryCompare(stack, "depth", 3);
            settled(stack);
            const adds = findChild(stack.currentItem, "addList");
            tryVerify(() => adds.count > 0);
            adds.forceActiveFocus();
            adds.currentIndex = 0;
            const added = adds.model.get(0, "name");
            keyClick(Qt.Key_Return);
            tryCompare(form.session, "proxiesCount", 4, 5000);
            keyClick(Qt.Key_Escape);
            tryCompare(stack, "depth", 2);
            settled(stack);
            keyClick(Qt.Key_Escape);
            tryCompare(stack, "depth", 1);
            settled(stack);

            // A new name, saved by Return in the name field.
            const name = findChild(form, "groupNameRowInput") || findChild(form, "groupNameInput");
            name.forceActiveFocus();
            name.selectAll();
            keyClick(Qt.Key_Delete);
            keyClick(Qt.Key_K);
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(Overlay.overlay, "nestedSheetPanel") === null, 5000);
            tryVerify(() => groups.get(0, "name") === "k", 5000);
            compare(groups.count, 4);
            verify(added.length > 0);
        }
    }
}
