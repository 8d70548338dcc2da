import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// The warning beside an entry the profile does not know: a compact info
// icon in the error colour; a press shows `message`.
IconButton {
    id: root

    property string message
    property real iconSize: 20

    objectName: "infoMessageButton"
    implicitWidth: Theme.ap(root.iconSize) + 8
    implicitHeight: Theme.ap(root.iconSize) + 8
    iconName: "info"
    iconColor: Theme.error
    text: root.message
    onClicked: Hosts.dialogs.messageBox(root.message)

    contentItem: Icon {
        name: "info"
        size: Theme.ap(root.iconSize)
        color: Theme.error
    }
}
