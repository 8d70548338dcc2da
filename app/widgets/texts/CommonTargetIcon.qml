import QtQuick
import Brisel.Widgets

// An icon given as an address (through the download cache) or inline base64
// data; the placeholder for an empty, refused or failing source.
Item {
    id: root

    property string src
    property real size: 24
    readonly property alias icon: target

    implicitWidth: root.size
    implicitHeight: root.size

    TargetIcon {
        id: target

        src: root.src
    }

    Icon {
        objectName: "iconPlaceholder"
        anchors.centerIn: parent
        visible: target.source.toString().length === 0 || picture.failed
        size: root.size
    }

    CommonImage {
        id: picture

        anchors.fill: parent
        visible: target.source.toString().length > 0
        file: target.source
        isSvg: target.isSvg
    }
}
