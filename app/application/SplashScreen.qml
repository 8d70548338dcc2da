import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The start-up phase, shown until the user is signed in (FirstScreen).
Item {
    id: splash
    objectName: "splashScreen"

    property string phase
    property string message
    property bool busy: true

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "BriselVPN"
            font.pixelSize: 32
            font.weight: Font.Medium
            color: Theme.onSurface
        }
        Label {
            objectName: "phaseText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: splash.phase
            color: Theme.onSurfaceVariant
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: splash.message.length > 0
            text: splash.message
            color: Theme.onSurfaceVariant
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: splash.busy && ViewLifecycle.shown
        }
    }

}
