import QtQuick
import Brisel.Theme
import Brisel.Widgets

// Lays its content out with a scheme generated from `primaryColor` (nothing
// given: the system colour) in the surrounding brightness; the content reads
// the colours from `scheme`.
Item {
    id: root

    // A colour, or undefined for the system colour.
    property var primaryColor
    // The scheme variant of the theme settings.
    property string variant: "content"
    property bool dark: Theme.dark
    readonly property var scheme: ColorSchemes.generate(root.primaryColor, root.dark, root.variant)
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }
}
