import QtQuick
import Brisel.Widgets

// The detail sheet of one connection or request: a snapshot taken when it
// opened.
AdaptiveSheetScaffold {
    id: root

    property var details: []

    objectName: "trackerDetailSheet"
    scrollTarget: view

    TrackerInfoDetailView {
        id: view

        anchors.fill: parent
        details: root.details
    }
}
