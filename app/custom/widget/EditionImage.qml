import QtQuick

// An edition picture with its drawn stand-in: while the picture cannot be
// loaded, `fallback` shows in the same box, so the layout never shifts.
// A picture that carries meaning (a flag, a state) says it in `label`, its
// accessible name; without one it is decoration, hidden from the
// accessibility tree with its stand-in.
Item {
    id: root

    property url source
    property int fillMode: Image.PreserveAspectFit
    property Component fallback: null
    property string label
    readonly property bool loaded: image.status === Image.Ready

    Accessible.role: Accessible.Graphic
    Accessible.name: root.label
    Accessible.ignored: root.label.length === 0

    Image {
        id: image

        Accessible.ignored: true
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
        Accessible.ignored: true
        anchors.fill: parent
        active: !root.loaded
        sourceComponent: root.fallback
    }
}
