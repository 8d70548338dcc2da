import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Shell
import Brisel.Theme

// The signed-in home until the account pages replace it: the profile, the
// core's status, the nodes with their flags and the connect button.
Item {
    id: home
    objectName: "homeScreen"

    readonly property var state: Shell.home

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            objectName: "profileText"
            text: home.state.profile ? home.state.profile : "No profile"
            font.pixelSize: 22
            font.weight: Font.Medium
            color: Theme.onSurface
        }
        Label {
            objectName: "coreStatusText"
            text: "Core: " + home.state.coreStatus + (home.state.running ? " · connected" : " · not connected")
            color: home.state.running ? Theme.primary : Theme.onSurfaceVariant
        }
        Button {
            objectName: "connectButton"
            Layout.preferredWidth: 200
            Layout.preferredHeight: 56
            highlighted: true
            text: home.state.running ? "Disconnect" : "Connect"
            onClicked: Shell.toggleRunning()
        }
        ListView {
            objectName: "nodeList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: home.state.nodes
            delegate: ItemDelegate {
                required property var modelData
                width: ListView.view.width
                highlighted: modelData.selected
                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        text: modelData.flag
                        font.family: "Noto Color Emoji"
                        font.pixelSize: 20
                        Layout.preferredWidth: 28
                    }
                    Label {
                        text: modelData.name
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        color: Theme.onSurface
                    }
                    Label {
                        text: modelData.type
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
