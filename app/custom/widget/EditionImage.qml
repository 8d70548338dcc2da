import QtQuick

// An edition picture with its drawn stand-in: while the picture cannot be
// loaded, `fallback` shows in the same box, so the layout never shifts.
Item {
    id: root

    property url source
    property int fillMode: Image.PreserveAspectFit
    property Component fallback: null
    readonly property bool loaded: image.status === Image.Ready

    Image {
        id: image

        anchors.fill: parent
        source: root.source
        fillMode: root.fillMode
        asynchronous: false
        smooth: true
        mipmap: true
        sourceSize.width: root.width * 2
        sourceSize.height: root.height * 2
    }
    Loader {
        anchors.fill: parent
        active: !root.loaded
        sourceComponent: root.fallback
    }
}
