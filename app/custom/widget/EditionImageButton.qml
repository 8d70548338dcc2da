import QtQuick
import Brisel.Widgets

// A tappable edition picture; a plain glyph stands in for a missing one.
Item {
    id: button

    property url source
    property real imageSize: 24
    // The drawn icon (LineIcon's names) for a missing picture.
    property string fallbackIcon
    // Or a glyph of the icon font (Icon's names), used when set.
    property string fallbackGlyph
    signal tapped

    EditionImage {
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
    TapHandler {
        onTapped: button.tapped()
    }
}
