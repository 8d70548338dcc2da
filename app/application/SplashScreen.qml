import QtQuick
import Brisel.Shell

// The start-up phase and then the plain home, shown only while the run has
// no account flows (FirstScreen).
Item {
    id: splash

    objectName: "splashScreen"

    Rectangle {
        anchors.fill: parent
        color: "#FFB700"
        visible: !Shell.ready

        Column {
            anchors.centerIn: parent
            spacing: 16

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Brisel VPN"
                font.pixelSize: 32
                font.bold: true
            }
            Text {
                objectName: "phaseText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Shell.phase
                color: Qt.rgba(0, 0, 0, 0.6)
            }
        }
    }
    Loader {
        anchors.fill: parent
        active: Shell.ready
        sourceComponent: HomeScreen {}
    }
}
