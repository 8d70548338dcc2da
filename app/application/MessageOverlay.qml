import QtQuick
import QtQuick.Controls
import Brisel.Shell
import Brisel.Theme

// The in-window message: the one shown message of Shell.status as a card at
// the top right, over every page. Swiping it aside dismisses it; its action
// button dismisses it and runs the action.
Item {
    id: overlay

    property real topOffset: 0
    readonly property var current: Shell.status ? Shell.status.current : ({})
    readonly property bool hasMessage: current.id !== undefined

    Rectangle {
        id: card
        objectName: "messageCard"

        visible: overlay.hasMessage
        opacity: overlay.hasMessage ? 1 : 0
        x: overlay.width - width - 16 + drag.translation
        y: overlay.topOffset + 8
        width: Math.min(500, overlay.width - 32)
        height: Math.max(54, row.implicitHeight + 24)
        radius: 14
        color: Theme.surfaceContainerHigh
        border.color: Theme.outlineVariant
        border.width: 1

        Behavior on height {
            NumberAnimation {
                duration: 100
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 150
            }
        }

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            spacing: 8

            Label {
                width: row.width - (actionButton.visible ? actionButton.width + row.spacing : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: overlay.current.text !== undefined ? overlay.current.text : ""
                color: Theme.onSurfaceVariant
                maximumLineCount: 3
                elide: Text.ElideRight
                wrapMode: Text.Wrap
            }
            Button {
                id: actionButton
                anchors.verticalCenter: parent.verticalCenter
                visible: overlay.current.actionLabel !== undefined && overlay.current.actionLabel.length > 0
                text: visible ? overlay.current.actionLabel : ""
                flat: true
                onClicked: Shell.status.runAction(overlay.current.id)
            }
        }

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            onActiveChanged: {
                if (!active && Math.abs(translation.x) > card.width / 3)
                    Shell.status.cancelMessage(overlay.current.id)
            }
        }
    }
}
