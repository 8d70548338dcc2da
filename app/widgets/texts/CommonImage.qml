import QtQuick

// A picture file: SVG or raster as its owner says; the error view when it
// cannot be decoded.
Item {
    id: root

    property url file
    property bool isSvg: false
    property Component errorView
    readonly property bool failed: image.status === Image.Error

    implicitWidth: image.implicitWidth
    implicitHeight: image.implicitHeight

    Image {
        id: image

        objectName: "commonImage"
        anchors.fill: parent
        source: root.file
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        // SVG renders at the shown size; raster keeps its pixels.
        sourceSize: root.isSvg ? Qt.size(Math.max(1, root.width), Math.max(1, root.height)) : undefined
        visible: image.status === Image.Ready
    }

    Loader {
        anchors.centerIn: parent
        active: root.failed && root.errorView !== null
        sourceComponent: root.errorView
    }
}
