import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// The cards that can be added, live but inert, each with a plus button at
// its top-right corner.
AdaptiveSheetScaffold {
    id: root

    property DashboardViewModel dashboard

    objectName: "addWidgetsSheet"
    title: L10n.revision >= 0 ? L10n.tr("add") : ""
    scrollTarget: list

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: grid.implicitHeight + 32
        implicitHeight: contentHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        CellGrid {
            id: grid

            x: 16
            y: 16
            width: list.width - 32
            crossAxisCount: 8
            mainAxisSpacing: 16
            crossAxisSpacing: 16

            Repeater {
                model: root.dashboard ? root.dashboard.addable : []

                Item {
                    id: cell

                    required property var modelData

                    GridItem.crossAxisCellCount: modelData.columns
                    implicitHeight: root.dashboard.widgetHeight(modelData.rows, Theme.ap(80), Theme.mAp(14))

                    ActivateBox {
                        anchors.fill: parent
                        active: false

                        Loader {
                            anchors.fill: parent
                            source: Qt.resolvedUrl(cell.modelData.card + ".qml")
                        }
                    }
                    RoundButton {
                        objectName: "addCard_" + cell.modelData.name
                        x: parent.width - width + 8
                        y: -8
                        width: 24
                        height: 24
                        padding: 0
                        Material.background: Theme.primary
                        contentItem: Icon {
                            name: "add"
                            size: 18
                            color: Theme.onPrimary
                        }
                        onClicked: root.dashboard.add(cell.modelData.name)
                    }
                }
            }
        }
    }
}
