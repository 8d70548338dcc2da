import QtQuick
import QtQml.Models

// A vertical list of the given rows, built as they come into view, with 16
// below the last.
ListView {
    id: root

    default property alias rows: objects.children

    bottomMargin: 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: ObjectModel {
        id: objects
    }
}
