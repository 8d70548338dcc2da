import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The radio indicator of a radio row: compact, and clearable (a tap on the
// chosen indicator reports false). It shows `checked` as given.
AbstractButton {
    id: root

    signal toggledByUser(bool checked)

    implicitWidth: 24
    implicitHeight: 24
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.RadioButton
    Accessible.checked: root.checked
    // A screen reader's toggle, which Qt's own button does not carry out.
    Accessible.onToggleAction: root.toggledByUser(!root.checked)
    onClicked: root.toggledByUser(!root.checked)

    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: root.checked ? Theme.primary : Theme.onSurfaceVariant

            Rectangle {
                objectName: "radioDot"
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: Theme.primary
                visible: root.checked
            }
        }
    }
}
