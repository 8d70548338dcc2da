import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Theme

// The interface's look: theme mode, seed colours and scheme variant, pure
// black and text scaling.
BaseScaffold {
    id: page

    readonly property alias model: theme

    readonly property var modes: [
        {mode: "system", icon: "auto_mode", key: "auto"},
        {mode: "light", icon: "light_mode", key: "light"},
        {mode: "dark", icon: "dark_mode", key: "dark"}
    ]

    function chooseVariant() {
        Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Widgets/OptionsDialog.qml", {
            title: L10n.tr("colorSchemes"),
            options: theme.schemeVariants,
            value: theme.schemeVariant,
            textBuilder: v => L10n.tr(v + "Scheme")
        }).then(result => {
            if (result !== undefined && result !== null)
                theme.setSchemeVariant(result);
        });
    }

    function addColor() {
        Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Widgets/PaletteDialog.qml", {
            startHct: theme.paletteStart,
            variant: theme.schemeVariant
        }).then(result => {
            if (result !== undefined && result !== null)
                theme.addColor(result);
        });
    }

    objectName: "themeView"
    title: L10n.revision >= 0 ? L10n.tr("theme") : ""
    scrollTarget: scroller

    ThemeViewModel {
        id: theme
    }

    // A back action first leaves delete mode.
    BackLayerScope {
        active: theme.deleteMode
        onBack: theme.cancelDelete()
    }

    Flickable {
        id: scroller

        objectName: "themeScroller"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: CommonScrollBar {}

        ColumnLayout {
            id: column

            // Capped and centred in a wide window.
            x: (scroller.width - width) / 2
            width: Theme.contentWidth(scroller.width)
            spacing: 16

            ItemCard {
                objectName: "themeModeCard"
                Layout.fillWidth: true
                label: L10n.revision >= 0 ? L10n.tr("themeMode") : ""
                iconName: "brightness_high"

                ListView {
                    objectName: "themeModes"
                    x: 16
                    width: parent.width - 32
                    height: Theme.ap(56)
                    orientation: ListView.Horizontal
                    spacing: 16
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.modes

                    delegate: CommonCard {
                        required property var modelData

                        objectName: "themeMode_" + modelData.mode
                        height: ListView.view.height
                        pressable: true
                        isSelected: theme.themeMode === modelData.mode
                        Accessible.name: L10n.revision >= 0 ? L10n.tr(modelData.key) : ""
                        onTapped: theme.setThemeMode(modelData.mode)

                        RowLayout {
                            height: parent.height
                            spacing: 8

                            Item {
                                implicitWidth: 8
                            }

                            Icon {
                                name: modelData.icon
                                color: Theme.onSurfaceVariant
                            }

                            Text {
                                text: L10n.revision >= 0 ? L10n.tr(modelData.key) : ""
                                font: Theme.font("bodyLarge")
                                color: Theme.onSurface
                            }

                            Item {
                                implicitWidth: 8
                            }
                        }
                    }
                }

                // The interface renders light whatever is chosen; the card
                // says so rather than let Auto and Dark seem broken.
                Text {
                    objectName: "themeModeNote"
                    x: 16
                    y: Theme.ap(56) + 12
                    width: parent.width - 32
                    text: L10n.revision >= 0 ? L10n.tr("themeModeDesc") : ""
                    font: Theme.font("bodySmall")
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.WordWrap
                }
            }

            ItemCard {
                id: colorCard

                objectName: "themeColorCard"
                Layout.fillWidth: true
                label: L10n.revision >= 0 ? L10n.tr("themeColor") : ""
                iconName: "palette"
                actions: [
                    CommonMinFilledButtonTheme {
                        Row {
                            spacing: 8

                            Button {
                                objectName: "themeVariantButton"
                                visible: !theme.deleteMode
                                highlighted: true
                                text: L10n.revision >= 0 ? L10n.tr(theme.schemeVariant + "Scheme") : ""
                                onClicked: page.chooseVariant()
                            }

                            Button {
                                objectName: "themeDeleteCancel"
                                visible: theme.deleteMode
                                highlighted: true
                                text: L10n.revision >= 0 ? L10n.tr("cancel") : ""
                                onClicked: theme.cancelDelete()
                            }

                            CommonMinIconButtonTheme {
                                visible: !theme.deleteMode && !theme.defaultColors
                                anchors.verticalCenter: parent.verticalCenter

                                IconButton {
                                    objectName: "themeReset"
                                    iconName: "replay"
                                    tonal: true
                                    Accessible.name: "reset"
                                    onClicked: theme.reset()
                                }
                            }
                        }
                    }
                ]

                Flow {
                    id: swatchFlow

                    readonly property real side: theme.swatchSide(swatchFlow.width)

                    objectName: "themeSwatches"
                    x: 16
                    width: colorCard.width - 32
                    spacing: 16

                    Repeater {
                        model: theme.swatches

                        Item {
                            id: cell

                            required property var modelData
                            required property int index

                            objectName: "swatch" + index
                            width: swatchFlow.side
                            height: swatchFlow.side

                            EffectGestureDetector {
                                anchors.fill: parent
                                onLongPressed: theme.markSwatch(cell.index)

                                ColorSchemeBox {
                                    objectName: "swatchBox" + cell.index
                                    width: 88
                                    height: 88
                                    scale: cell.width / 88
                                    transformOrigin: Item.TopLeft
                                    primaryColor: cell.modelData.color
                                    variant: theme.schemeVariant
                                    isSelected: cell.modelData.selected
                                    onTapped: theme.selectSwatch(cell.index)
                                    // The card takes the press itself, so its own long press
                                    // marks it (Delete does from the keyboard).
                                    onPressAndHold: theme.markSwatch(cell.index)
                                    Keys.onDeletePressed: theme.markSwatch(cell.index)
                                }
                            }

                            IconButton {
                                objectName: "swatchDelete" + cell.index
                                anchors.centerIn: parent
                                visible: cell.modelData.marked
                                iconName: "delete"
                                iconColor: Theme.primary
                                tonal: true
                                onClicked: theme.deleteMarked()
                            }
                        }
                    }

                    Item {
                        visible: !theme.deleteMode
                        width: swatchFlow.side
                        height: swatchFlow.side

                        IconButton {
                            objectName: "swatchAdd"
                            anchors.centerIn: parent
                            width: Math.min(parent.width, 56)
                            height: width
                            iconName: "add"
                            iconColor: Theme.primary
                            tonal: true
                            Accessible.name: "add"
                            onClicked: page.addColor()
                        }
                    }
                }
            }

            ListItem {
                objectName: "pureBlackItem"
                Layout.fillWidth: true
                form: ListItemForm.Toggle
                horizontalTitleGap: 12
                leading: Component {
                    Icon {
                        name: "contrast"
                    }
                }
                title: L10n.revision >= 0 ? L10n.tr("pureBlackMode") : ""
                value: theme.pureBlack
                onUpdated: next => theme.setPureBlack(next)
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                ListItem {
                    objectName: "textScaleItem"
                    Layout.fillWidth: true
                    form: ListItemForm.Toggle
                    horizontalTitleGap: 12
                    leading: Component {
                        Icon {
                            name: "text_fields"
                        }
                    }
                    title: L10n.revision >= 0 ? L10n.tr("textScale") : ""
                    value: theme.textScaleEnabled
                    onUpdated: next => theme.setTextScaleEnabled(next)
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 32

                    ActivateBox {
                        Layout.fillWidth: true
                        implicitHeight: slider.implicitHeight
                        active: theme.textScaleEnabled

                        DisabledMask {
                            width: parent.width
                            disabled: !theme.textScaleEnabled

                            CommonSlider {
                                id: slider

                                objectName: "textScaleSlider"
                                width: parent.width
                                from: 0.8
                                to: 1.4
                                enabled: theme.textScaleEnabled
                                value: theme.textScale
                                onMoved: theme.setTextScale(slider.value)
                            }
                        }
                    }

                    Text {
                        objectName: "textScalePercent"
                        text: theme.textScalePercent
                        font: Theme.font("bodyLarge")
                        color: Theme.onSurface
                    }
                }
            }
        }
    }
}
