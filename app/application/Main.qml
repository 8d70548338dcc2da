import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brisel.Application
import Brisel.L10n
import Brisel.Shell
import Brisel.Store
import Brisel.Theme
import Brisel.Widgets

ApplicationWindow {
    id: window

    // Made hidden; start-up shows it (after the window set-up has applied
    // the stored geometry and the size limits).
    x: 10
    y: 10
    width: 1280
    height: 720
    visible: false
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
    // global state's broker, in order) and the message bar. The page sits
    // below a band of the title bar's height, the title bar over the band:
    // the page never draws under it.
    WindowHost {
        id: host
        objectName: "windowHost"

        anchors.fill: parent
        anchors.topMargin: 40
        focus: true
        broker: Store.dialogs
        Component.onCompleted: Qt.callLater(() => host.navigator.pushComponent(firstScreen, {}))
    }

    Component {
        id: firstScreen
        FirstScreen {}
    }

    WindowHeader {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    // The in-window messages, over every page.
    MessageOverlay {
        anchors.fill: parent
        topOffset: 40
    }

    // Ctrl+W hides the window (or minimises it without a tray); never exits.
    Shortcut {
        sequence: Shell.closeShortcut
        context: Qt.WindowShortcut
        onActivated: Shell.closeWindow()
    }

    // Sheets open as bottom sheets or side sheets, and pages come with the
    // layout's transition, by the global state's view mode.
    StateBridge {
        sheets: host.sheets
        navigator: host.navigator
    }
}
