import QtQuick

// A tappable edition picture; a plain glyph stands in for a missing one.
Item {
    id: button

    property url source
    property real imageSize: 24
    // The drawn icon (LineIcon's names) for a missing picture.
    property string fallbackIcon
    signal tapped

    EditionImage {
        anchors.centerIn: parent
        width: button.imageSize
        height: button.imageSize
        source: button.source
        fallback: Component {
            LineIcon {
                name: button.fallbackIcon
            }
        }
    }
    TapHandler {
        onTapped: button.tapped()
    }
}
