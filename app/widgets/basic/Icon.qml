import QtQuick
import Brisel.Theme

// One glyph of the icon font, by the name the icon table knows.
Text {
    id: root

    property string name: "image"
    property real size: 24

    text: Icons.glyph(root.name)
    font.family: Icons.family
    font.pixelSize: root.size
    color: Theme.onSurfaceVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: root.size
    height: root.size
}
