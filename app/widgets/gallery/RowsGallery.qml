import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The rows, dialogs, editors, menus and wrappers of the library in their
// states, for the screenshot catalogue and for trying things by hand.
CommonScaffold {
    id: page

    property bool toggled: true
    property string mode: "rule"
    property string port: "7890"
    property string radioValue: "b"
    property var listEntries: ["1.1.1.1", "8.8.8.8", "1.1.1.1"]
    property var mapEntries: [{key: "example.com", value: "10.0.0.1"}, {key: "*.local", value: "192.168.1.1"}]
    property bool masked: true
    property bool following: true
    property var logLines: ["start", "connect", "ready"]

    objectName: "rowsGallery"
    title: "Rows · 行 · Строки"
    scrollTarget: list

    Flickable {
        id: list

        objectName: "rowsGalleryList"
        anchors.fill: parent
        contentHeight: content.implicitHeight + 96
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: CommonScrollBar {}

        Column {
            id: content

            width: list.width
            spacing: 8

            Section {
                width: content.width
                title: "ListItem"
                isFirst: true

                ListItem {
                    objectName: "rowPlain"
                    title: "Обычная строка с очень длинным заголовком, который не должен налезать на стрелку"
                    subtitle: "普通 · 普通の行 · plain"
                    leading: Component {
                        Icon {
                            name: "info"
                        }
                    }
                    trailing: Component {
                        Icon {
                            name: "chevron_right"
                        }
                    }
                    tapAction: () => Hosts.messages.show("plain")
                }

                ListItem {
                    objectName: "rowInert"
                    title: "Inert · 無反応"
                }

                ListItem {
                    objectName: "rowToggle"
                    form: ListItemForm.Toggle
                    title: "Переключатель системного прокси с длинным описанием"
                    subtitle: "切换 · トグル"
                    value: page.toggled
                    onUpdated: v => page.toggled = v
                }

                ListItem {
                    objectName: "rowOptions"
                    form: ListItemForm.Options
                    title: "Режим · 模式"
                    subtitle: page.mode
                    dialogTitle: "Mode"
                    options: ["rule", "global", "direct"]
                    value: page.mode
                    onUpdated: v => {
                        if (v !== undefined)
                            page.mode = v;
                    }
                }

                ListItem {
                    objectName: "rowInput"
                    form: ListItemForm.Input
                    title: "Порт · 端口 · ポート"
                    subtitle: page.port
                    dialogTitle: "Port"
                    value: page.port
                    resetValue: "7890"
                    maxLength: 5
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: text => /^\d+$/.test(text) ? "" : "digits only"
                    onUpdated: v => {
                        if (v !== undefined)
                            page.port = v;
                    }
                }

                ListItem {
                    objectName: "rowOpenList"
                    form: ListItemForm.Open
                    title: "Серверы имён · 域名服务器"
                    subtitle: page.listEntries.join(", ")
                    page: Qt.resolvedUrl("ListInputPage.qml")
                    pageProperties: ({title: "Nameserver", items: page.listEntries, maxLength: 128})
                    onUpdated: v => {
                        if (v !== undefined)
                            page.listEntries = v;
                    }
                }

                ListItem {
                    objectName: "rowOpenMap"
                    form: ListItemForm.Open
                    title: "Hosts · ホスト"
                    subtitle: page.mapEntries.length + " entries"
                    forceFull: false
                    page: Qt.resolvedUrl("MapInputPage.qml")
                    pageProperties: ({title: "Hosts", items: page.mapEntries})
                    onUpdated: v => {
                        if (v !== undefined)
                            page.mapEntries = v;
                    }
                }

                ListItem {
                    objectName: "rowRadio"
                    form: ListItemForm.Radio
                    title: "Радио · 单选"
                    radioChecked: page.radioValue === "a"
                    tapAction: () => page.radioValue = "a"
                    onRadioToggled: checked => page.radioValue = checked ? "a" : ""
                }
            }

            SectionV2 {
                width: content.width - 32
                x: 16
                title: "SectionV2"

                ListItem {
                    title: "Первая · 第一"
                }

                ListItem {
                    title: "Вторая · 第二"
                }
            }

            SectionV3 {
                width: content.width - 32
                x: 16
                title: "SectionV3"

                DecorationListItem {
                    objectName: "decoratedStart"
                    title: "Декорированная строка · 装饰行"
                    subtitle: "start"
                }

                DecorationListItem {
                    title: "middle"
                    isSelected: true
                }

                DecorationListItem {
                    title: "invalid · 無効"
                    invalid: true
                }

                SelectedDecorationListItem {
                    id: selectable

                    title: "Выбираемая строка · 可选行"
                    isEditing: true
                    onSelectedToggled: selectable.isSelected = !selectable.isSelected
                }
            }

            CommonSelectedListItem {
                id: selectedItem

                width: content.width
                title: "CommonSelectedListItem · 选择"
                isSelected: true
                onSelectedToggled: selectedItem.isSelected = !selectedItem.isSelected
                onPressedRow: selectedItem.isSelected = !selectedItem.isSelected
            }

            Flow {
                width: content.width - 32
                x: 16
                spacing: 8

                Button {
                    objectName: "galleryInputDialog"
                    text: "InputDialog"
                    onClicked: Hosts.dialogs.dialog(Qt.resolvedUrl("InputDialog.qml"), {
                        title: "Адрес подписки · 订阅地址",
                        value: "https://example.com/sub",
                        hintText: "https://",
                        resetValue: "",
                        maxLength: 2048
                    })
                }

                Button {
                    objectName: "galleryAddDialog"
                    text: "AddDialog"
                    onClicked: Hosts.dialogs.dialog(Qt.resolvedUrl("AddDialog.qml"), {
                        title: L10n.tr("add"),
                        keyField: {label: L10n.tr("key"), value: ""},
                        valueField: {label: L10n.tr("value"), value: ""},
                        keyMaxLength: 512,
                        valueMaxLength: 2048
                    })
                }

                CommonPopupBox {
                    id: menuBox

                    objectName: "galleryPopupBox"
                    popup: Component {
                        CommonPopupMenu {
                            items: [
                                {label: "Edit · 编辑", icon: "edit", onPressed: () => Hosts.messages.show("edit")},
                                {label: "Share · Поделиться", icon: "share", subItems: [
                                    {label: "Link", icon: "link", onPressed: () => Hosts.messages.show("link")},
                                    {label: "QR", icon: "content_copy", onPressed: () => Hosts.messages.show("qr")}
                                ]},
                                {label: "Disabled · 不可用", icon: "block"},
                                {label: "Delete · 删除", icon: "delete", danger: true, onPressed: () => Hosts.messages.show("delete")}
                            ]
                        }
                    }

                    IconButton {
                        objectName: "galleryMenuButton"
                        iconName: "more_vert"
                        text: "menu"
                        onClicked: menuBox.open()
                    }
                }
            }

            ListHeader {
                width: content.width
                title: "CommonTabBar"
            }

            Column {
                x: 16
                spacing: 16

                CommonTabBar {
                    objectName: "galleryTabBar"
                    width: Math.min(implicitWidth, content.width - 32)
                    values: ["rule", "global", "direct"]
                    labels: ["Правила · 规则", "Глобально · 全局", "Напрямую · 直连"]
                    groupValue: page.mode
                    thumbColor: Theme.surfaceContainerLowest
                    onValueChosen: v => page.mode = v
                }

                CommonTabBar {
                    values: ["a", "b"]
                    labels: ["A", "B (off)"]
                    disabledValues: ["b"]
                    groupValue: "a"
                    width: Math.min(implicitWidth, content.width - 32)
                    LayoutMirroring.enabled: true
                }
            }

            ListHeader {
                width: content.width
                title: "ReorderableList"
                subTitle: "long press · Ctrl+↑/↓"
            }

            ReorderableList {
                id: reorder

                objectName: "galleryReorder"
                width: content.width - 32
                x: 16
                height: 240
                model: EntryListModel {
                    Component.onCompleted: open(["Первый · 一", "Второй · 二", "Третий · 三", "Четвёртый · 四", "Пятый · 五"])
                }
                row: Component {
                    DecorationListItem {
                        property var entry: ({})

                        ItemPositionProvider.position: entry && entry.position !== undefined ? entry.position : ItemPosition.None
                        title: entry && entry.key !== undefined ? entry.key : ""
                        trailing: Component {
                            Icon {
                                name: "drag_handle"
                            }
                        }
                    }
                }
            }

            ListHeader {
                width: content.width
                title: "OpenContainer · 容器变换"
            }

            OpenContainer {
                objectName: "galleryContainer"
                x: 16
                width: content.width - 32
                height: 72
                page: "widgets/gallery_sheet"

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: Theme.secondaryContainer

                    Text {
                        anchors.fill: parent
                        anchors.margins: 16
                        verticalAlignment: Text.AlignVCenter
                        text: "Карточка раскрывается в страницу · 卡片展开为页面 · カードがページに"
                        font: Theme.font("bodyLarge")
                        color: Theme.onSecondaryContainer
                        elide: Text.ElideRight
                    }
                }
            }

            ListHeader {
                width: content.width
                title: "DisabledMask · ActivateBox"
            }

            ListItem {
                objectName: "maskSwitch"
                width: content.width
                form: ListItemForm.Toggle
                title: "DisabledMask"
                value: page.masked
                onUpdated: v => page.masked = v
            }

            RowLayout {
                width: content.width - 32
                x: 16

                DisabledMask {
                    Layout.fillWidth: true
                    implicitHeight: 56
                    disabled: page.masked

                    ActivateBox {
                        anchors.fill: parent
                        active: !page.masked

                        RowLayout {
                            anchors.fill: parent

                            TextField {
                                objectName: "maskedField"
                                Layout.fillWidth: true
                                Layout.minimumWidth: 60
                                text: "Текст остаётся · 文字保留"
                            }

                            Slider {
                                Layout.preferredWidth: 96
                                value: 0.4
                            }
                        }
                    }
                }
            }

            ListHeader {
                width: content.width
                title: "ExternalDismissible · ScrollToEndBox"
            }

            RowLayout {
                width: content.width - 32
                x: 16
                spacing: 16

                ScrollToEndBox {
                    Layout.fillWidth: true
                    implicitHeight: 120
                    controller: logList
                    dataSource: page.logLines
                    enable: page.following
                    onCancelToEnd: page.following = false

                    ListView {
                        id: logList

                        anchors.fill: parent
                        clip: true
                        model: page.logLines
                        delegate: ExternalDismissible {
                            id: line

                            required property string modelData
                            required property int index

                            width: ListView.view.width
                            effect: line.index % 2 === 0 ? DismissEffect.Normal : DismissEffect.Resize

                            Text {
                                width: line.width
                                text: line.modelData
                                color: Theme.onSurface
                                font: Theme.font("bodyMedium")
                            }
                        }
                    }
                }

                ColumnLayout {
                    Button {
                        objectName: "galleryAppendLine"
                        text: "+ line"
                        onClicked: page.logLines = page.logLines.concat(["line " + page.logLines.length])
                    }

                    Switch {
                        text: "follow"
                        checked: page.following
                        onToggled: page.following = checked
                    }
                }
            }
        }
    }
}
