import QtQuick
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Proxies

// The external providers of the running configuration: proxy providers,
// then rule providers, each with its last update, entry count, usage and
// the upload and sync chips; the bar's button updates them all.
AdaptiveSheetScaffold {
    id: root

    objectName: "providersView"
    title: L10n.revision >= 0 ? L10n.tr("providers") : ""
    implicitWidth: 360
    actions: [
        {icon: "sync", onPressed: () => providersModel.updateAll()}
    ]

    ProvidersViewModel {
        id: providersModel
    }

    Flickable {
        id: scroller

        width: parent.width
        height: parent.height
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true

        ColumnLayout {
            id: column

            width: scroller.width
            spacing: 0

            Repeater {
                model: [
                    {key: "proxyProviders", list: providersModel.proxyProviders},
                    {key: "ruleProviders", list: providersModel.ruleProviders}
                ]

                ColumnLayout {
                    id: section

                    required property var modelData

                    visible: section.modelData.list.count > 0
                    Layout.fillWidth: true
                    spacing: 0

                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.topMargin: 16
                        Layout.bottomMargin: 4
                        text: L10n.revision >= 0 ? L10n.tr(section.modelData.key) : ""
                        font: Theme.font("titleMedium", ["toBold"])
                        color: Theme.onSurfaceVariant
                    }

                    Repeater {
                        model: section.modelData.list

                        ColumnLayout {
                            id: entry

                            required property int index
                            required property string name
                            required property string info
                            required property var subscription
                            required property bool updating
                            required property bool isHttp

                            objectName: "provider_" + entry.name
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.topMargin: 8
                            spacing: 6

                            Rectangle {
                                visible: entry.index > 0
                                Layout.fillWidth: true
                                Layout.preferredHeight: 1
                                color: Theme.outlineVariant
                            }

                            EmojiText {
                                Layout.fillWidth: true
                                clip: true
                                plainText: entry.name
                                font: Theme.font("bodyLarge")
                                color: Theme.onSurface
                                elide: Text.ElideRight
                            }

                            Text {
                                visible: entry.info.length > 0
                                Layout.fillWidth: true
                                text: entry.info
                                font: Theme.font("bodyMedium")
                                color: Theme.onSurfaceVariant
                                elide: Text.ElideRight
                            }

                            SubscriptionInfoView {
                                id: usage

                                objectName: "providerUsage"
                                visible: usage.shown
                                Layout.fillWidth: true
                                subscriptionInfo: entry.subscription ?? null
                            }

                            Flow {
                                Layout.fillWidth: true
                                Layout.bottomMargin: 8
                                spacing: 8
                                layoutDirection: Qt.LeftToRight

                                CommonChip {
                                    objectName: "uploadChip"
                                    label: L10n.revision >= 0 ? L10n.tr("upload") : ""
                                    avatarIcon: "file_upload"
                                    onActivated: providersModel.upload(entry.name)
                                }

                                CommonChip {
                                    objectName: "syncChip"
                                    visible: entry.isHttp && !entry.updating
                                    label: L10n.revision >= 0 ? L10n.tr("sync") : ""
                                    avatarIcon: "sync"
                                    onActivated: providersModel.sync(entry.name)
                                }

                                CommonCircleLoading {
                                    visible: entry.isHttp && entry.updating
                                    width: 24
                                    height: 24
                                }
                            }
                        }
                    }
                }
            }

            Item {
                Layout.preferredHeight: 16
            }
        }
    }
}
