import QtQuick
import QtQuick.Controls
import Brisel.Shell
import Brisel.Theme

// The start-up phase, shown until start-up has finished (FirstScreen).
Item {
    id: splash
    objectName: "splashScreen"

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
            text: Shell.phase
            color: Theme.onSurfaceVariant
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: !Shell.ready && ViewLifecycle.shown
        }
    }

}
