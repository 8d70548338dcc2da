import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The palette dialog of the theme settings: the picker in a 300 px box,
// closing with the picked colour on confirmation.
CommonDialog {
    id: dialog

    property color color: "#FFB700"
    // [hue, chroma, tone] to start from in place of `color`, or null.
    property var startHct: null
    property string variant: "content"

    objectName: "paletteDialog"
    title: L10n.revision >= 0 ? L10n.tr("palette") : ""
    actions: [
        Button {
            objectName: "paletteCancel"
            flat: true
            text: L10n.revision >= 0 ? L10n.tr("cancel") : ""
            onClicked: dialog.SheetProvider.nestedPop(undefined)
        },
        Button {
            objectName: "paletteConfirm"
            flat: true
            text: L10n.revision >= 0 ? L10n.tr("confirm") : ""
            onClicked: dialog.SheetProvider.nestedPop(picker.color)
        }
    ]

    ColorPalette {
        id: picker

        objectName: "colorPalette"
        width: 300
        color: dialog.color
        startHct: dialog.startHct
        variant: dialog.variant
    }
}
