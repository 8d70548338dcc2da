import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// The first page: the chosen cards on a responsive grid (8, 12 or 16
// columns), the start button and the core status. The edit mode (a back
// layer) reorders, removes and adds cards, saving each change at once.
CommonScaffold {
    id: page

    readonly property DashboardViewModel dashboard: DashboardViewModel {}
    readonly property real gridWidth: Math.min(1120, page.width - 32)
    readonly property int columns: page.dashboard.columnsFor(page.gridWidth)
    readonly property real spacing: Theme.mAp(14)

    function currentNames() {
        const grid = editLoader.item;
        return grid ? grid.controller.snapshot.map(item => item.name) : page.dashboard.cardNames;
    }

    function leaveEdit() {
        page.dashboard.saveAndExit(page.currentNames());
    }

    objectName: "dashboardView"
    title: L10n.revision >= 0 ? L10n.tr("dashboard") : ""
    scrollTarget: body
    floatingActionButton: Component {
        StartButton {}
    }

    actions: [
        CoreStatusButton {
            visible: !page.dashboard.editing
        },
        IconButton {
            objectName: "editDashboard"
            visible: !page.dashboard.editing
            iconName: "edit"
            onClicked: page.dashboard.enterEdit()
        },
        IconButton {
            objectName: "addDashboardCard"
            visible: page.dashboard.editing && page.dashboard.addable.length > 0
            iconName: "add"
            onClicked: Hosts.sheets.sheet(Qt.resolvedUrl("AddWidgetsSheet.qml"), {dashboard: page.dashboard}, {})
        },
        IconButton {
            objectName: "saveDashboard"
            visible: page.dashboard.editing
            iconName: "save"
            onClicked: page.leaveEdit()
        }
    ]

    BackLayerScope {
        objectName: "editLayer"
        active: page.dashboard.editing
        onBack: page.leaveEdit()
    }

    Flickable {
        id: body

        objectName: "dashboardBody"
        anchors.fill: parent
        contentHeight: holder.height + 16 + 88
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: CommonScrollBar {}

        Item {
            id: holder

            x: (body.width - page.gridWidth) / 2
            y: 16
            width: page.gridWidth
            height: page.dashboard.editing ? (editLoader.item ? editLoader.item.implicitHeight : 0) : grid.implicitHeight

            CellGrid {
                id: grid

                objectName: "dashboardGrid"
                visible: !page.dashboard.editing
                width: parent.width
                crossAxisCount: page.columns
                mainAxisSpacing: page.spacing
                crossAxisSpacing: page.spacing

                Repeater {
                    model: page.dashboard.editing ? [] : page.dashboard.cards

                    Item {
                        id: cell

                        required property var modelData

                        objectName: "card_" + modelData.name
                        GridItem.crossAxisCellCount: modelData.columns
                        implicitHeight: page.dashboard.widgetHeight(modelData.rows, Theme.ap(80), Theme.mAp(14))

                        Loader {
                            anchors.fill: parent
                            source: Qt.resolvedUrl(cell.modelData.card + ".qml")
                        }
                    }
                }
            }

            Loader {
                id: editLoader

                width: parent.width
                active: page.dashboard.editing
                sourceComponent: EditableGrid {
                    objectName: "dashboardEditGrid"
                    width: holder.width
                    crossAxisCount: page.columns
                    mainAxisSpacing: page.spacing
                    crossAxisSpacing: page.spacing
                    items: page.dashboard.cards.map(card => ({crossAxisCellCount: card.columns, mainAxisCellCount: 0,
                        name: card.name, card: card.card, rows: card.rows}))
                    delegate: Component {
                        Item {
                            id: editCell

                            property var modelData

                            implicitHeight: modelData ? page.dashboard.widgetHeight(modelData.rows, Theme.ap(80), Theme.mAp(14)) : 0

                            Loader {
                                anchors.fill: parent
                                source: editCell.modelData ? Qt.resolvedUrl(editCell.modelData.card + ".qml") : ""
                            }
                        }
                    }
                    onSave: page.dashboard.save(controller.snapshot.map(item => item.name))

                    Connections {
                        target: page.dashboard
                        function onCardsChanged() {
                            // A card added from the sheet joins the grid at its end.
                            const names = page.currentNames();
                            for (const card of page.dashboard.cards) {
                                if (names.indexOf(card.name) < 0)
                                    editLoader.item.controller.handleAdd({crossAxisCellCount: card.columns,
                                        mainAxisCellCount: 0, name: card.name, card: card.card, rows: card.rows});
                            }
                        }
                    }
                }
            }
        }
    }
}
