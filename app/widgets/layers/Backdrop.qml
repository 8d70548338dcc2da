import QtQuick
import Qt5Compat.GraphicalEffects

// What lies behind a dialog or sheet: dimmed, and blurred (a Gaussian of
// sigma 5) while `blur` is on. The blur samples the page only while shown;
// Qt Quick's software backend draws no shader effects, so there the dim
// alone remains.
Item {
    id: root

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
}
