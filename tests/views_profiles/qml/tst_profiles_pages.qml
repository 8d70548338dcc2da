import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Store
import Brisel.Widgets

// The profiles grid and the add sheet driven by real mouse and key events
// over a seeded state (three address profiles, three scripts). Nothing here reaches the network: adding and updating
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

        function findIconButton(item, icon) {
            if (item.iconName === icon && item.visible)
                return item;
            for (const child of item.children) {
                const found = tc.findIconButton(child, icon);
                if (found)
                    return found;
            }
            return null;
        }

        function currentId() {
            return String(Store.settings.currentProfileId.value);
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
            mouseClick(findChild(first, "profileMore"));
            tryVerify(() => tc.shown("menuEntry2") !== null);
            const labels = [];
            for (let i = 0; i < 5; ++i)
                labels.push(findChild(tc.find("menuEntry" + i), "menuEntryLabel").text);
            compare(labels, ["Edit", "Preview", "Sync", "More", "Delete"]);
            keyClick(Qt.Key_Escape);
            tryVerify(() => tc.shown("menuEntry0") === null);
            compare(host.navigator.depth, 1);
            verify(tc.shown("profilesUpdateAll").enabled);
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
    }
}
