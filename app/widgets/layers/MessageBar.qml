import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// The transient message at the bottom of the window: the host's current
// text, one at a time, in order of arrival. The bar is an alert of the
// accessibility tree named by the text, so each new message reaches a
// screen reader as the change of its name.
Item {
    id: root

    required property MessageBarHost host

    implicitHeight: bar.implicitHeight + 32
    height: implicitHeight
    visible: root.host.showing

    Rectangle {
        id: bar

        objectName: "messageBar"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.host.current
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, 560)
        implicitHeight: label.implicitHeight + 28
        radius: 4
        color: Theme.inverseSurface
        opacity: root.host.showing ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 150
            }
        }

        Label {
            id: label

            objectName: "messageBarText"
            Accessible.ignored: true
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: root.host.current
            color: Theme.onInverseSurface
            font: Theme.font("bodyMedium")
        }
    }
}
