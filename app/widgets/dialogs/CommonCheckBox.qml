import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The round check box of the selectable rows. It shows `value`; a tap
// reports the opposite through `valueToggled` (the owner stores it).
AbstractButton {
    id: root

    property bool value: false

    signal valueToggled(bool value)

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checked: root.value
    onClicked: root.valueToggled(!root.value)
    Keys.onSpacePressed: root.valueToggled(!root.value)

    background: Rectangle {
        radius: width / 2
        color: Theme.onSurface
        opacity: root.pressed ? 0.12 : (root.hovered || root.visualFocus ? 0.08 : 0)
    }

    contentItem: Item {
        Rectangle {
            objectName: "checkCircle"
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            color: root.value ? Theme.primary : "transparent"
            border.width: root.value ? 0 : 2
            border.color: Theme.onSurfaceVariant

            Icon {
                anchors.centerIn: parent
                visible: root.value
                name: "check"
                size: 16
                color: Theme.onPrimary
            }
        }
    }
}
