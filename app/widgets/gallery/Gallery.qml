import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// Every component of the library in the states it has, for the screenshot
// catalogue and for trying things by hand.
CommonScaffold {
    id: page

    objectName: "gallery"
    title: "Gallery · 组件 · コンポーネント · Компоненты"
    searchEnabled: true
    autoAddSearch: true
    reportsKeywords: true
    scrollTarget: list
    actions: [
        IconButton {
            objectName: "galleryRefresh"
            iconName: "refresh"
            text: "refresh"
            onClicked: page.isLoading = !page.isLoading
        }
    ]
    floatingActionButton: Component {
        CommonFloatingActionButton {
            objectName: "galleryFab"
            iconName: "add"
            label: L10n.revision >= 0 ? L10n.tr("add") : ""
            onClicked: Hosts.messages.show(L10n.tr("add"))
        }
    }

    Flickable {
        id: list

        objectName: "galleryList"
        anchors.fill: parent
        contentHeight: content.implicitHeight + 96
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content

            x: 16
            width: list.width - 32
            spacing: 12

            Text {
                text: L10n.revision >= 0 ? L10n.tr("noData") + " · " + L10n.tr("preview") : ""
                font: Theme.font("titleMedium")
                color: Theme.onSurface
            }

            Flow {
                Layout.fillWidth: true
                spacing: 12

                Repeater {
                    model: [
                        {type: 0, selected: false, error: false},
                        {type: 0, selected: true, error: false},
                        {type: 0, selected: false, error: true},
                        {type: 0, selected: true, error: true},
                        {type: 1, selected: false, error: false},
                        {type: 1, selected: true, error: false},
                        {type: 1, selected: false, error: true}
                    ]

                    CommonCard {
                        id: card

                        required property var modelData
                        required property int index

                        objectName: "galleryCard" + index
                        width: 150
                        height: 96
                        type: modelData.type
                        isSelected: modelData.selected
                        isError: modelData.error
                        pressable: true
                        infoLabel: (modelData.type === 0 ? "Plain 普通" : "Filled 填充") + (modelData.error ? " ⚠" : "")
                        infoIcon: "dns"
                        selectView: Component {
                            Item {
                                SelectIcon {
                                    anchors.right: parent.right
                                    anchors.top: parent.top
                                    anchors.margins: 8
                                }
                            }
                        }
                        onTapped: Hosts.messages.show(infoLabel)

                        Text {
                            x: 16
                            y: 8
                            text: modelData.selected ? "✓ selected" : "idle"
                            color: card.look.foreground
                            font: Theme.font("bodySmall")
                        }
                    }
                }
            }

            CommonCard {
                objectName: "galleryStaticCard"
                Layout.fillWidth: true
                infoLabel: "A card that cannot be pressed, with a header long enough to be cut off at the end: 这是一段很长的中文标题，用于检查省略号"
                infoIcon: "info"
                Layout.preferredHeight: 72
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8

                CommonChip {
                    objectName: "galleryChipAction"
                    label: "Action 操作"
                    avatarIcon: "filter_list"
                    onActivated: page.addKeyword("アクション")
                }

                CommonChip {
                    objectName: "galleryChipAdd"
                    label: "Add keyword"
                    onActivated: page.addKeyword("ключ")
                }

                CommonChip {
                    type: 1
                    label: "Delete 删除"
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8

                SettingInfoCard {
                    label: "TUN"
                    iconName: "lock"
                    isSelected: true
                }

                SettingInfoCard {
                    label: "Системный прокси"
                    iconName: "wifi"
                }

                SettingTextCard {
                    label: "规则 Rule"
                    isSelected: true
                }

                SettingTextCard {
                    label: "グローバル"
                }
            }

            EmojiText {
                objectName: "galleryEmoji"
                Layout.fillWidth: true
                plainText: "Flags 🇯🇵🇨🇳🇷🇺 faces 😀👩‍💻 and 東京 · Москва · 上海"
            }

            TooltipText {
                objectName: "galleryTooltipText"
                Layout.fillWidth: true
                text: "A one-line text that is far too long for its space, so it ends in an ellipsis and offers a tooltip — очень длинная строка — とても長い行です"
            }

            Row {
                spacing: 8

                Repeater {
                    model: ["search", "close", "arrow_back", "check", "expand_more", "delete", "settings", "language"]

                    Icon {
                        required property string modelData

                        name: modelData
                    }
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8

                Button {
                    objectName: "galleryOpenSheet"
                    text: "showSheet"
                    onClicked: Hosts.sheets.sheet("widgets/gallery_sheet", {}, {})
                }

                Button {
                    objectName: "galleryOpenExtend"
                    text: "showExtend"
                    onClicked: Hosts.sheets.extend("widgets/gallery_sheet", {}, {})
                }

                Button {
                    objectName: "galleryOpenMessage"
                    text: L10n.revision >= 0 ? L10n.tr("tip") : ""
                    onClicked: Hosts.dialogs.messageBox("消息 · メッセージ · Сообщение")
                }

                Button {
                    objectName: "galleryShowBar"
                    text: "Message bar"
                    onClicked: Hosts.messages.show("已保存 · 保存しました · Сохранено")
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 16

                Repeater {
                    model: ["log", "proxy", "data", "profile", "script", "rule", "connection"]

                    NullStatus {
                        id: emptyState

                        required property string modelData
                        readonly property string pictureKind: emptyState.modelData

                        width: 200
                        height: 240
                        label: L10n.revision >= 0 ? L10n.tr("noData") : ""
                        illustration: Component {
                            EmptyIllustration {
                                kind: emptyState.pictureKind
                            }
                        }
                    }
                }
            }

            Row {
                spacing: 24

                CommonExpandIcon {
                    objectName: "galleryExpand"
                    expand: expandToggle.checked
                }

                Switch {
                    id: expandToggle

                    objectName: "galleryExpandToggle"
                    text: "expand"
                }

                FadeBox {
                    width: 120
                    height: 32
                    kind: 1
                    key: expandToggle.checked
                    sourceComponent: Component {
                        Text {
                            text: expandToggle.checked ? "展开 open" : "收起 closed"
                            color: Theme.onSurface
                            font: Theme.font("bodyMedium")
                        }
                    }
                }
            }

            MoreActionButton {
                Layout.fillWidth: true
                label: L10n.revision >= 0 ? L10n.tr("more") : ""
                onTapped: Hosts.navigator.push("widgets/gallery_sheet", {})
            }

            MoreActionButton {
                objectName: "galleryRows"
                Layout.fillWidth: true
                label: "Rows · 行 · Строки"
                onTapped: Hosts.navigator.push("widgets/gallery_rows", {})
            }
        }
    }
}
