import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// One entry of a popup menu: {label, onPressed, icon, danger, subItems}.
// An entry with sub-entries opens them; one with neither an action nor
// sub-entries is disabled (its text at 30 %).
AbstractButton {
    id: root

    required property var entry
    property real minWidth: 200
    property real entryPadding: 16
    property real fontSize: 15
    readonly property bool hasSub: PopupMenuRules.hasSubItems(root.entry)
    readonly property bool danger: root.entry && root.entry.danger === true
    readonly property color foreground: root.danger ? Theme.onError : Theme.onSurface

    signal openSub
    signal chosen

    enabled: PopupMenuRules.isEnabled(root.entry)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0
    text: root.entry ? root.entry.label : ""
    implicitWidth: Math.max(root.minWidth, row.implicitWidth + root.entryPadding + 64)
    implicitHeight: row.implicitHeight + 2 * root.entryPadding
    Accessible.role: Accessible.MenuItem
    Accessible.name: root.text

    onClicked: {
        if (root.hasSub)
            root.openSub();
        else
            root.chosen();
    }
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Keys.onRightPressed: event => {
        event.accepted = root.hasSub;
        if (root.hasSub)
            root.openSub();
    }

    background: Rectangle {
        color: root.danger ? Theme.error : Theme.surfaceContainer

        Rectangle {
            anchors.fill: parent
            color: root.foreground
            opacity: root.down ? 0.12 : (root.hovered || root.visualFocus ? 0.08 : 0)
        }
    }

    contentItem: Item {
        RowLayout {
            id: row

            x: root.entryPadding
            y: root.entryPadding
            width: root.width - root.entryPadding - 64
            spacing: 16

            Icon {
                objectName: "menuEntryIcon"
                visible: root.entry && root.entry.icon !== undefined && root.entry.icon !== ""
                name: root.entry && root.entry.icon ? root.entry.icon : "image"
                size: 19
                color: root.foreground
                opacity: root.enabled ? 1 : 0.3
            }

            Text {
                objectName: "menuEntryLabel"
                Layout.fillWidth: true
                text: root.text
                font.family: Theme.font("bodyMedium").family
                font.pixelSize: root.fontSize
                color: root.foreground
                opacity: root.enabled ? 1 : 0.3
                elide: Text.ElideRight
            }
        }
    }
}
