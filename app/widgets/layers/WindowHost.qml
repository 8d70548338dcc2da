import QtQuick
import QtQuick.Controls
import Brisel.Widgets

// The window's content: the navigator's pages, and over them the sheet
// layer, the dialog layer and the message bar. Escape, Alt+Left and the
// mouse's back button are the back action (an open dialog or sheet takes
// Escape first).
FocusScope {
    id: root

    property alias navigator: nav
    property alias sheets: sheetHost
    property alias dialogs: dialogHost
    // The global state's dialog broker (a DialogBroker), whose requests the
    // dialog layer shows.
    property QtObject broker: null
    property alias messages: messageHost
    property alias files: fileHost
    // A page transition is running (pages take no input meanwhile).
    readonly property bool busy: view.busy
    readonly property Item currentPage: view.currentItem
    // The first page, opened alone when the host is ready.
    property string initialRoute
    property var initialProperties: ({})

    Navigator {
        id: nav

        viewWidth: root.width
    }

    SheetHost {
        id: sheetHost

        navigator: nav
        viewWidth: root.width
    }

    DialogHost {
        id: dialogHost

        broker: root.broker
    }

    MessageBarHost {
        id: messageHost
    }

    FileDialogHost {
        id: fileHost
    }

    NavigatorView {
        id: view

        objectName: "navigatorView"
        anchors.fill: parent
        navigator: nav
        focus: true
    }

    SheetLayer {
        host: sheetHost
        behind: view
    }

    DialogLayer {
        host: dialogHost
        behind: view
    }

    FileDialogLayer {
        host: fileHost
    }

    MessageBar {
        host: messageHost
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Keys.onEscapePressed: nav.back()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier)) {
            nav.back();
            event.accepted = true;
        } else if (event.key === Qt.Key_Back) {
            nav.back();
            event.accepted = true;
        }
    }

    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: nav.back()
    }

    Component.onCompleted: {
        Hosts.navigator = nav;
        Hosts.sheets = sheetHost;
        Hosts.dialogs = dialogHost;
        Hosts.messages = messageHost;
        Hosts.files = fileHost;
        if (root.initialRoute.length > 0)
            nav.replaceAll(root.initialRoute, root.initialProperties);
    }
}
