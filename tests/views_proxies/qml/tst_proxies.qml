import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Store
import Brisel.Widgets
import Brisel.Views.Proxies

// The proxies page over the seeded groups (tests/fixtures/ui/views_proxies),
// driven by real mouse and key events: tabs and their live pages, search on
// every keystroke, Ctrl+F and Escape.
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
