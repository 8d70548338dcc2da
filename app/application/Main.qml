import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brisel.L10n
import Brisel.Store
import Brisel.Theme
import Brisel.Widgets

ApplicationWindow {
    id: window

    width: 960
    height: 640
    minimumWidth: 640
    minimumHeight: 480
    visible: true
    title: "BriselVPN"
    color: Theme.surface
    Material.theme: Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    // Until the first page opens.
    Column {
        anchors.centerIn: parent
        spacing: 16
        visible: host.navigator.depth === 0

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
            running: host.navigator.depth === 0 && ViewLifecycle.shown
        }
    }

    // Pages, sheets, the dialogs (the client's logic asks for through the
    // global state's broker, in order) and the message bar.
    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: Store.dialogs
    }

    // Sheets open as bottom sheets or side sheets by the global state's
    // view mode.
    StateBridge {
        sheets: host.sheets
    }
}
