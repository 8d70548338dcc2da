import QtQuick
import Brisel.Theme
import Brisel.Widgets

// One of the seven empty-state pictures ("log", "proxy", "data", "profile",
// "script", "rule", "connection") drawn in the scheme's colours over its
// star badge; an unreadable picture shows the error icon.
Item {
    id: root

    property string kind: "data"
    // points, inner radius, point rounding, valley rounding, rotation, squash
    readonly property var stars: ({
        "log": [5, 0.8, 0.7, 0.1, 0, 0.5],
        "proxy": [12, 0.8, 0.5, 0.4, 0, 0.6],
        "data": [3, 1.0, 0.3, 0.5, 0, 0.2],
        "profile": [8, 0.6, 1.0, 0.0, 0, 1.0],
        "script": [3, 0.6, 0.6, 0.2, 0, 0.1],
        "rule": [7, 0.3, 0.9, 0.1, 0, 0.0],
        "connection": [4, 0.1, 1.0, 0.0, Math.PI / 4, 1.0]
    })
    readonly property var star: root.stars[root.kind] !== undefined ? root.stars[root.kind] : root.stars["data"]

    implicitWidth: picture.implicitWidth
    implicitHeight: picture.implicitHeight

    StarBadge {
        anchors.fill: parent
        points: root.star[0]
        innerRadius: root.star[1]
        pointRounding: root.star[2]
        valleyRounding: root.star[3]
        starRotation: root.star[4]
        squash: root.star[5]
        color: root.kind === "log" ? Theme.primaryContainer : Theme.secondaryContainer
    }

    ThemeAwareSvg {
        id: picture

        objectName: "emptyPicture"
        anchors.fill: parent
        name: root.kind
    }

    Icon {
        anchors.centerIn: parent
        visible: picture.failed
        name: "error_outline"
        size: 48
        color: Theme.error
    }
}
