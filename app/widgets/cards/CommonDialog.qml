import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme

// The frame of every dialog: the title, the content scrolling in a box at
// most 300 wide (the window's width less 40) and at most min(height - 40,
// 500) high, and the row of actions. The content's padding is the
// standard one (in line with the title) unless a dialog sets its own.
Pane {
    id: root

    property string title
    property list<Item> actions
    // Actions at the start of the action row, apart from the others (a
    // control of the dialog's own content, such as showing more fields).
    property list<Item> leadingActions
    default property alias dialogContent: holder.data
    readonly property real viewWidth: root.Window.window ? root.Window.window.width : 360
    readonly property real viewHeight: root.Window.window ? root.Window.window.height : 640
    readonly property real contentMaxWidth: Math.max(0, Math.min(root.viewWidth - 40, 300))
    readonly property real contentMaxHeight: Math.max(0, Math.min(root.viewHeight - 40, 500))
    property real contentLeftPadding: 24
    property real contentRightPadding: 24
    property real contentTopPadding: 16
    property real contentBottomPadding: root.actions.length > 0 || root.leadingActions.length > 0 ? 16 : 24

    padding: 0
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: root.title

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            objectName: "dialogTitle"
            Layout.fillWidth: true
            Layout.preferredWidth: Math.max(0, root.contentMaxWidth + root.contentLeftPadding + root.contentRightPadding - 48)
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: root.title
            font: Theme.font("headlineSmall")
            color: Theme.onSurface
            elide: Text.ElideRight
        }

        Flickable {
            id: scroller

            objectName: "dialogContent"
            Layout.preferredWidth: root.contentMaxWidth
            Layout.leftMargin: root.contentLeftPadding
            Layout.rightMargin: root.contentRightPadding
            Layout.topMargin: root.contentTopPadding
            Layout.bottomMargin: root.contentBottomPadding
            Layout.preferredHeight: Math.min(holder.childrenRect.height, root.contentMaxHeight)
            contentWidth: width
            contentHeight: holder.childrenRect.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Item {
                id: holder

                width: scroller.width
                height: holder.childrenRect.height
            }

            ScrollBar.vertical: ScrollBar {}
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            visible: root.actions.length > 0 || root.leadingActions.length > 0
            spacing: 8

            Row {
                visible: root.leadingActions.length > 0
                spacing: 8
                children: root.leadingActions
            }
            Item {
                Layout.fillWidth: true
            }
            Row {
                visible: root.actions.length > 0
                spacing: 8
                children: root.actions
            }
        }
    }
}
