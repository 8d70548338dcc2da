import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Store
import Brisel.Theme
import Brisel.Widgets

// The profiles grid, the add and edit sheets and the scripts view driven by
// real mouse and key events over a seeded state (three address profiles,
// three scripts). Nothing here reaches the network: adding and updating
// against a server are tested in C++ against a loopback one.
Item {
    id: testRoot

    width: 900
    height: 760

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: Store.dialogs
    }

    TestCase {
        id: tc

        name: "ProfilesPages"
        when: windowShown

        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }

        function open(route, name) {
            host.navigator.replaceAll(route, {});
            tryVerify(() => tc.find(name) !== null && tc.find(name).visible);
            const page = tc.find(name);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
        }

        // Pages live in the host; sheets, menus and dialogs in the overlay.
        function find(name) {
            const inHost = findChild(host, name);
            return inHost !== null ? inHost : findChild(Overlay.overlay, name);
        }

        function shown(name) {
            const item = tc.find(name);
            return item !== null && item.visible ? item : null;
        }

        function clickWhenShown(name) {
            tryVerify(() => tc.shown(name) !== null, 3000, name);
            const item = tc.shown(name);
            waitForRendering(item);
            mouseClick(item);
            return item;
        }

        // The profiles' ids in the grid's order.
        function profileIds() {
            const ids = [];
            for (let i = 0; tc.find("profileCard_" + i) !== null; ++i)
                ids.push(tc.find("profileCard_" + i).profileId);
            return ids;
        }

        // A card's menu, once its opening animation has ended: entries are
        // hit where they are drawn only then.
        function openCardMenu(card) {
            mouseClick(findChild(card, "profileMore"));
            const frame = findChild(card, "popupFrame");
            tryVerify(() => frame.opened, 3000, "menu opened");
            return frame;
        }

        // The global state's questions and messages: their shown text, and
        // the button of that label pressed.
        function requestText() {
            const text = tc.shown("requestText");
            return text === null ? "" : text.getText(0, text.length);
        }

        function answer(label) {
            tryVerify(() => tc.shown("requestDialog") !== null, 3000, "a request shown");
            for (let i = 0; tc.find("requestButton" + i) !== null; ++i) {
                if (tc.find("requestButton" + i).text === label) {
                    tc.clickWhenShown("requestButton" + i);
                    tryVerify(() => tc.shown("requestDialog") === null, 3000, "the request answered");
                    return;
                }
            }
            fail("no button " + label);
        }

        function findIconButton(item, icon) {
            if (item.iconName === icon && item.visible)
                return item;
            // A list property is not iterable here: index it.
            for (let i = 0; i < item.children.length; ++i) {
                const found = tc.findIconButton(item.children[i], icon);
                if (found)
                    return found;
            }
            return null;
        }

        function currentId() {
            return String(Store.settings.currentProfileId.value);
        }

        function cleanup() {
            ViewEnvironment.windowShown = undefined;
            testRoot.width = 900;
        }

        function init() {
            // Dialogs and sheets of an earlier test go with it: a sheet left
            // open is modal and would take the next test's clicks.
            while (host.dialogs.pending > 0)
                host.dialogs.finish(undefined);
            for (const sheet of ["addProfileView", "editProfileView", "profilesSortSheet"]) {
                if (tc.shown(sheet) !== null) {
                    tc.shown(sheet).forceActiveFocus();
                    keyClick(Qt.Key_Escape);
                    tryVerify(() => tc.shown(sheet) === null, 3000, sheet + " closed");
                }
            }
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => !host.busy);
        }

        // The grid: pressing a card makes it current; the card menu.
        function test_cardsChooseAndOfferTheirMenu() {
            tc.open("views/profiles", "profilesView");
            tryVerify(() => tc.find("profileCard_2") !== null);
            const first = tc.find("profileCard_0");
            const second = tc.find("profileCard_1");
            verify(first.isSelected);
            verify(!second.isSelected);
            mouseClick(second, 40, 20);
            tryVerify(() => second.isSelected && !first.isSelected);
            const secondId = tc.currentId();
            mouseClick(first, 40, 20);
            tryVerify(() => first.isSelected);
            verify(tc.currentId() !== secondId);

            // The card's more button opens its menu: an address profile has
            // Sync; Escape closes it.
            tc.openCardMenu(first);
            const labels = [];
            for (let i = 0; i < 5; ++i)
                labels.push(findChild(tc.find("menuEntry" + i), "menuEntryLabel").text);
            compare(labels, ["Edit", "Preview", "Sync", "More", "Delete"]);
            keyClick(Qt.Key_Escape);
            tryVerify(() => tc.shown("menuEntry0") === null);
            compare(host.navigator.depth, 1);
            verify(tc.shown("profilesUpdateAll").enabled);
        }

        // The sort sheet: a long-press drag moves a row in the working copy
        // only; closing without the check keeps the stored order, the check
        // stores it.
        function test_sortSheetSavesOnlyByItsCheck() {
            tc.open("views/profiles", "profilesView");
            const before = tc.profileIds();
            compare(before.length, 3);
            function dragLastToTop() {
                tc.clickWhenShown("profilesSort");
                tryVerify(() => tc.shown("profilesSortList") !== null);
                const list = tc.shown("profilesSortList");
                tryVerify(() => findChild(list, "reorderSlot2") !== null);
                const last = findChild(list, "reorderSlot2");
                waitForRendering(list);
                const p = last.mapToItem(list, 40, last.height / 2);
                mousePress(list, p.x, p.y);
                tryVerify(() => list.dragActive, 3000);
                for (let y = p.y; y > 2; y -= 8)
                    mouseMove(list, p.x, y);
                mouseMove(list, p.x, 2);
                mouseRelease(list, p.x, 2);
                tryVerify(() => !list.dragActive);
                return tc.find("profilesSortSheet");
            }
            dragLastToTop();
            keyClick(Qt.Key_Escape);
            tryVerify(() => tc.shown("profilesSortSheet") === null);
            compare(tc.profileIds(), before);
            const sheet = dragLastToTop();
            const check = tc.findIconButton(sheet, "check");
            verify(check !== null);
            mouseClick(check);
            tryVerify(() => tc.shown("profilesSortSheet") === null);
            const moved = [before[2], before[0], before[1]].join(",");
            tryVerify(() => tc.profileIds().join(",") === moved, 3000, tc.profileIds().join(","));
        }

        // The add sheet's address row: the dialog's checks and its length.
        function test_addByAddressChecksTheField() {
            tc.open("views/profiles", "profilesView");
            tc.clickWhenShown("profilesAdd");
            tryVerify(() => tc.shown("addProfileView") !== null);
            tc.clickWhenShown("addProfile_url");
            tryVerify(() => tc.shown("inputDialog") !== null);
            const area = tc.shown("dialogTextArea");
            tryVerify(() => area.activeFocus);
            // Empty: refused, the dialog stays.
            tc.clickWhenShown("inputSubmit");
            tryCompare(tc.shown("dialogFieldError"), "text", "cannot be empty");
            verify(tc.shown("inputDialog") !== null);
            // Not an address.
            area.forceActiveFocus();
            tc.typeText("sub.example");
            tc.clickWhenShown("inputSubmit");
            tryCompare(tc.shown("dialogFieldError"), "text", "must be a url");
            // At most 2048 characters: the next one is refused.
            area.text = "https://a.example/" + "x".repeat(2048 - 18);
            area.cursorPosition = area.length;
            compare(area.length, 2048);
            keyClick(Qt.Key_Y);
            compare(area.length, 2048);
            // Cancel adds nothing.
            const count = tc.profileIds().length;
            tc.clickWhenShown("inputCancel");
            tryVerify(() => tc.shown("inputDialog") === null);
            compare(tc.profileIds().length, count);
        }

        // The edit sheet from the card menu: the name's check, digits only in
        // the interval, the switch hiding it, Save storing and closing.
        function test_editFromTheCardMenu() {
            tc.open("views/profiles", "profilesView");
            tryVerify(() => tc.find("profileCard_2") !== null);
            // The third seeded profile updates itself every day.
            const card = tc.find("profileCard_2");
            tc.openCardMenu(card);
            tc.clickWhenShown("menuEntry0");
            tryVerify(() => tc.shown("editProfileView") !== null);
            tryVerify(() => !host.busy);
            const name = tc.shown("editName");
            waitForRendering(name);
            mouseClick(name);
            keySequence("Ctrl+A");
            keyClick(Qt.Key_Backspace);
            compare(name.text, "");
            tc.clickWhenShown("editSave");
            tryCompare(tc.shown("editNameError"), "text", "Please input the profile name");
            verify(tc.shown("editProfileView") !== null);
            mouseClick(name);
            tc.typeText("Home");
            compare(name.text, "Home");
            // Digits only in the interval.
            const interval = tc.shown("editInterval");
            verify(interval !== null);
            mouseClick(interval);
            keySequence("Ctrl+A");
            keyClick(Qt.Key_Backspace);
            tc.typeText("9a0");
            compare(interval.text, "90");
            // The switch hides the interval and keeps its text.
            mouseClick(tc.shown("editAutoUpdate"));
            tryVerify(() => tc.shown("editInterval") === null);
            mouseClick(tc.find("editAutoUpdate"));
            tryVerify(() => tc.shown("editInterval") !== null);
            compare(tc.shown("editInterval").text, "90");
            tc.clickWhenShown("editSave");
            tryVerify(() => tc.shown("editProfileView") === null);
            tryVerify(() => tc.find("profileCard_2") !== null);
            tryCompare(findChild(tc.find("profileCard_2"), "profileTitle"), "text", "Home");
        }

        // The last-update texts follow a tick that runs only while the grid
        // is shown: a page over it or a hidden window stops it, and showing
        // the grid again ticks at once.
        function test_lastUpdateTicksOnlyWhileShown() {
            tc.open("views/profiles", "profilesView");
            const ticker = tc.find("profilesTicker");
            tryVerify(() => ticker.running && ticker.tick >= 1, 3000, "ticking after the first frame");
            const first = ticker.tick;

            host.navigator.push("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 2 && !host.busy);
            tryCompare(ticker, "running", false);
            compare(ticker.tick, first);
            host.navigator.back();
            tryVerify(() => host.navigator.depth === 1 && !host.busy);
            tryCompare(ticker, "running", true);
            compare(ticker.tick, first + 1);

            ViewEnvironment.windowShown = false;
            tryCompare(ticker, "running", false);
            compare(ticker.tick, first + 1);
            ViewEnvironment.windowShown = undefined;
            tryCompare(ticker, "running", true);
            compare(ticker.tick, first + 2);
            verify(tc.find("profileLastUpdate") !== null);
        }

        // The profile's file in the code editor, by keyboard: Escape first
        // closes the find, then asks the editor's caller, and the page stays
        // until the question is answered. In the narrow layout, where the
        // edit form is a page of its own.
        function test_escapeWithPendingEditsAsksTheCaller() {
            testRoot.width = 400;
            tc.open("views/profiles", "profilesView");
            tryVerify(() => tc.find("profileCard_0") !== null);
            tc.openCardMenu(tc.find("profileCard_0"));
            tc.clickWhenShown("menuEntry0");
            tryVerify(() => tc.shown("editProfileView") !== null && host.navigator.depth === 2);
            tryVerify(() => !host.busy);
            const fileEdit = tc.shown("editFileEdit");
            fileEdit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => tc.shown("editorPage") !== null && host.navigator.depth === 3);
            tryVerify(() => !host.busy);
            const edit = tc.shown("editorText");
            const opening = edit.text;
            edit.forceActiveFocus();
            edit.cursorPosition = edit.length;
            keyClick(Qt.Key_X);
            compare(edit.text, opening + "x");

            keySequence("Ctrl+F");
            const panel = tc.find("findPanel");
            tryCompare(panel, "visible", true);
            tryVerify(() => tc.find("findField").activeFocus);
            keyClick(Qt.Key_Escape);
            tryCompare(panel, "visible", false);
            compare(host.navigator.depth, 3);
            compare(tc.shown("requestDialog"), null);

            // Pending edits: the caller's question, and the page waits for it.
            keyClick(Qt.Key_Escape);
            tryVerify(() => tc.requestText() === "Do you want to cache the changes?", 3000, tc.requestText());
            compare(host.navigator.depth, 3);
            verify(tc.shown("editorPage") !== null);
            // Cancel keeps nothing and leaves.
            tc.answer("Cancel");
            tryCompare(host.navigator, "depth", 2);
            tryVerify(() => !host.busy);
            // Opened again: the file as it was; unchanged, Escape asks nothing.
            tc.shown("editFileEdit").forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => tc.shown("editorPage") !== null && host.navigator.depth === 3);
            tryVerify(() => !host.busy);
            compare(tc.shown("editorText").text, opening);
            tc.shown("editorText").forceActiveFocus();
            keyClick(Qt.Key_Escape);
            tryCompare(host.navigator, "depth", 2);
            compare(tc.shown("requestDialog"), null);
            tryVerify(() => !host.busy);
            host.navigator.back();
            tryCompare(host.navigator, "depth", 1);
            tryVerify(() => tc.shown("editProfileView") === null && !host.busy);
        }

        // Whether the window's focus is in `item` (or is it).
        function focusIn(item) {
            for (let f = testRoot.Window.activeFocusItem; f !== null; f = f.parent) {
                if (f === item)
                    return true;
            }
            return false;
        }

        // The wide layout: the edit form is a side sheet, and its file
        // editor, a page, goes above it. The sheet is put away while the
        // editor is open (the editor takes the focus and the clicks where
        // the sheet was) and comes back with its edits when it closes.
        function test_theFileEditorOpensAboveTheEditSheet() {
            compare(testRoot.width, 900);
            tc.open("views/profiles", "profilesView");
            tryVerify(() => tc.find("profileCard_0") !== null);
            tc.openCardMenu(tc.find("profileCard_0"));
            tc.clickWhenShown("menuEntry0");
            tryVerify(() => tc.shown("editProfileView") !== null);
            const sheet = findChild(host, "sideSheet");
            verify(sheet !== null);
            tryVerify(() => sheet.opened);
            compare(host.navigator.depth, 1);
            const name = tc.shown("editName");
            waitForRendering(name);
            mouseClick(name);
            const before = name.text;
            keySequence("End");
            tc.typeText("z");
            compare(name.text, before + "z");

            tc.clickWhenShown("editFileEdit");
            tryVerify(() => tc.shown("editorPage") !== null && host.navigator.depth === 2);
            tryVerify(() => !host.busy);
            tryVerify(() => !sheet.visible);
            compare(tc.shown("editProfileView"), null);
            compare(host.sheets.openCount, 1);
            const page = tc.shown("editorPage");
            verify(host.currentPage === page);
            tryVerify(() => tc.focusIn(page));
            // A click where the sheet was reaches the page.
            mouseClick(testRoot, testRoot.width - 60, testRoot.height / 2);
            compare(host.navigator.depth, 2);
            verify(!sheet.visible);
            verify(tc.focusIn(page));

            // Unchanged: Escape leaves without a question, and the sheet is
            // back with the name as typed and the focus.
            keyClick(Qt.Key_Escape);
            tryCompare(host.navigator, "depth", 1);
            tryVerify(() => sheet.opened && tc.shown("editProfileView") !== null);
            compare(tc.shown("editName"), name);
            compare(name.text, before + "z");
            tryVerify(() => tc.focusIn(tc.shown("editProfileView")));
            // Leaving without saving keeps the stored name.
            keyClick(Qt.Key_Escape);
            tryVerify(() => tc.shown("editProfileView") === null);
            tryCompare(host.sheets, "openCount", 0);
            tryCompare(findChild(tc.find("profileCard_0"), "profileTitle"), "text", before);
        }

        // The scripts view: select and clear by back, add from the template
        // through the editor by keyboard, a duplicate name refused, delete
        // after confirmation.
        function test_scriptsByMouseAndKeyboard() {
            tc.open("views/scripts", "scriptsView");
            tryVerify(() => tc.find("scriptCard_2") !== null);
            const count = tc.find("scriptsList").count;
            compare(count, 3);
            verify(tc.shown("scriptsAdd") !== null);
            verify(tc.shown("scriptsDelete") === null);

            // Select, then back clears the selection and keeps the view. The
            // selection's back layer is taken once the selection has been
            // shown (a key from the system arrives after that; one sent here
            // would not).
            mouseClick(tc.find("scriptCard_0"), 40, 20);
            tryVerify(() => tc.shown("scriptsEdit") !== null && tc.shown("scriptsDelete") !== null);
            tryVerify(() => tc.find("scriptsSelectionLayer").registered);
            keyClick(Qt.Key_Escape);
            tryVerify(() => tc.shown("scriptsAdd") !== null);
            compare(host.navigator.depth, 1);

            // Add: the editor opens with the template; a title and a line by
            // keyboard, Ctrl+S stores it.
            tc.clickWhenShown("scriptsAdd");
            tryVerify(() => tc.shown("editorPage") !== null && host.navigator.depth === 2);
            tryVerify(() => !host.busy);
            const edit = tc.shown("editorText");
            compare(edit.text, "const main = (config) => {\n  return config;\n}");
            const title = tc.shown("editorTitle");
            verify(title.enabled);
            mouseClick(title);
            tc.typeText("typed");
            mouseClick(edit, 4, 4);
            keyClick(Qt.Key_Home);
            tc.typeText("// ");
            tryVerify(() => tc.shown("editorSave").enabled);
            keySequence("Ctrl+S");
            tryCompare(host.navigator, "depth", 1);
            tryCompare(tc.find("scriptsList"), "count", 4);
            // The page below takes input once the editor has slid away.
            tryVerify(() => !host.busy);

            // The same name again: refused with the message, the editor stays.
            tc.clickWhenShown("scriptsAdd");
            tryVerify(() => tc.shown("editorPage") !== null && host.navigator.depth === 2);
            tryVerify(() => !host.busy);
            mouseClick(tc.shown("editorTitle"));
            tc.typeText("typed");
            tc.clickWhenShown("editorSave");
            tryVerify(() => tc.requestText() === "Current Name already exists", 3000, tc.requestText());
            tc.answer("Confirm");
            compare(host.navigator.depth, 2);
            compare(tc.find("scriptsList").count, 4);
            // Escape with the text unchanged leaves without a question.
            tc.shown("editorText").forceActiveFocus();
            keyClick(Qt.Key_Escape);
            tryCompare(host.navigator, "depth", 1);
            tryVerify(() => !host.busy);

            // Delete the new one after confirmation.
            mouseClick(tc.find("scriptCard_3"), 40, 20);
            tc.clickWhenShown("scriptsDelete");
            tryVerify(() => tc.requestText() === "Are you sure you want to delete the current Script?", 3000, tc.requestText());
            tc.answer("Confirm");
            tryCompare(tc.find("scriptsList"), "count", 3);
            tryVerify(() => tc.shown("scriptsAdd") !== null);
        }
    }
}
