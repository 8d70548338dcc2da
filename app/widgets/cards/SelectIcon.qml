import QtQuick
import Brisel.Theme

// The round check mark of a selected card.
Rectangle {
    implicitWidth: 24
    implicitHeight: 24
    radius: width / 2
    color: Theme.inversePrimary

    Icon {
        anchors.centerIn: parent
        name: "check"
        size: 16
        color: Theme.primary
    }
}
