import QtQuick
import QtQuick.Layouts
import Brisel.Theme

// The header over a group of rows of the rule editor.
Text {
    Layout.fillWidth: true
    Layout.topMargin: 16
    Layout.bottomMargin: 8
    Layout.leftMargin: 4
    font: Theme.font("titleSmall")
    color: Theme.primary
    elide: Text.ElideRight
}
