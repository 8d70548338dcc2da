import QtQuick
import QtQuick.Controls
import Brisel.Theme

// A round icon button with a tap target shrunk to the icon; `tonal` fills
// it with the secondary container (bottom sheets).
AbstractButton {
    id: root

    property string iconName: "image"
    property bool tonal: false
    property color iconColor: root.tonal ? Theme.onSecondaryContainer : Theme.onSurfaceVariant

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    Accessible.name: root.text.length > 0 ? root.text : root.iconName

    background: Rectangle {
        radius: width / 2
        color: root.tonal ? Theme.secondaryContainer : "transparent"
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.onSurface
            opacity: root.pressed ? 0.12 : (root.hovered || root.visualFocus ? 0.08 : 0)
        }
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
    contentItem: Icon {
        name: root.iconName
        size: 24
        color: root.iconColor
    }
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
}
