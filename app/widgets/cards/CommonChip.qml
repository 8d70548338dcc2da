import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The client's chip: an action chip (press runs `activated`), or a chip with
// a delete button (only the button runs `activated`). A button to the
// accessibility tree, whose press runs `activated` as a tap does.
AbstractButton {
    id: root

    // ChipType: 0 action, 1 delete.
    property int type: 0
    property string label
    property string avatarIcon
    property font labelFont: Theme.font("labelLarge")

    signal activated

    hoverEnabled: true
    focusPolicy: root.type === 0 ? Qt.StrongFocus : Qt.NoFocus
    activeFocusOnTab: root.type === 0
    leftPadding: root.avatarIcon.length > 0 ? 4 : 8
    rightPadding: root.type === 1 ? 2 : 8
    topPadding: 4
    bottomPadding: 4
    implicitWidth: row.implicitWidth + root.leftPadding + root.rightPadding
    implicitHeight: Math.max(32, row.implicitHeight + root.topPadding + root.bottomPadding)
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: {
        if (root.type === 0)
            root.activated();
    }

    Keys.onReturnPressed: {
        if (root.type === 0)
            root.activated();
    }
    Keys.onSpacePressed: {
        if (root.type === 0)
            root.activated();
    }

    background: Rectangle {
        radius: 8
        color: root.hovered ? Theme.opacity(Theme.onSurface, 0.08) : "transparent"
        border.width: 1
        border.color: root.activeFocus ? Theme.primary : Theme.outlineVariant
        antialiasing: true
    }

    contentItem: Item {
        Row {
            id: row

            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            Icon {
                visible: root.avatarIcon.length > 0
                name: root.avatarIcon.length > 0 ? root.avatarIcon : "image"
                size: 18
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                objectName: "chipLabel"
                leftPadding: 4
                rightPadding: 4
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                // Labels may come from outside (a chain's name): never markup.
                textFormat: Text.PlainText
                font: root.labelFont
                color: Theme.onSurfaceVariant
            }

            IconButton {
                objectName: "chipDelete"
                visible: root.type === 1
                implicitWidth: 24
                implicitHeight: 24
                iconName: "close"
                text: "delete " + root.label
                anchors.verticalCenter: parent.verticalCenter
                onClicked: root.activated()
            }
        }
    }

    TapHandler {
        enabled: root.type === 0
        onTapped: root.activated()
    }
}
