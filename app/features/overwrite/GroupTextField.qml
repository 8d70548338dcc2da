import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The borderless, end-aligned text field of a group editor row.
TextField {
    implicitWidth: 180
    horizontalAlignment: TextInput.AlignRight
    background: null
    font: Theme.font("bodyLarge")
    color: Theme.onSurface
    placeholderTextColor: Theme.onSurfaceVariant
}
