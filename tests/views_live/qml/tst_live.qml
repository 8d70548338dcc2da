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

    // A follower over a stand-in list that counts the layouts it is asked for.
    Component {
        id: countingFollow

        ScrollToEndBox {
            property alias flick: flick

            width: 200
            height: 100
            controller: flick

            Flickable {
                id: flick

                property int layouts: 0

                function forceLayout() {
                    ++flick.layouts;
                }

                anchors.fill: parent
                contentHeight: 100
            }
        }
    }

    Component {
        id: scratch

        TextEdit {}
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
            top.width = 1000;
            top.height = 800;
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

        function test_logs_hand_scroll_stops_following() {
            // A short window: the seeded lines overflow the list.
            top.height = 220;
            const page = open(logsPage, "logsView");
            const list = findChild(page, "logsList");
            tryVerify(() => list.count >= 3);
            let follow = null;
            tryVerify(() => (follow = findChild(page, "followLogs")) !== null);
            tryVerify(() => list.contentHeight > list.height + 20, 5000, "the lines overflow");
            const atEnd = () => Math.abs(list.contentY - (list.originY + list.contentHeight - list.height)) < 1;
            compare(follow.iconName, "block");
            tryVerify(atEnd, 5000, "following: at the end");
            // A drag by hand stops following; the button turns it on again
            // and goes back to the end.
            mouseDrag(list, list.width / 2, 10, 0, list.height - 20);
            tryCompare(follow, "iconName", "expand_more");
            tryVerify(() => !list.moving);
            verify(!atEnd());
            mouseClick(follow);
            tryCompare(follow, "iconName", "block");
            tryVerify(atEnd, 5000, "back at the end");
        }

        function test_logs_wheel_stops_following() {
            top.height = 220;
            const page = open(logsPage, "logsView");
            const list = findChild(page, "logsList");
            tryVerify(() => list.count >= 3);
            let follow = null;
            tryVerify(() => (follow = findChild(page, "followLogs")) !== null);
            tryVerify(() => list.contentHeight > list.height + 20, 5000, "the lines overflow");
            const atEnd = () => Math.abs(list.contentY - (list.originY + list.contentHeight - list.height)) < 1;
            compare(follow.iconName, "block");
            tryVerify(atEnd, 5000, "following: at the end");
            tryVerify(() => !list.moving);
            // One turn of the wheel away from the user stops following, as
            // a drag does, and the list stays where the wheel took it.
            mouseWheel(list, list.width / 2, list.height / 2, 0, 120);
            tryCompare(follow, "iconName", "expand_more");
            tryVerify(() => !list.moving);
            verify(!atEnd());
            mouseClick(follow);
            tryCompare(follow, "iconName", "block");
            tryVerify(atEnd, 5000, "back at the end");
        }

        function test_following_lays_a_burst_out_once() {
            const box = createTemporaryObject(countingFollow, top);
            const flick = box.flick;
            // One pass of the event loop runs any step asked for at creation.
            wait(0);
            const before = flick.layouts;
            // Fifty size changes in one pass: one layout after the pass, then the end.
            for (let i = 1; i <= 50; ++i) {
                flick.contentHeight = 100 + 20 * i;
                box.height = 100 + (i % 2);
            }
            compare(flick.layouts, before);
            tryCompare(flick, "layouts", before + 1);
            tryVerify(() => !box.scrolling && Math.abs(flick.contentY - (flick.contentHeight - flick.height)) < 0.5);
            compare(flick.layouts, before + 1);
            // Hidden, it lays nothing out; shown again, it goes to the end.
            box.visible = false;
            flick.contentHeight = 2000;
            wait(0);
            compare(flick.layouts, before + 1);
            box.visible = true;
            tryVerify(() => !box.scrolling && Math.abs(flick.contentY - (flick.contentHeight - flick.height)) < 0.5);
            compare(flick.layouts, before + 2);
        }

        // The traffic card's legend shows beside the donut where its lines
        // fit, and only there: a wide card, then one too narrow for them.
        function test_traffic_legend_shows_where_it_fits() {
            const page = open(dashboardPage, "dashboardView");
            let legend = null;
            tryVerify(() => (legend = findChild(page, "usageLegend")) !== null, 5000, "the traffic card");
            const lines = () => Array.from(legend.children).filter(c => c.objectName === "legendLine");
            compare(lines().length, 2);
            const labels = lines().map(l => findChild(l, "legendLabel"));
            const needed = Math.max(labels[0].implicitWidth, labels[1].implicitWidth) + 24;
            tryVerify(() => legend.width >= needed, 5000, "room for the legend: " + legend.width);
            verify(lines().every(l => l.visible));
            verify(labels.every(l => l.text.length > 2 && l.truncated === false));
            // The swatch carries the segment's colour; the label reads as text.
            const swatches = lines().map(l => findChild(l, "legendSwatch"));
            verify(!Qt.colorEqual(swatches[0].color, swatches[1].color));
            verify(labels.every(l => Qt.colorEqual(l.color, labels[0].color)));
            verify(swatches.every(s => !Qt.colorEqual(s.color, labels[0].color)));
            top.width = 360;
            tryVerify(() => legend.width < needed, 5000, "a narrow card: " + legend.width);
            verify(lines().every(l => !l.visible));
            top.width = 1000;
            tryVerify(() => lines().every(l => l.visible), 5000, "the legend back");
        }

        // Connected, the core status button is a green circle with a check.
        function test_core_status_button_is_a_circle_when_connected() {
            const page = open(dashboardPage, "dashboardView");
            let button = null;
            tryVerify(() => (button = findChild(page, "coreStatusButton")) !== null, 5000, "the core status button");
            tryCompare(button, "status", "connected");
            const pill = findChild(button, "coreStatusBackground");
            tryVerify(() => pill.width > 0 && Math.abs(pill.width - pill.height) < 0.5, 5000,
                      "a circle: " + pill.width + "x" + pill.height);
            compare(pill.radius, pill.height / 2);
            verify(!findChild(button, "coreStatusLabel").visible);
        }

        function test_dashboard_drag_and_back_during_the_settle() {
            const page = open(dashboardPage, "dashboardView");
            tryVerify(() => page.dashboard.cardNames.length >= 3, 5000, "cards shown");
            mouseClick(findChild(page, "editDashboard"));
            tryVerify(() => page.dashboard.editing);
            const editGrid = findChild(page, "dashboardEditGrid");
            let first = null;
            let third = null;
            tryVerify(() => editGrid !== null && (first = findChild(editGrid, "gridItem0")) !== null
                      && (third = findChild(editGrid, "gridItem2")) !== null, 5000, "cells");
            waitForRendering(editGrid);
            const ctl = editGrid.controller;
            const before = ctl.snapshot.map(item => item.name);
            // The first card dragged onto the third and held there until
            // the others make room.
            const x = first.width / 2;
            const y = first.height / 2;
            const target = third.mapToItem(first, third.width / 2, third.height / 2);
            mousePress(first, x, y);
            for (let step = 1; step <= 10; ++step)
                mouseMove(first, x + (target.x - x) * step / 10, y + (target.y - y) * step / 10);
            tryVerify(() => ctl.dragging);
            tryCompare(ctl, "dragPosition", 2, 5000);
            mouseRelease(first, target.x, target.y);
            // Back while the card settles: the order shown is saved.
            verify(ctl.settling);
            const shown = ctl.snapshot.map(item => item.name);
            verify(JSON.stringify(shown) !== JSON.stringify(before));
            compare(shown[2], before[0]);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !page.dashboard.editing);
            compare(page.dashboard.cardNames, shown);
            compare(host.currentPage, page);
        }

        function test_bypass_list_opens_in_the_list_editor_and_is_stored() {
            const page = open(dashboardPage, "dashboardView");
            let card = null;
            tryVerify(() => (card = findChild(page, "systemProxyButtonCard")) !== null);
            waitForRendering(card);
            const before = card.settings.bypassDomain.slice();
            mouseClick(card, 20, card.height / 2);
            tryCompare(host.sheets, "openCount", 1);
            let row = null;
            tryVerify(() => (row = findChild(host, "bypassDomainItem")) !== null);
            tryVerify(() => !host.busy);
            waitForRendering(row);
            mouseClick(row);
            // The list editor with the stored list, as a page on top; the
            // sheet steps aside while it is open.
            let editor = null;
            tryVerify(() => (editor = findChild(host, "entryEditor")) !== null && editor.visible);
            compare(host.sheets.openCount, 1);
            tryVerify(() => !row.visible);
            tryVerify(() => !host.busy);
            waitForRendering(editor);
            compare(editor.model.texts(), before);
            let add = null;
            tryVerify(() => (add = findChild(editor, "editorAdd")) !== null && add.visible && add.width > 0);
            waitForRendering(add);
            mouseClick(add);
            let confirm = null;
            tryVerify(() => (confirm = findChild(Overlay.overlay, "addConfirm")) !== null && confirm.visible
                      && confirm.width > 0);
            waitForRendering(confirm);
            const area = findChild(findChild(Overlay.overlay, "addValueField"), "dialogTextArea");
            area.forceActiveFocus();
            for (const c of "*.corp.test")
                keyClick(c);
            mouseClick(confirm);
            tryCompare(editor.model, "count", before.length + 1);
            tryVerify(() => !host.dialogs.active);
            // Leaving the editor hands its list back; the row stores it.
            editor.forceActiveFocus();
            keyClick(Qt.Key_Escape);
            tryCompare(card.settings, "bypassDomain", before.concat(["*.corp.test"]));
            tryCompare(host.sheets, "openCount", 1);
            tryVerify(() => !host.busy);
            tryVerify(() => row.visible);
            row.forceActiveFocus();
            keyClick(Qt.Key_Escape);
            tryCompare(host.sheets, "openCount", 0);
            // Put back for the other cases.
            card.settings.bypassDomain = before;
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

        function test_dashboard_keyboard_edit() {
            const page = open(dashboardPage, "dashboardView");
            tryVerify(() => page.dashboard.cardNames.length >= 3, 5000, "cards shown");
            const before = page.dashboard.cardNames.slice();
            const edit = findChild(page, "editDashboard");
            edit.forceActiveFocus();
            keyClick(Qt.Key_Space);
            tryVerify(() => page.dashboard.editing);
            const editGrid = findChild(page, "dashboardEditGrid");
            let first = null;
            tryVerify(() => editGrid !== null && (first = findChild(editGrid, "gridItem0")) !== null, 5000, "cells");
            waitForRendering(editGrid);
            // A focused card moves one place on with the arrow; the order is
            // saved at once and the focus stays on the card.
            first.forceActiveFocus();
            keyClick(Qt.Key_Right);
            const moved = before.slice();
            moved.splice(1, 0, moved.shift());
            tryCompare(page.dashboard, "cardNames", moved);
            tryVerify(() => top.Window.activeFocusItem !== null && top.Window.activeFocusItem.objectName === "gridItem1",
                      5000, "the moved card keeps the focus");
            // Delete removes the focused card, saved at once.
            keyClick(Qt.Key_Delete);
            tryVerify(() => page.dashboard.cardNames.length === before.length - 1, 5000, "one card removed");
            compare(page.dashboard.cardNames.indexOf(before[0]), -1);
            // Escape leaves the edit mode and keeps the page.
            keyClick(Qt.Key_Escape);
            tryVerify(() => !page.dashboard.editing);
            compare(host.currentPage, page);
            compare(page.dashboard.cardNames.length, before.length - 1);
        }

        function test_connection_list_by_keyboard() {
            const page = open(connectionsPage, "connectionsView");
            const list = findChild(page, "connectionsList");
            // The seed's core tracks three connections.
            tryCompare(list, "count", 3, 5000);
            verify(list.visible);
            verify(!findChild(page, "connectionsEmpty").visible);
            list.forceActiveFocus();
            list.currentIndex = 0;
            keyClick(Qt.Key_Down);
            compare(list.currentIndex, 1);
            keyClick(Qt.Key_Up);
            keyClick(Qt.Key_Down);
            compare(list.currentIndex, 1);
            const current = list.currentItem.connectionId;
            // Enter opens the details of the current connection.
            keyClick(Qt.Key_Return);
            tryCompare(host.sheets, "openCount", 1);
            // A value of the details is selected and copied by keyboard.
            let details = null;
            tryVerify(() => (details = findChild(host, "trackerDetails")) !== null && details.count > 0);
            let value = null;
            tryVerify(() => details.itemAtIndex(0) !== null
                      && (value = findChild(details.itemAtIndex(0), "detailValue0")) !== null);
            verify(value.text.length > 0);
            value.forceActiveFocus();
            value.selectAll();
            keySequence(StandardKey.Copy);
            const pasted = createTemporaryObject(scratch, top);
            pasted.paste();
            compare(pasted.text, value.text);
            keyClick(Qt.Key_Escape);
            tryCompare(host.sheets, "openCount", 0);
            compare(host.currentPage, page);
            // Delete closes it: the core drops it and the list follows.
            list.forceActiveFocus();
            keyClick(Qt.Key_Delete);
            tryCompare(list, "count", 2, 5000);
            // The rows are laid out again with the next frame.
            tryVerify(() => {
                for (let i = 0; i < list.count; ++i) {
                    const item = list.itemAtIndex(i);
                    if (item === null || item.connectionId === current)
                        return false;
                }
                return true;
            }, 5000, "the closed connection's row is gone");
        }
    }
}
