import QtQuick
import Brisel.Widgets

// A tappable edition picture; a plain glyph stands in for a missing one.
// `label` names it to the accessibility tree (the picture itself is
// decoration).
Item {
    id: button

    property url source
    property real imageSize: 24
    // The drawn icon (LineIcon's names) for a missing picture.
    property string fallbackIcon
    // Or a glyph of the icon font (Icon's names), used when set.
    property string fallbackGlyph
    property string label
    // The ring's corner radius (round by default).
    property real ringRadius: Math.min(width, height) / 2
    signal tapped

    EditionImage {
        Accessible.ignored: true
        anchors.centerIn: parent
        width: button.imageSize
        height: button.imageSize
        source: button.source
        fallback: button.fallbackGlyph.length > 0 ? glyph : drawn
    }
    Component {
        id: drawn

        LineIcon {
            name: button.fallbackIcon
        }
    }
    Component {
        id: glyph

        Icon {
            objectName: "fallbackGlyph"
            name: button.fallbackGlyph
            size: button.imageSize
            color: "black"
        }
    }
    // Gives the button the keyboard focus (a dialog's close button).
    function takeFocus() {
        control.forceActiveFocus(Qt.PopupFocusReason);
    }

    TapControl {
        id: control

        objectName: button.objectName.length > 0 ? button.objectName + "Control" : ""
        anchors.fill: parent
        text: button.label
        ringRadius: button.ringRadius
        onActivated: button.tapped()
    }
}
