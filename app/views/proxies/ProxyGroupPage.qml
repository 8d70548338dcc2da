import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Proxies

// One tab's page: the shown members of a group in a grid of fixed cells,
// its scroll position kept per profile and group. Arrow keys move between
// cards, Enter chooses. A page built ahead of being shown (a neighbour of
// the current tab) makes its cards in the background, a few per frame; once
// it is shown, the cards still missing are made at once.
GridView {
    id: grid

    required property ProxiesViewModel vm
    required property string groupName
    // Shown: cards are made at once, else in the background.
    property bool current: true
    readonly property real maxExtent: Math.max(0, grid.contentHeight + grid.topMargin + grid.bottomMargin - grid.height)

    function locate() {
        const target = grid.vm.tabLocateTarget(grid.groupName, grid.maxExtent);
        if (target === null || target === undefined)
            return;
        locateAnimation.to = target - grid.topMargin;
        locateAnimation.restart();
    }

    objectName: "proxyGroupPage"
    clip: true
    model: grid.vm.membersModel(grid.groupName)
    leftMargin: 16
    rightMargin: 8
    topMargin: 16
    bottomMargin: 96
    cellWidth: Math.max(1, (grid.width - 16 - 8) / Math.max(1, grid.vm.columns))
    cellHeight: grid.vm.itemHeight + 8
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    highlightFollowsCurrentItem: false
    currentIndex: -1
    Keys.onReturnPressed: {
        if (grid.currentItem)
            grid.currentItem.choose();
    }
    Keys.onEnterPressed: {
        if (grid.currentItem)
            grid.currentItem.choose();
    }
    Component.onCompleted: {
        const saved = grid.vm.tabScroll(grid.groupName);
        if (saved > 0)
            grid.contentY = saved - grid.topMargin;
    }
    onMovementEnded: grid.vm.saveTabScroll(grid.groupName, grid.contentY + grid.topMargin)
    // The card under the keys' cursor scrolls into view.
    onCurrentIndexChanged: {
        if (grid.currentIndex < 0)
            return;
        grid.positionViewAtIndex(grid.currentIndex, GridView.Contain);
        grid.vm.saveTabScroll(grid.groupName, grid.contentY + grid.topMargin);
    }

    NumberAnimation {
        id: locateAnimation

        target: grid
        property: "contentY"
        duration: 300
        easing.type: Easing.InCubic
        onFinished: grid.vm.saveTabScroll(grid.groupName, grid.contentY + grid.topMargin)
    }

    ScrollBar.vertical: CommonScrollBar {}

    // The grid gives the current cell the focus; the cell hands it to its
    // card.
    delegate: FocusScope {
        id: cell

        required property int index
        required property string name
        required property string type
        required property string desc
        required property var delay
        required property bool selected
        required property bool fixed

        function choose() {
            grid.vm.chooseProxy(grid.groupName, cell.name);
        }

        // In a page made ahead of being shown, the card starts loading
        // once the grid has made the cell: begun while the grid makes it,
        // the loading would be nested in that (synchronous) creation and
        // finished at once.
        property bool started: false

        width: grid.cellWidth
        height: grid.cellHeight
        Component.onCompleted: {
            if (!grid.current)
                Qt.callLater(() => cell.started = true);
        }

        // The cell is a fixed box: the grid lays out and scrolls without
        // its card, which may come a few frames later.
        Loader {
            width: cell.width - 8
            height: grid.vm.itemHeight
            focus: true
            active: grid.current || cell.started
            asynchronous: !grid.current
            // Sized from the start, so that its texts are laid out once at
            // their width rather than again when the loader sizes the card.
            sourceComponent: ProxyCard {
                objectName: "tabCard"
                width: cell.width - 8
                height: grid.vm.itemHeight
                name: cell.name
                proxyType: cell.type
                desc: cell.desc
                delay: cell.delay
                selected: cell.selected
                fixed: cell.fixed
                cardType: grid.vm.cardType
                focus: true
                onChosen: cell.choose()
                onTestRequested: grid.vm.testProxy(grid.groupName, cell.name)
            }
        }
    }
}
