import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Account
import Brisel.Shell
import Brisel.Theme

// The signed-in home until the account pages replace it: the account, the
// profile, the core's status, the nodes with their flags and the connect
// button (the account flows' connect notifier).
Item {
    id: home
    objectName: "homeScreen"

    readonly property var state: Shell.home
    readonly property var user: Account.userInfo.value

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            objectName: "accountText"
            text: home.user ? (home.user.true_name || home.user.username || "") : ""
            visible: text.length > 0
            color: Theme.onSurfaceVariant
        }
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
            onClicked: Account.accelerate.connectTap(home.state.running)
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
