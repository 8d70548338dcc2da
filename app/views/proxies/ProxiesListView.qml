import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Proxies

// The list layout: every shown group under its header, members in rows of
// `columns` cards; the header of the group at the top stays pinned (an
// overlay placed from the model's offsets, so a folded group pins too).
// Arrow keys move a cursor over the headers and cards, Enter folds the
// header or chooses the card under it; Escape goes on to the page.
FocusScope {
    id: root

    required property ProxiesViewModel vm
    readonly property real headerExtent: root.vm.listHeaderHeight + 8
    readonly property real position: list.contentY - list.originY + list.topMargin

    function reportScroll() {
        root.vm.setListScroll(list.height > 0, root.position,
                              Math.max(0, list.contentHeight + list.topMargin + list.bottomMargin - list.height),
                              list.height);
    }

    function jumpTo(target) {
        list.contentY = list.originY + target - list.topMargin;
    }

    function toggle(name) {
        root.reportScroll();
        const target = root.vm.autoScrollTarget(name);
        if (target !== null && target !== undefined)
            root.jumpTo(target);
        root.vm.toggleFold(name);
    }

    function revealCursor() {
        root.reportScroll();
        const target = root.vm.listCursorReveal();
        if (target !== null && target !== undefined)
            root.jumpTo(target);
    }

    function activateCursor() {
        if (root.vm.cursorGroup !== "" && root.vm.cursorMember < 0) {
            root.toggle(root.vm.cursorGroup);
            return true;
        }
        return root.vm.chooseAtListCursor();
    }

    function locate(name) {
        root.reportScroll();
        locateAnimation.to = list.originY + root.vm.listLocateTarget(name) - list.topMargin;
        locateAnimation.restart();
    }

    NullStatus {
        objectName: "proxiesEmpty"
        anchors.fill: parent
        visible: root.vm.groups.count === 0
        label: L10n.revision >= 0 ? L10n.tr("nullTip", L10n.tr("proxies")) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "proxy"
            }
        }
    }

    ListView {
        id: list

        objectName: "proxiesList"
        anchors.fill: parent
        focus: true
        visible: root.vm.groups.count > 0
        clip: true
        topMargin: 16
        bottomMargin: 16
        model: root.vm.listRows
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        onContentYChanged: root.reportScroll()
        onHeightChanged: root.reportScroll()
        onContentHeightChanged: root.reportScroll()
        Keys.onPressed: event => {
            if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
                return;
            if (root.vm.moveListCursor(event.key)) {
                event.accepted = true;
                root.revealCursor();
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = root.activateCursor();
            }
        }

        ScrollBar.vertical: CommonScrollBar {
            trackVisibility: true
            thumbVisibility: true
        }

        NumberAnimation {
            id: locateAnimation

            target: list
            property: "contentY"
            duration: 300
            easing.type: Easing.InCubic
        }

        delegate: Item {
            id: row

            required property bool header
            required property string groupName
            required property string groupType
            required property string groupIcon
            required property bool unfolded
            required property var selectedName
            required property var cards
            required property int first
            readonly property bool hasCursor: root.vm.cursorGroup === row.groupName
                                              && (row.header ? root.vm.cursorMember < 0 : root.vm.cursorMember >= row.first
                                                  && root.vm.cursorMember < row.first + root.vm.columns)

            width: list.width
            height: row.header ? root.headerExtent : root.vm.itemHeight + 8

            // A row is either a header or cards: only that one is built.
            Loader {
                anchors.fill: parent
                focus: row.hasCursor
                sourceComponent: row.header ? headerPart : cardsPart
            }

            Component {
                id: headerPart

                FocusScope {
                    focus: true

                    ListHeader {
                        x: 16
                        focus: true
                        width: row.width - 32
                        height: root.vm.listHeaderHeight
                        groupName: row.groupName
                        groupType: row.groupType
                        groupIcon: row.groupIcon
                        selectedName: row.selectedName || ""
                        unfolded: row.unfolded
                        iconStyle: root.vm.iconStyle
                        onToggle: root.toggle(row.groupName)
                        onLocate: root.locate(row.groupName)
                        onTest: root.vm.testGroup(row.groupName)
                    }
                }
            }

            Component {
                id: cardsPart

                FocusScope {
                    focus: true

                    Row {
                        x: 16
                        spacing: 8

                        Repeater {
                            model: root.vm.columns

                            Item {
                                id: cell

                                required property int index
                                readonly property var card: row.cards && cell.index < row.cards.length ? row.cards[cell.index] : null

                                width: (row.width - 32 - 8 * (root.vm.columns - 1)) / root.vm.columns
                                height: root.vm.itemHeight

                                ProxyCard {
                                    anchors.fill: parent
                                    objectName: "listCard"
                                    focus: row.hasCursor && root.vm.cursorMember === row.first + cell.index
                                    visible: cell.card !== null
                                    name: cell.card ? cell.card.name : ""
                                    proxyType: cell.card ? cell.card.type : ""
                                    desc: cell.card ? cell.card.desc : ""
                                    delay: cell.card ? cell.card.delay : null
                                    selected: cell.card ? cell.card.selected : false
                                    fixed: cell.card ? cell.card.fixed : false
                                    cardType: root.vm.cardType
                                    onChosen: root.vm.chooseProxy(row.groupName, cell.card.name)
                                    onTestRequested: root.vm.testProxy(row.groupName, cell.card.name)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The pinned header: a copy of the top group's header, pushed up by the
    // next one as it arrives.
    Rectangle {
        id: pinnedHeader

        readonly property var pin: root.vm.revision >= 0 ? root.vm.pinnedAt(root.position) : ({})

        objectName: "pinnedHeader"
        visible: list.visible && pinnedHeader.pin.groupName !== undefined && root.position > 0
        width: root.width
        height: root.headerExtent
        y: pinnedHeader.pin.shift || 0
        color: Theme.surface

        ListHeader {
            x: 16
            width: parent.width - 32
            height: root.vm.listHeaderHeight
            groupName: pinnedHeader.pin.groupName || ""
            groupType: pinnedHeader.pin.groupType || ""
            groupIcon: pinnedHeader.pin.groupIcon || ""
            selectedName: pinnedHeader.pin.selectedName || ""
            unfolded: pinnedHeader.pin.unfolded || false
            iconStyle: root.vm.iconStyle
            onToggle: root.toggle(groupName)
            onLocate: root.locate(groupName)
            onTest: root.vm.testGroup(groupName)
        }
    }
}
