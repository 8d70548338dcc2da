import QtQuick
import Brisel.Account
import Brisel.Shell

// The navigator's first page until the account pages replace it: the splash
// on the account flows' start-up notifier (the backend found, the stored
// session or a device login), then the home screen. The notifier starts
// once the client's own start-up (the core) has finished.
Item {
    id: first
    objectName: "firstScreen"

    readonly property Splash splash: Account.createSplash(first)
    property bool signedIn: false
    property bool splashStarted: false

    function startSplash() {
        if (Shell.ready && !first.splashStarted) {
            first.splashStarted = true
            first.splash.start()
        }
    }

    Component.onCompleted: startSplash()

    Connections {
        target: Shell
        function onPhaseChanged() { first.startSplash() }
    }
    Connections {
        target: first.splash
        function onNavigateToHome() { first.signedIn = true }
    }

    SplashScreen {
        anchors.fill: parent
        visible: !first.signedIn
        phase: first.splashStarted ? first.splash.phase : Shell.phase
        message: first.splashStarted ? first.splash.message : ""
        busy: !first.signedIn
    }
    Loader {
        anchors.fill: parent
        active: first.signedIn
        sourceComponent: HomeScreen {}
    }
}
