import QtQuick
import Brisel.Shell

// The navigator's first page until the account pages replace it: the splash
// with the start-up phase, then the home screen once start-up has finished.
Item {
    id: first
    objectName: "firstScreen"

    SplashScreen {
        anchors.fill: parent
        visible: !Shell.ready
    }
    Loader {
        anchors.fill: parent
        active: Shell.ready
        sourceComponent: HomeScreen {}
    }
}
