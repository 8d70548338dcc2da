import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Proxies

// The proxies page's view settings in a sheet: style, sort, layout, card
// size and, for the list style, the header icons. A choice takes effect at
// once.
AdaptiveSheetScaffold {
    id: root

    objectName: "proxiesSetting"
    title: L10n.revision >= 0 ? L10n.tr("settings") : ""
    implicitWidth: 360

    ProxiesStyleModel {
        id: style
    }

    // A run-time key: the catalogue's text, else the name itself.
    function runtimeText(key) {
        return L10n.revision >= 0 ? L10n.tr(key) : key;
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
                    {title: "style", field: "type", current: style.styleType, withIcon: true, options: [
                        {value: "tab", key: "tab", icon: "view_carousel"},
                        {value: "list", key: "list", icon: "list"}]},
                    {title: "sort", field: "sortType", current: style.sortType, withIcon: true, options: [
                        {value: "none", key: "defaultText", icon: "sort"},
                        {value: "delay", key: "delay", icon: "network_check"},
                        {value: "name", key: "name", icon: "sort_by_alpha"}]},
                    {title: "layout", field: "layout", current: style.layoutName, withIcon: false, options: [
                        {value: "loose", key: "loose"},
                        {value: "standard", key: "standard"},
                        {value: "tight", key: "tight"}]},
                    {title: "size", field: "cardType", current: style.cardType, withIcon: false, options: [
                        {value: "expand", key: "expand"},
                        {value: "shrink", key: "shrink"},
                        {value: "min", key: "min"}]},
                    {title: "iconStyle", field: "iconStyle", current: style.iconStyle, withIcon: false, options: [
                        {value: "none", key: "none"},
                        {value: "standard", key: "standard"},
                        {value: "icon", key: "onlyIcon"}]}
                ]

                ColumnLayout {
                    id: section

                    required property var modelData
                    required property int index

                    visible: section.modelData.field !== "iconStyle" || style.styleType === "list"
                    objectName: "section_" + section.modelData.field
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.topMargin: section.index === 0 ? 16 : 8
                        text: root.runtimeText(section.modelData.title)
                        font: Theme.font("titleMedium", ["toBold"])
                        color: Theme.onSurfaceVariant
                    }

                    Flickable {
                        Layout.fillWidth: true
                        Layout.preferredHeight: cards.implicitHeight
                        contentWidth: cards.implicitWidth + 32
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true

                        Row {
                            id: cards

                            x: 16
                            spacing: 16

                            Repeater {
                                model: section.modelData.options

                                Loader {
                                    id: option

                                    required property var modelData

                                    sourceComponent: section.modelData.withIcon ? infoCard : textCard

                                    Component {
                                        id: infoCard

                                        SettingInfoCard {
                                            objectName: "option_" + section.modelData.field + "_" + option.modelData.value
                                            label: root.runtimeText(option.modelData.key)
                                            iconName: option.modelData.icon
                                            isSelected: section.modelData.current === option.modelData.value
                                            onTapped: style.setField(section.modelData.field, option.modelData.value)
                                        }
                                    }

                                    Component {
                                        id: textCard

                                        SettingTextCard {
                                            objectName: "option_" + section.modelData.field + "_" + option.modelData.value
                                            label: root.runtimeText(option.modelData.key)
                                            isSelected: section.modelData.current === option.modelData.value
                                            onTapped: style.setField(section.modelData.field, option.modelData.value)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Item {
                Layout.preferredHeight: 32
            }
        }
    }
}
