import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Store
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

    Component {
        id: proxiesPage

        ProxiesView {}
    }

    TestCase {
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
            const page = host.currentPage;
            if (page && page.viewModel) {
                page.viewModel.query = "";
                page.viewModel.setStyleField("type", "tab");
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
            const tab = bar.itemAt(index);
            bar.contentItem.positionViewAtIndex(index, ListView.Contain);
            waitForRendering(bar);
            mouseClick(tab);
            tryCompare(page.viewModel, "currentTab", index);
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
            // Only the current page and its neighbours exist.
            verify(vm.tabPages.rowCount() <= 3);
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
            // The list layout's rows narrow on the same text.
            verify(vm.listRows.count >= 1);
            // Escape leaves the search and clears it.
            keyClick(Qt.Key_Escape);
            tryCompare(vm, "query", "");
            tryCompare(vm.groups, "count", 5);
            verify(!field.visible);
        }

        function test_card_tap_and_locate() {
            const page = open();
            const vm = page.viewModel;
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
            mouseClick(findChild(page, "proxiesMore"));
            let entry = null;
            tryVerify(() => (entry = findChild(top, "menuEntry0")) !== null && entry.visible, 3000, "menu open");
            mouseClick(entry);
            let listCard = null;
            tryVerify(() => (listCard = findChild(top, "option_type_list")) !== null, 3000, "settings sheet");
            verify(!findChild(top, "section_iconStyle").visible);
            waitForRendering(listCard);
            mouseClick(listCard);
            tryCompare(vm, "isTabStyle", false);
            // The layout and the tab-only controls follow at once.
            tryVerify(() => findChild(page, "proxiesList") !== null);
            verify(!findChild(page, "proxiesLocate").visible);
            tryVerify(() => findChild(page, "proxiesDelayTest") === null);
            tryVerify(() => findChild(top, "section_iconStyle").visible);
            mouseClick(findChild(top, "sheetClose"));
            tryVerify(() => findChild(top, "proxiesSetting") === null);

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
            mouseClick(findChild(page, "proxiesMore"));
            let entry = null;
            tryVerify(() => (entry = findChild(top, "menuEntry1")) !== null && entry.visible, 3000, "second entry");
            mouseClick(entry);
            tryVerify(() => findChild(top, "providersView") !== null, 3000, "providers sheet");
            mouseClick(findChild(findChild(top, "providersView"), "sheetClose"));
            tryVerify(() => findChild(top, "providersView") === null, 3000, "providers sheet closed");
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
    }
}
