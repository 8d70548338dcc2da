import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config

// The geo data files: the core's own updates (switch and interval), and per
// file its details, its download address (edited in a dialog with a reset
// to the default) and an update now, with a spinner while the core works.
CommonScaffold {
    id: page

    function editUrl(row, name, url, defaultUrl) {
        Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Widgets/InputDialog.qml", {
            title: name,
            value: url,
            resetValue: defaultUrl,
            maxLength: 2048,
            validator: t => geo.urlError(t)
        }).then(result => geo.setUrl(row, result));
    }

    objectName: "resourcesView"
    title: L10n.revision >= 0 ? L10n.tr("resources") : ""
    scrollTarget: list

    GeoResourcesModel {
        id: geo
    }

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: CommonScrollBar {}

        Column {
            id: column

            width: list.width

            Section {
                width: parent.width
                isFirst: true
                title: L10n.revision >= 0 ? L10n.tr("geoOptions") : ""

                OptionSwitchRow {
                    objectName: "geoAutoUpdateItem"
                    field: "geo-auto-update"
                    title: L10n.revision >= 0 ? L10n.tr("geoAutoUpdate") : ""
                }
                OptionInputRow {
                    id: interval

                    objectName: "geoIntervalItem"
                    field: "geo-update-interval"
                    title: L10n.revision >= 0 ? L10n.tr("geoAutoUpdateInterval") : ""
                    subtitle: ""
                    suffixText: L10n.revision >= 0 ? L10n.tr("hours") : ""
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: t => CoreSettingsChecks.geoInterval(t)
                    trailing: Component {
                        Text {
                            objectName: "geoIntervalText"
                            text: L10n.revision >= 0 ? L10n.tr("hoursCount", Number(interval.current)) : ""
                            font.family: Theme.font("bodyMedium").family
                            font.pixelSize: Theme.font("bodyMedium").pixelSize
                            font.weight: Font.DemiBold
                            color: Theme.onSurface
                        }
                    }
                }
            }

            ListHeader {
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("geoResources") : ""
            }

            Repeater {
                model: geo

                ItemDelegate {
                    id: resource

                    required property int index
                    required property string name
                    required property string url
                    required property string defaultUrl
                    required property string details
                    required property bool updating

                    objectName: "geoRow" + resource.index
                    width: column.width
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: false
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 12
                    bottomPadding: 12

                    background: Item {}

                    contentItem: ColumnLayout {
                        spacing: 4

                        Text {
                            Layout.fillWidth: true
                            text: resource.name
                            font: Theme.font("bodyLarge")
                            color: Theme.onSurface
                        }
                        Text {
                            objectName: "geoDetails"
                            Layout.fillWidth: true
                            visible: resource.url.length > 0
                            text: resource.details.length > 0 ? resource.details : " "
                            font: Theme.font("bodyMedium")
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "geoUrl"
                            Layout.fillWidth: true
                            visible: resource.url.length > 0
                            text: resource.url
                            font: Theme.font("bodySmall")
                            color: Theme.onSurfaceVariant
                            opacity: 0.8
                            wrapMode: Text.WrapAnywhere
                        }
                        Flow {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            visible: resource.url.length > 0
                            spacing: 12

                            CommonChip {
                                objectName: "geoEdit"
                                label: L10n.revision >= 0 ? L10n.tr("edit") : ""
                                avatarIcon: "edit"
                                onActivated: page.editUrl(resource.index, resource.name, resource.url, resource.defaultUrl)
                            }
                            CommonChip {
                                objectName: "geoSync"
                                visible: !resource.updating
                                label: L10n.revision >= 0 ? L10n.tr("sync") : ""
                                avatarIcon: "sync"
                                onActivated: geo.sync(resource.index)
                            }
                            CommonCircleLoading {
                                objectName: "geoSpinner"
                                visible: resource.updating
                                width: 30
                                height: 30
                            }
                        }
                    }
                }
            }
        }
    }
}
