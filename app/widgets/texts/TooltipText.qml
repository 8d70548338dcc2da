import QtQuick
import QtQuick.Controls
import Brisel.Theme

// One line of text; when it is cut, a long press (or keyboard focus) shows
// the whole text as a tooltip above it.
Text {
    id: root

    // The layout of this very text decides: the tooltip is offered exactly
    // when the ellipsis is drawn.
    readonly property bool showsTooltip: root.truncated

    maximumLineCount: 1
    elide: Text.ElideRight
    // What it shows may come from outside: never markup.
    textFormat: Text.PlainText
    color: Theme.onSurfaceVariant
    font: Theme.font("bodyMedium")

    ToolTip {
        id: tip

        objectName: "tooltip"
        text: root.text
        visible: false
        y: -height - 4
    }

    TapHandler {
        enabled: root.showsTooltip
        onLongPressed: tip.visible = true
        onTapped: tip.visible = false
    }
}
