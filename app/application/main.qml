import QtQuick
import QtQml.Models
import QtQuick.Controls
import QtQuick.Controls.Material
import Brisel.L10n
import Brisel.Store

ApplicationWindow {
    id: window
    width: 960
    height: 640
    minimumWidth: 640
    minimumHeight: 480
    visible: true
    title: "BriselVPN"
    Material.theme: Material.Light
    Material.accent: Material.Indigo

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "BriselVPN"
            font.pixelSize: 32
            font.weight: Font.Medium
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.tr("loading")
            opacity: 0.6
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
    }

    // The dialogs the client's logic asks for, newest on top.
    Instantiator {
        model: Store.dialogs.pending
        delegate: RequestDialog {
            required property var modelData
            parent: window.contentItem
            request: modelData
            Component.onCompleted: open()
        }
    }
}
