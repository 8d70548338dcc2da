import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The moving and drawn parts of the library: the tick builder, the busy
// indicator, both charts with live data and the cell grid in its view and
// edit modes.
CommonScaffold {
    id: page

    objectName: "chartsGallery"
    title: "Charts · 图表 · グラフ · Графики"
    scrollTarget: list

    function tr(key) {
        return L10n.revision >= 0 ? L10n.tr(key) : "";
    }

    Flickable {
        id: list

        objectName: "chartsGalleryList"
        anchors.fill: parent
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content

            x: 16
            width: list.width - 32
            spacing: 16

            RowLayout {
                spacing: 24

                TickBuilder {
                    id: ticks

                    objectName: "galleryTicks"
                    duration: 1000
                    implicitWidth: tickText.implicitWidth
                    implicitHeight: tickText.implicitHeight

                    Text {
                        id: tickText

                        text: page.tr("loading") + " · " + ticks.tick
                        font: Theme.font("titleMedium")
                        color: Theme.onSurface
                    }
                }

                CommonCircleLoading {
                    objectName: "galleryLoading"
                }

                Item {
                    implicitWidth: 30
                    implicitHeight: 30

                    CommonCircleLoading {
                        anchors.fill: parent
                        color: Theme.tertiary
                    }
                }
            }

            // Live samples: one new point a second, the oldest dropped.
            ViewTimer {
                id: sampler

                property int n: 0
                property var samples: [3, 8, 5, 12, 9, 14, 7, 10, 16, 11]

                interval: 1000
                repeat: true
                running: true
                onTriggered: {
                    sampler.n += 1;
                    const next = sampler.samples.slice(1);
                    next.push(8 + 7 * Math.sin(sampler.n * 0.9));
                    sampler.samples = next;
                }
            }

            CommonCard {
                Layout.fillWidth: true
                Layout.preferredHeight: 180
                infoLabel: page.tr("networkSpeed")
                infoIcon: "wifi"

                LineChart {
                    objectName: "galleryLineChart"
                    width: parent.width
                    height: 110
                    color: Theme.primary
                    duration: 0
                    gradient: true
                    points: sampler.samples.map((y, i) => Qt.point(i, y))
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                CommonCard {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 180
                    infoLabel: page.tr("trafficUsage")
                    infoIcon: "dns"

                    RowLayout {
                        width: parent.width
                        height: 110
                        spacing: 16

                        DonutChart {
                            objectName: "galleryDonut"
                            Layout.preferredWidth: 100
                            Layout.preferredHeight: 100
                            Layout.leftMargin: 16
                            textScale: Theme.textScale
                            items: [
                                {value: 3 + sampler.n % 4, color: Theme.primary},
                                {value: 1, color: Theme.tertiary}
                            ]
                        }

                        Column {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                text: "● " + page.tr("upload")
                                color: Theme.primary
                                font: Theme.font("bodyMedium")
                            }
                            Text {
                                text: "● " + page.tr("download")
                                color: Theme.tertiary
                                font: Theme.font("bodyMedium")
                            }
                        }
                    }
                }

                DonutChart {
                    Layout.preferredWidth: 100
                    Layout.preferredHeight: 60
                    items: [
                        {value: 0, color: Theme.secondary},
                        {value: 0, color: Theme.error},
                        {value: 4, color: Theme.primary}
                    ]
                }
            }

            Text {
                text: page.tr("edit") + " ✕"
                font: Theme.font("titleMedium")
                color: Theme.onSurface
            }

            CellGrid {
                objectName: "galleryCellGrid"
                Layout.fillWidth: true
                Layout.maximumWidth: 560
                Layout.preferredHeight: implicitHeight
                crossAxisCount: 4
                mainAxisSpacing: 12
                crossAxisSpacing: 12

                Repeater {
                    model: [
                        {span: 2, cells: 1, label: "2 × 1"},
                        {span: 1, cells: 2, label: "1 × 2"},
                        {span: 1, cells: 1, label: "1 × 1"},
                        {span: 1, cells: 1, label: "1 × 1"},
                        {span: 2, cells: 0, label: "2 × auto · 自动 · авто"},
                        {span: 4, cells: 1, label: "4 × 1"}
                    ]

                    CommonCard {
                        required property var modelData

                        GridItem.crossAxisCellCount: modelData.span
                        GridItem.mainAxisCellCount: modelData.cells
                        type: 1
                        infoLabel: modelData.label
                        implicitHeight: 72
                    }
                }
            }

            EditableGrid {
                id: editable

                objectName: "galleryEditableGrid"
                Layout.fillWidth: true
                Layout.maximumWidth: 560
                Layout.preferredHeight: implicitHeight
                crossAxisCount: 4
                mainAxisSpacing: 12
                crossAxisSpacing: 12
                items: [
                    {crossAxisCellCount: 2, mainAxisCellCount: 1, label: "A"},
                    {crossAxisCellCount: 1, mainAxisCellCount: 1, label: "B"},
                    {crossAxisCellCount: 1, mainAxisCellCount: 2, label: "C"},
                    {crossAxisCellCount: 2, mainAxisCellCount: 1, label: "D"},
                    {crossAxisCellCount: 1, mainAxisCellCount: 1, label: "E"}
                ]
                delegate: Component {
                    CommonCard {
                        property var modelData

                        type: 0
                        infoLabel: modelData ? modelData.label : ""
                        infoIcon: "drag_handle"
                    }
                }
                onSave: Hosts.messages.show(editable.controller.snapshot.map(i => i.label).join(" "))
            }

            Button {
                objectName: "galleryGridAdd"
                text: page.tr("add")
                onClicked: editable.controller.handleAdd({crossAxisCellCount: 1, mainAxisCellCount: 1,
                    label: String.fromCharCode(65 + editable.controller.length)})
            }
        }
    }
}
