import QtQuick
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// Memory used by the client and, while connected, the core; read every 2 s
// while shown. A press asks the core to collect garbage.
LiveCard {
    id: root

    readonly property MemoryModel memory: MemoryModel {
        view: root
    }

    objectName: "memoryInfoCard"
    label: L10n.revision >= 0 ? L10n.tr("memoryInfo") : ""
    icon: "tune"
    pressable: true
    layer.enabled: true
    onTapped: root.memory.collectGarbage()

    RowLayout {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.bottomMargin: 12
        height: Theme.bodyMediumHeight + 2
        // The amount as written everywhere ("235.8MB"): the unit follows
        // the value at once, only in a lighter colour.
        spacing: 0

        Text {
            objectName: "memoryValue"
            text: root.memory.value
            font: Theme.font("bodyMedium")
            color: Theme.onSurface
        }
        Text {
            text: root.memory.unit
            font: Theme.font("bodyMedium")
            color: Theme.onSurfaceVariant
        }
    }
}
