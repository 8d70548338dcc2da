import QtQuick
import Brisel.Widgets

// Draws its child grey and lighter while `disabled` (a colour matrix; at
// reduced opacity under the software renderer). The child stays the same
// item, so its state survives; the mask takes no input by itself (pair it
// with an ActivateBox).
Item {
    id: root

    property bool disabled: false
    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        objectName: "maskHolder"
        anchors.fill: parent
        opacity: root.disabled && root.software ? 0.5 : 1
        layer.enabled: root.disabled && !root.software
        layer.effect: ShaderEffect {
            fragmentShader: "qrc:/qt/qml/Brisel/Widgets/shaders/disabled_mask.frag.qsb"
        }
    }
}
