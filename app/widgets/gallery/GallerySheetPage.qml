import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// Sheet content for the gallery: the adaptive frame with one action.
AdaptiveSheetScaffold {
    id: root

    objectName: "gallerySheet"
    title: "Sheet 表单 シート"
    implicitWidth: 320
    actions: []

    Column {
        width: parent.width
        padding: 16
        spacing: 12

        Text {
            text: "SheetType: " + root.sheetType
            font: Theme.font("bodyMedium")
            color: Theme.onSurface
        }

        Button {
            objectName: "sheetDone"
            text: L10n.revision >= 0 ? L10n.tr("confirm") : ""
            onClicked: root.SheetProvider.nestedPop("done")
        }
    }
}
