import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets
import Brisel.Views.Connection
import Brisel.Views.Dashboard
import Brisel.Views.Logs

Item {
    id: top

    width: 1000
    height: 800

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    Component {
        id: logsPage

        LogsView {}
    }

    Component {
        id: dashboardPage

        DashboardView {}
    }

    Component {
        id: connectionsPage

        ConnectionsView {}
    }

    TestCase {
        name: "LiveViews"
        when: windowShown

        function open(component, name) {
            host.navigator.pushComponent(component, {});
            tryVerify(() => !host.busy && host.currentPage !== null && host.currentPage.objectName === name);
            const page = host.currentPage;
            waitForRendering(page);
            return page;
        }

        function cleanup() {
            while (host.navigator.depth > 1)
                host.navigator.pop();
            tryVerify(() => !host.busy);
        }

        function test_logs_level_chip_narrows() {
            const page = open(logsPage, "logsView");
            const list = findChild(page, "logsList");
            // The seeded lines, and any the client logged since.
            tryVerify(() => list.count >= 3);
            const before = list.count;
            // The error line's level chip.
            let chip = null;
            for (let i = 0; i < list.count && !chip; ++i) {
                list.positionViewAtIndex(i, ListView.Contain);
                const row = list.itemAtIndex(i);
                const candidate = row ? findChild(row, "logLevelChip") : null;
                if (candidate && candidate.label === "error")
                    chip = candidate;
            }
            verify(chip !== null);
            // Following off first, so the rows stay where they are.
            const follow = findChild(page, "followLogs");
            verify(follow !== null);
            mouseClick(follow);
            list.positionViewAtIndex(0, ListView.Beginning);
            mouseClick(chip);
            tryVerify(() => list.count >= 1 && list.count < before);
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain);
                compare(findChild(list.itemAtIndex(i), "logLevelChip").label, "error");
            }
            // The floating button turns following on again.
            mouseClick(follow);
        }

        function test_dashboard_edit_by_mouse() {
            const page = open(dashboardPage, "dashboardView");
            const grid = findChild(page, "dashboardGrid");
            tryVerify(() => page.dashboard.cardNames.length === 9, 5000, "nine cards shown");
            // Every offered card shown: no add button while editing.
            mouseClick(findChild(page, "editDashboard"));
            tryVerify(() => page.dashboard.editing);
            const add = findChild(page, "addDashboardCard");
            compare(page.dashboard.addable.length, 0);
            verify(!add.visible);
            const editGrid = findChild(page, "dashboardEditGrid");
            tryVerify(() => editGrid !== null && findChild(editGrid, "deleteButton0") !== null, 5000, "delete buttons");
            waitForRendering(editGrid);
            mouseClick(findChild(editGrid, "deleteButton0"));
            tryVerify(() => page.dashboard.cardNames.length === 8, 5000, "one card removed and saved");
            tryVerify(() => add.visible);
            mouseClick(findChild(page, "saveDashboard"));
            tryVerify(() => !page.dashboard.editing);
            compare(page.dashboard.cardNames.length, 8);
        }

        function test_logs_search_by_keyboard() {
            const page = open(logsPage, "logsView");
            const list = findChild(page, "logsList");
            tryVerify(() => list.count >= 3);
            const button = findChild(page, "searchButton");
            button.forceActiveFocus();
            keyClick(Qt.Key_Space);
            const field = findChild(page, "searchField");
            tryVerify(() => field.activeFocus);
            for (const key of "WARN")
                keyClick(key);
            // The level's name matches, ignoring case.
            tryVerify(() => list.count >= 1);
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain);
                const row = list.itemAtIndex(i);
                verify(findChild(row, "logLevelChip").label === "warning"
                       || findChild(row, "logPayload").text.toLowerCase().indexOf("warn") >= 0);
            }
        }

        function test_quick_card_and_sheet_row_share_one_field() {
            const page = open(dashboardPage, "dashboardView");
            let card = null;
            tryVerify(() => (card = findChild(page, "tunButtonCard")) !== null);
            waitForRendering(card);
            const toggle = findChild(card, "quickSwitch");
            const was = card.settings.tunEnable;
            mouseClick(toggle);
            tryCompare(card.settings, "tunEnable", !was);
            // The switch does not open the sheet; the rest of the card does.
            compare(host.sheets.openCount, 0);
            mouseClick(card, 20, card.height / 2);
            tryCompare(host.sheets, "openCount", 1);
            let row = null;
            tryVerify(() => (row = findChild(host, "tunItem")) !== null);
            tryVerify(() => !host.busy);
            waitForRendering(row);
            mouseClick(row);
            tryCompare(card.settings, "tunEnable", was);
            compare(toggle.checked, was);
            keyClick(Qt.Key_Escape);
            tryCompare(host.sheets, "openCount", 0);
        }

        function test_connections_empty_without_core() {
            const page = open(connectionsPage, "connectionsView");
            verify(findChild(page, "connectionsEmpty").visible);
        }
    }
}
