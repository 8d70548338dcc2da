import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Proxies

// One tab's page: the shown members of a group in a grid of fixed cells,
// its scroll position kept per profile and group. Arrow keys move between
// cards, Enter chooses. Cards are made in the background, a few per frame,
// whether the page is shown or built ahead of being shown (a neighbour of
// the current tab): a keystroke or a tap that brings a page up, or a scroll
// that reaches new rows, draws its next frame without waiting for them. A
// cell shows the card's surface until its card is there.
GridView {
    id: grid

    required property ProxiesViewModel vm
    required property string groupName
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

    // The surfaces cells show until their cards are there, one per look.
    CardLook {
        id: plainLook

        type: 0
    }

    CardLook {
        id: selectedLook

        type: 0
        selected: true
    }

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

        // The card starts loading after the frame that shows the cell: begun
        // while the grid makes it, the loading would be nested in that
        // (synchronous) creation and finished at once, and begun before
        // that frame, it would hold the frame up.
        property bool started: false

        width: grid.cellWidth
        height: grid.cellHeight
        Component.onCompleted: grid.vm.startAfterFrame(cell, "started")

        Rectangle {
            objectName: "cardPlaceholder"
            visible: card.status !== Loader.Ready
            width: cell.width - 8
            height: grid.vm.itemHeight
            radius: 14
            color: cell.selected ? selectedLook.background : plainLook.background
            border.color: cell.selected ? selectedLook.borderColor : plainLook.borderColor
            border.width: cell.selected ? selectedLook.borderWidth : plainLook.borderWidth
            antialiasing: true
        }

        // The cell is a fixed box: the grid lays out and scrolls without
        // its card, which may come a few frames later.
        Loader {
            id: card

            width: cell.width - 8
            height: grid.vm.itemHeight
            focus: true
            active: cell.started
            asynchronous: true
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
