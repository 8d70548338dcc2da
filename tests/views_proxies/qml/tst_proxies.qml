import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Store
import Brisel.Test
import Brisel.Widgets
import Brisel.Views.Proxies

// The proxies page over the seeded groups (tests/fixtures/ui/views_proxies),
// driven by real mouse and key events: tabs, search, card taps, locate, the
// settings sheet's style swap, folding in the list layout and the providers
// entry.
Item {
    id: top

    width: 600
    height: 480

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    ProxiesStyleModel {
        id: style
    }

    ProxiesProbe {
        id: probe
    }

    Component {
        id: proxiesPage

        ProxiesView {}
    }

    TestCase {
        id: tc

        name: "ProxiesView"
        when: windowShown

        readonly property string hongKong: "🌐 香港 Hong Kong"
        readonly property string proxyGroup: "🚀 节点选择 Proxy"

        function open() {
            host.navigator.pushComponent(proxiesPage, {});
            tryVerify(() => !host.busy && host.currentPage !== null && host.currentPage.objectName === "proxiesView");
            const page = host.currentPage;
            waitForRendering(page);
            return page;
        }

        function cleanup() {
            probe.setLoading(false);
            probe.setProvidersReported(true);
            style.setField("type", "tab");
            const page = host.currentPage;
            if (page && page.viewModel) {
                page.viewModel.query = "";
                style.setField("cardType", "expand");
            }
            while (host.navigator.depth > 1)
                host.navigator.pop();
            tryVerify(() => !host.busy);
        }

        function currentGrid(page) {
            const body = findChild(page, "proxiesBody");
            tryVerify(() => body.item && body.item.currentPage() !== null, 5000, "the current tab's page");
            return body.item.currentPage();
        }

        function showTab(page, index) {
            const bar = findChild(page, "proxiesTabBar");
            bar.positionViewAtIndex(index, ListView.Contain);
            waitForRendering(bar);
            const tab = bar.itemAtIndex(index);
            verify(tab !== null, "tab " + index + " in view");
            mouseClick(tab);
            tryCompare(page.viewModel, "currentTab", index);
        }

        // Pages live in the host; menus and sheets in the overlay.
        function find(name) {
            const inHost = findChild(host, name);
            return inHost !== null ? inHost : findChild(Overlay.overlay, name);
        }

        function shown(name) {
            const item = tc.find(name);
            return item !== null && item.visible ? item : null;
        }

        // Sheets slide in: they take clicks once opened.
        function sheetOpened() {
            for (const name of ["bottomSheet", "sideSheet"]) {
                const sheet = findChild(host, name);
                if (sheet !== null && sheet.opened)
                    return true;
            }
            return false;
        }

        // Chooses an entry of the page's menu once it has grown in; returns
        // when the menu has gone.
        function chooseMenuEntry(page, index) {
            const menu = findChild(findChild(page, "proxiesMenuBox"), "popupFrame");
            mouseClick(findChild(page, "proxiesMore"));
            tryVerify(() => menu.opened, 3000, "menu open");
            mouseClick(tc.find("menuEntry" + index));
            tryVerify(() => !menu.visible, 3000, "menu closed");
        }

        function groupNow(name) {
            const groups = Store.transient.groupsModel;
            for (let row = 0; row < groups.count; ++row) {
                if (groups.get(row, "name") === name)
                    return groups.get(row, "now");
            }
            return undefined;
        }

        function storedProfile() {
            return Store.setupState.currentProfile.value;
        }

        function test_tab_tap_shows_the_group_and_stores_it() {
            const page = open();
            const vm = page.viewModel;
            const bar = findChild(page, "proxiesTabBar");
            tryCompare(bar, "count", 5);
            showTab(page, 3);
            compare(vm.currentGroupName(), hongKong);
            tryVerify(() => storedProfile().currentGroupName === hongKong, 5000, "current group stored");
            const grid = currentGrid(page);
            compare(grid.groupName, hongKong);
            tryCompare(grid, "count", 14);
            // Only the current page and its neighbours exist once the pages
            // left behind have gone, after a frame.
            tryVerify(() => vm.tabPages.rowCount() === 3, 5000, "the pages left behind gone");
        }

        // A neighbour's page is made in the background, its cards a few per
        // frame; once shown it has the scroll position kept for its group,
        // and every cell it shows gets its card (over the card's surface
        // until then).
        function test_a_page_made_in_the_background_keeps_its_scroll() {
            const page = open();
            const vm = page.viewModel;
            showTab(page, 0);
            vm.saveTabScroll(hongKong, 120);
            // Hong Kong's page is made while the tab before it is shown.
            showTab(page, 2);
            showTab(page, 3);
            const grid = currentGrid(page);
            compare(grid.groupName, hongKong);
            tryCompare(grid, "count", 14);
            tryCompare(grid, "contentY", 120 - grid.topMargin);
            waitForRendering(grid);
            let cells = 0;
            for (let i = 0; i < grid.count; ++i) {
                const cell = grid.itemAtIndex(i);
                if (cell === null)
                    continue;
                ++cells;
                tryVerify(() => findChild(cell, "tabCard") !== null, 5000, "card " + i);
                tryVerify(() => !findChild(cell, "cardPlaceholder").visible, 5000, "surface " + i);
            }
            verify(cells > 0);
            tryVerify(() => vm.tabPages.rowCount() <= 3, 5000, "the pages left behind gone");
        }

        // A page brought up by a tap (or a keystroke) is drawn first with
        // its cells' surfaces: its cards start loading after that frame.
        function test_a_page_brought_up_draws_its_cells_before_their_cards() {
            const page = open();
            const vm = page.viewModel;
            showTab(page, 0);
            tryVerify(() => vm.tabPages.rowCount() === 2, 5000, "only the first page and its neighbour");
            // Tab 3 has no page yet: it is made now, with its cells only.
            vm.setCurrentTab(3);
            const grid = findChild(page, "proxiesBody").item.currentPage();
            verify(grid !== null);
            compare(grid.groupName, hongKong);
            const cell = grid.itemAtIndex(0);
            verify(cell !== null, "the first cell is made with the page");
            verify(findChild(cell, "cardPlaceholder").visible);
            compare(findChild(cell, "tabCard"), null);
            tryVerify(() => findChild(cell, "tabCard") !== null, 5000, "the card after the frame");
            tryVerify(() => !findChild(cell, "cardPlaceholder").visible, 5000, "the surface gone under the card");
        }

        function test_typing_narrows_and_clearing_restores() {
            const page = open();
            const vm = page.viewModel;
            mouseClick(findChild(page, "searchButton"));
            const field = findChild(page, "searchField");
            tryVerify(() => field.activeFocus);
            // Every keystroke reaches the query at once.
            keyClick("H");
            compare(vm.query, "H");
            for (const key of "K 1")
                keyClick(key);
            compare(vm.query, "HK 1");
            // Only the Hong Kong group keeps members: 10 to 14.
            tryCompare(vm.groups, "count", 1);
            const grid = currentGrid(page);
            compare(grid.groupName, hongKong);
            tryCompare(grid, "count", 5);
            // The list layout's rows are made only while it shows, and
            // narrow on the same text.
            compare(vm.listRows.count, 0);
            style.setField("type", "list");
            tryVerify(() => vm.listRows.count >= 1 && vm.listRows.headerRow(hongKong) === 0);
            style.setField("type", "tab");
            tryCompare(vm.listRows, "count", 0);
            field.forceActiveFocus();
            // Escape leaves the search and clears it.
            keyClick(Qt.Key_Escape);
            tryCompare(vm, "query", "");
            tryCompare(vm.groups, "count", 5);
            verify(!field.visible);
        }

        // A keystroke that keeps the shown group shown keeps its page: the
        // tabs before it go and come back, the same page stays current and
        // the strip marks its tab all along.
        function test_search_keeps_the_current_page() {
            const page = open();
            const vm = page.viewModel;
            showTab(page, 3);
            const grid = currentGrid(page);
            tryCompare(grid, "count", 14);
            const bar = findChild(page, "proxiesTabBar");
            const shownGroups = [];
            const record = () => shownGroups.push(vm.currentGroupName());
            vm.currentTabChanged.connect(record);
            vm.query = "HK 1";
            tryCompare(vm.groups, "count", 1);
            compare(vm.currentTab, 0);
            compare(bar.currentIndex, 0);
            compare(bar.currentItem.name, hongKong);
            compare(currentGrid(page), grid);
            tryCompare(grid, "count", 5);
            vm.query = "";
            tryCompare(vm.groups, "count", 5);
            compare(vm.currentTab, 3);
            compare(bar.currentIndex, 3);
            compare(bar.currentItem.name, hongKong);
            compare(currentGrid(page), grid);
            tryCompare(grid, "count", 14);
            vm.currentTabChanged.disconnect(record);
            // No other group was current on the way.
            compare(shownGroups.filter(name => name !== hongKong), []);
        }

        function test_card_tap_and_locate() {
            const page = open();
            showTab(page, 3);
            const grid = currentGrid(page);
            tryCompare(grid, "count", 14);
            // The page scrolls: choose the last member.
            grid.positionViewAtEnd();
            waitForRendering(grid);
            const last = grid.itemAtIndex(13);
            verify(last !== null);
            mouseClick(last);
            tryCompare(last, "selected", true);
            tryVerify(() => Store.proxiesState.selectedMap.value[hongKong] === "香港 HK 14 🇭🇰", 5000,
                      "choice stored on the profile");
            // After the debounce the seed's core switches the group, and the
            // groups read again from it report the new choice.
            tryVerify(() => groupNow(hongKong) === "香港 HK 14 🇭🇰", 5000, "core switched and groups read again");
            tryCompare(grid, "count", 14);
            // Back to the top, then locate brings the chosen card in.
            grid.positionViewAtBeginning();
            const top0 = grid.contentY;
            mouseClick(findChild(page, "proxiesLocate"));
            tryVerify(() => grid.contentY > top0 + 50, 3000, "scrolled to the selected card");
        }

        function test_settings_sheet_swaps_the_layout_and_folding() {
            const page = open();
            const vm = page.viewModel;
            verify(findChild(page, "proxiesLocate").visible);
            verify(findChild(page, "proxiesDelayTest") !== null);
            tc.chooseMenuEntry(page, 0);
            tryVerify(() => tc.sheetOpened() && tc.shown("proxiesSetting") !== null, 3000, "settings sheet");
            verify(!tc.find("section_iconStyle").visible);
            // The bottom sheet is as tall as its options, not only its bar.
            const listCard = tc.find("option_type_list");
            verify(listCard.mapToItem(null, 0, listCard.height).y <= top.height);
            mouseClick(listCard);
            tryCompare(vm, "isTabStyle", false);
            // The layout and the tab-only controls follow at once.
            tryVerify(() => findChild(page, "proxiesList") !== null);
            verify(!findChild(page, "proxiesLocate").visible);
            tryVerify(() => findChild(page, "proxiesDelayTest") === null);
            tryVerify(() => tc.find("section_iconStyle").visible);
            mouseClick(findChild(tc.find("proxiesSetting"), "sheetClose"));
            tryVerify(() => tc.find("proxiesSetting") === null, 3000, "settings sheet closed");

            // Folding the first group by tapping its header stores the set.
            const list = findChild(page, "proxiesList");
            list.positionViewAtBeginning();
            waitForRendering(list);
            const unfolded = () => Store.proxiesState.unfoldSet.value.indexOf(proxyGroup) >= 0;
            verify(unfolded());
            const header = list.itemAtIndex(0);
            verify(header.header);
            verify(findChild(header, "headerLocate").visible);
            mouseClick(findChild(header, "headerName"));
            tryVerify(() => !unfolded(), 3000, "folded and stored");
            // A folded header has no locate or test buttons.
            tryVerify(() => !findChild(list.itemAtIndex(0), "headerLocate").visible);
            verify(!findChild(list.itemAtIndex(0), "headerTest").visible);
            mouseClick(findChild(list.itemAtIndex(0), "headerName"));
            tryVerify(unfolded, 3000, "unfolded again");
        }

        function test_providers_entry_opens_the_sheet() {
            const page = open();
            verify(page.viewModel.hasProviders);
            tc.chooseMenuEntry(page, 1);
            // As wide as a phone, the providers open as a page of their own.
            tryVerify(() => !host.busy && host.currentPage.objectName === "providersView", 3000, "providers page");
            const back = findChild(host.currentPage, "sheetLeading");
            verify(back.visible);
            mouseClick(back);
            tryVerify(() => !host.busy && host.currentPage === page, 3000, "back on the proxies page");
            verify(tc.find("providersView") === null);
        }

        // The loading bar runs while a configuration is applied and goes
        // when that ends.
        function test_loading_bar_follows_the_loading_flag() {
            const page = open();
            const line = findChild(page, "loadingLine");
            verify(!line.visible);
            probe.setLoading(true);
            tryCompare(page.viewModel, "isLoading", true);
            tryVerify(() => line.visible && line.indeterminate, 3000, "loading bar shown");
            probe.setLoading(false);
            tryVerify(() => !line.visible, 5000, "loading bar gone");
            verify(!page.viewModel.isLoading);
        }

        // Without providers the menu holds only the settings; the providers
        // entry comes as soon as the core reports one, and opens the sheet.
        function test_providers_entry_follows_the_providers() {
            probe.setProvidersReported(false);
            const page = open();
            verify(!page.viewModel.hasProviders);
            const menu = findChild(findChild(page, "proxiesMenuBox"), "popupFrame");
            mouseClick(findChild(page, "proxiesMore"));
            tryVerify(() => menu.opened, 3000, "menu open");
            verify(tc.find("menuEntry0") !== null);
            compare(tc.find("menuEntry1"), null);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !menu.visible, 3000, "menu closed");
            compare(host.currentPage, page);

            probe.setProvidersReported(true);
            tryCompare(page.viewModel, "hasProviders", true);
            tc.chooseMenuEntry(page, 1);
            tryVerify(() => !host.busy && host.currentPage.objectName === "providersView", 3000, "providers page");
        }

        function test_delay_text_in_every_card_size_data() {
            return [{tag: "expand"}, {tag: "shrink"}, {tag: "min"}];
        }

        // Cards of the first group: 120 ms for the second member, a failed
        // test for the fourth; the text keeps its whole width in every size.
        function test_delay_text_in_every_card_size(data) {
            // Cards built in that size from the start.
            style.setField("cardType", data.tag);
            const page = open();
            showTab(page, 0);
            const grid = currentGrid(page);
            tryCompare(grid, "count", 5);
            for (const [index, text] of [[1, "120 ms"], [3, "Timeout"]]) {
                let label = null;
                tryVerify(() => grid.itemAtIndex(index) !== null
                          && (label = findChild(grid.itemAtIndex(index), "delayText")) !== null, 3000, text);
                compare(label.text, text);
                verify(label.implicitWidth > 0);
                tryVerify(() => label.width >= label.implicitWidth, 3000, text + " laid out at its width");
            }
        }

        function test_ctrl_f_opens_the_search() {
            const page = open();
            const field = findChild(page, "searchField");
            verify(!field.visible);
            page.forceActiveFocus();
            keyClick(Qt.Key_F, Qt.ControlModifier);
            tryVerify(() => field.visible && field.activeFocus, 3000, "search open");
            keyClick(Qt.Key_Escape);
            tryVerify(() => !field.visible);
        }

        // The tab layout by keyboard: arrows move the cursor over the
        // current tab's cards, Enter chooses the card under it, arrows at
        // the grid's edges move on to the page's controls around it, and
        // Ctrl+Tab and Ctrl+Shift+Tab switch tabs.
        function test_tab_layout_by_keyboard() {
            const page = open();
            const vm = page.viewModel;
            showTab(page, 3);
            let grid = currentGrid(page);
            tryCompare(grid, "count", 14);
            compare(vm.columns, 3);
            page.forceActiveFocus();
            tryVerify(() => grid.activeFocus, 3000, "the current tab's grid takes the keys");
            // The first arrow puts the cursor on the first card.
            const moves = [[Qt.Key_Right, 0], [Qt.Key_Right, 1], [Qt.Key_Down, 4], [Qt.Key_Left, 3], [Qt.Key_Up, 0],
                           [Qt.Key_Down, 3], [Qt.Key_Right, 4]];
            for (const [key, index] of moves) {
                keyClick(key);
                compare(grid.currentIndex, index);
                tryVerify(() => focused() !== null && focused().objectName === "tabCard"
                          && focused().name === grid.currentItem.name, 3000, "card " + index + " has the cursor");
            }
            const card = focused();
            verify(!card.selected);
            const name = card.name;
            keyClick(Qt.Key_Return);
            tryVerify(() => Store.proxiesState.selectedMap.value[hongKong] === name, 5000, "Enter chose the card");
            tryCompare(card, "selected", true);
            // Down walks to the last row, which scrolls into view.
            for (let i = 0; i < 3; ++i)
                keyClick(Qt.Key_Down);
            compare(grid.currentIndex, 13);
            tryVerify(() => {
                const shown = grid.currentItem.mapToItem(grid, 0, 0);
                return shown.y >= 0 && shown.y + grid.currentItem.height <= grid.height + 1;
            }, 3000, "the last card scrolled into view");
            // Past the grid's end the arrow moves on to the next control of
            // the page, the delay test button, and back up into the grid;
            // the cursor and the tab stay.
            keyClick(Qt.Key_Down);
            tryVerify(() => focused() !== null && focused().objectName === "proxiesDelayTest", 3000,
                      "Down past the last row reaches the delay test button");
            compare(grid.currentIndex, 13);
            compare(vm.currentTab, 3);
            keyClick(Qt.Key_Up);
            tryVerify(() => grid.activeFocus, 3000, "Up goes back into the grid");
            compare(vm.currentTab, 3);

            // Ctrl+Tab shows the next group, Ctrl+Shift+Tab the one before,
            // and the keys stay with the shown group's cards.
            keyClick(Qt.Key_Tab, Qt.ControlModifier);
            tryCompare(vm, "currentTab", 4);
            grid = currentGrid(page);
            tryVerify(() => grid.groupName !== hongKong && grid.activeFocus, 3000, "the next tab's grid has the keys");
            keyClick(Qt.Key_Right);
            compare(grid.currentIndex, 0);
            // Up from the first row leaves the grid for the tab bar's "more"
            // button above it, on the same tab; Down comes back.
            keyClick(Qt.Key_Up);
            tryVerify(() => focused() !== null && focused().objectName === "proxiesTabMore", 3000,
                      "Up from the first row reaches the tab bar");
            compare(vm.currentTab, 4);
            keyClick(Qt.Key_Down);
            tryVerify(() => grid.activeFocus, 3000, "Down goes back into the grid");
            compare(grid.currentIndex, 0);
            keyClick(Qt.Key_Backtab, Qt.ControlModifier | Qt.ShiftModifier);
            tryCompare(vm, "currentTab", 3);
            grid = currentGrid(page);
            tryVerify(() => grid.groupName === hongKong && grid.activeFocus, 3000, "back on Hong Kong");
            tryVerify(() => vm.currentGroupName() === hongKong && storedProfile().currentGroupName === hongKong, 5000,
                      "the tab shown by keyboard is stored");
        }

        function listPage() {
            style.setField("type", "list");
            const page = open();
            let list = null;
            tryVerify(() => (list = findChild(page, "proxiesList")) !== null && list.visible, 3000, "list layout");
            list.positionViewAtBeginning();
            waitForRendering(list);
            return page;
        }

        function focused() {
            return top.Window.window.activeFocusItem;
        }

        // The list layout by keyboard: arrows walk headers and cards, Enter
        // chooses a card or folds a header, Escape leaves the search and
        // then the page.
        function test_list_layout_by_keyboard() {
            const page = listPage();
            const vm = page.viewModel;
            const list = findChild(page, "proxiesList");
            const unfolded = () => Store.proxiesState.unfoldSet.value.indexOf(proxyGroup) >= 0;
            verify(unfolded());
            page.forceActiveFocus();
            tryVerify(() => list.activeFocus, 3000, "the list takes the keys");
            keyClick(Qt.Key_Down);
            compare(vm.cursorGroup, proxyGroup);
            compare(vm.cursorMember, -1);
            tryVerify(() => focused() !== null && focused().groupName === proxyGroup, 3000, "the header has the cursor");
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Right);
            keyClick(Qt.Key_Right);
            compare(vm.cursorMember, 2);
            let card = null;
            tryVerify(() => (card = focused()) !== null && card.objectName === "listCard", 3000, "a card has the cursor");
            verify(!card.selected);
            const name = card.name;
            keyClick(Qt.Key_Return);
            tryVerify(() => Store.proxiesState.selectedMap.value[proxyGroup] === name, 5000, "Enter chose the card");
            tryCompare(card, "selected", true);
            // Up to the header; Enter folds it and the cursor stays on it.
            keyClick(Qt.Key_Up);
            compare(vm.cursorMember, -1);
            keyClick(Qt.Key_Return);
            tryVerify(() => !unfolded(), 3000, "Enter folded the group");
            compare(vm.cursorGroup, proxyGroup);
            // Folded, the next key down is the next group's header.
            keyClick(Qt.Key_Down);
            verify(vm.cursorGroup !== proxyGroup);
            compare(vm.listRows.headerRow(vm.cursorGroup), 1);
            compare(vm.cursorMember, -1);
            keyClick(Qt.Key_Up);
            keyClick(Qt.Key_Return);
            tryVerify(unfolded, 3000, "unfolded again");

            // Walking down the whole list keeps the cursor's row in view.
            for (let i = 0; i < 40; ++i)
                keyClick(Qt.Key_Down);
            const end = [vm.cursorGroup, vm.cursorMember];
            keyClick(Qt.Key_Down);
            compare([vm.cursorGroup, vm.cursorMember], end);
            verify(vm.cursorGroup !== proxyGroup);
            tryVerify(() => focused() !== null && (focused().objectName === "listCard" || focused().groupName
                                                   === vm.cursorGroup), 3000, "the last row is built and has the cursor");
            const shown = focused().mapToItem(list, 0, 0);
            verify(shown.y >= 0 && shown.y + focused().height <= list.height + 1);

            // The search narrows the list on every keystroke.
            keyClick(Qt.Key_F, Qt.ControlModifier);
            const field = findChild(page, "searchField");
            tryVerify(() => field.visible && field.activeFocus, 3000, "search open");
            const before = vm.listRows.count;
            keyClick("H");
            compare(vm.query, "H");
            keyClick("K");
            compare(vm.query, "HK");
            tryCompare(vm.groups, "count", 1);
            verify(vm.listRows.count < before);
            tryCompare(list, "count", vm.listRows.count);
            // Escape leaves the search and clears it ...
            keyClick(Qt.Key_Escape);
            tryVerify(() => !field.visible, 3000, "search closed");
            tryCompare(vm, "query", "");
            tryCompare(vm.groups, "count", 5);
            compare(host.currentPage, page);
            // ... and the second one leaves the page.
            keyClick(Qt.Key_Escape);
            tryVerify(() => !host.busy && host.currentPage !== page, 3000, "page left");
            style.setField("type", "tab");
        }
    }
}
