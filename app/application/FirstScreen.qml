import QtQuick
import Brisel.Custom.Pages

// The navigator's first page: the splash page, which finds the backend,
// restores the session and opens home or login alone. Until the run's
// account flows are handed to the pages, the start-up phase and the plain
// home stand in.
Item {
    id: first

    objectName: "firstScreen"

    Loader {
        anchors.fill: parent
        active: AccountPages.flows !== null
        sourceComponent: SplashPage {}
    }
    Loader {
        anchors.fill: parent
        active: AccountPages.flows === null
        sourceComponent: SplashScreen {}
    }
}
