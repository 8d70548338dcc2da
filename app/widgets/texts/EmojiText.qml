import QtQuick
import Brisel.Theme
import Brisel.Widgets

// Text whose emoji are drawn in the emoji family; the spans come from C++.
// A text without emoji stays plain text (cheaper to lay out, and it keeps
// its line limit and elision).
Text {
    id: root

    property string plainText
    readonly property bool hasEmoji: TextTools.hasEmoji(root.plainText)

    textFormat: root.hasEmoji ? Text.RichText : Text.PlainText
    text: root.hasEmoji ? TextTools.emojiRichText(root.plainText) : root.plainText
    elide: Text.ElideRight
    color: Theme.onSurface
    font: Theme.font("bodyMedium")
}
