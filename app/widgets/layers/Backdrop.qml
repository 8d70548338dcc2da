import QtQuick
import Qt5Compat.GraphicalEffects

// What lies behind a dialog or sheet: dimmed, and blurred (a Gaussian of
// sigma 5) while `blur` is on. The blur samples the page only while shown;
// Qt Quick's software backend draws no shader effects, so there the dim
// alone remains. Accessibility tools see the part `region` as one button
// (`label`, `hint`) whose press is `activated`.
Item {
    id: root

    // The accessible part: all of it unless a sheet's panel takes an edge.
    property rect region: Qt.rect(0, 0, root.width, root.height)
    property string label: "Dismiss"
    property string hint
    signal activated

    property Item source
    property bool blur: true
    property real dim: 0.38
    property real progress: 1
    readonly property bool blurring: root.blur && root.source !== null && root.visible
                                     && root.GraphicsInfo.api !== GraphicsInfo.Software

    ShaderEffectSource {
        id: snapshot

        anchors.fill: parent
        sourceItem: root.blurring ? root.source : null
        live: root.blurring
        visible: false
    }

    GaussianBlur {
        objectName: "backdropBlur"
        anchors.fill: parent
        source: snapshot
        visible: root.blurring
        radius: 12
        samples: 25
        deviation: 5
        opacity: root.progress
    }

    Rectangle {
        objectName: "backdropDim"
        anchors.fill: parent
        color: "black"
        opacity: root.dim * root.progress
    }

    Item {
        objectName: "backdropRegion"
        x: root.region.x
        y: root.region.y
        width: root.region.width
        height: root.region.height
        Accessible.role: Accessible.Button
        Accessible.name: root.label
        Accessible.description: root.hint
        Accessible.onPressAction: root.activated()
    }
}
