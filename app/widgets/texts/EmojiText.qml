import QtQuick
import Brisel.Theme
import Brisel.Widgets

// Text whose emoji are drawn in the emoji family; the spans come from C++.
Text {
    id: root

    property string plainText

    textFormat: Text.RichText
    text: TextTools.emojiRichText(root.plainText)
    elide: Text.ElideRight
    color: Theme.onSurface
    font: Theme.font("bodyMedium")
}
