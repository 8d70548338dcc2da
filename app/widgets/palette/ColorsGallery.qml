import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The colour parts of the library: the picker, the scheme boxes in all
// nine variants, the slider defaults and the subscription usage line.
CommonScaffold {
    id: page

    objectName: "colorsGallery"
    title: "Colours · 颜色 · 色 · Цвета"
    scrollTarget: list

    property int selectedBox: 0

    Component {
        id: paletteDialog

        PaletteDialog {}
    }

    function tr(key) {
        return L10n.revision >= 0 ? L10n.tr(key) : "";
    }

    Flickable {
        id: list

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

            Text {
                text: page.tr("colorSchemes")
                font: Theme.font("titleMedium")
                color: Theme.onSurface
            }

            Flow {
                Layout.fillWidth: true
                spacing: 12

                ColumnLayout {
                    width: 88
                    spacing: 4

                    ColorSchemeBox {
                        objectName: "systemSchemeBox"
                        width: 88
                        isSelected: page.selectedBox === -1
                        onTapped: page.selectedBox = -1
                    }
                    Text {
                        text: "System"
                        font: Theme.font("labelSmall")
                        color: Theme.onSurfaceVariant
                    }
                }

                Repeater {
                    model: ColorSchemes.variants

                    ColumnLayout {
                        id: variantBox

                        required property string modelData
                        required property int index

                        width: 88
                        spacing: 4

                        ColorSchemeBox {
                            objectName: "schemeBox_" + variantBox.modelData
                            width: 88
                            primaryColor: "#795548"
                            variant: variantBox.modelData
                            isSelected: page.selectedBox === variantBox.index
                            onTapped: page.selectedBox = variantBox.index
                        }
                        Text {
                            Layout.maximumWidth: 88
                            text: page.tr(variantBox.modelData + "Scheme")
                            elide: Text.ElideRight
                            font: Theme.font("labelSmall")
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 24

                CommonCard {
                    width: Math.min(300 + 32, content.width)
                    height: palette.implicitHeight + 32
                    infoLabel: ""

                    ColorPalette {
                        id: palette

                        objectName: "galleryPalette"
                        x: 16
                        y: 16
                        width: parent.width - 32
                        color: "#03A9F4"
                    }
                }

                ColumnLayout {
                    width: Math.min(320, content.width)
                    spacing: 16

                    Row {
                        spacing: 12

                        Rectangle {
                            width: 88
                            height: 40
                            radius: 12
                            color: palette.color
                        }

                        Button {
                            objectName: "galleryOpenPalette"
                            text: page.tr("palette")
                            onClicked: Hosts.dialogs.dialog(paletteDialog, {color: palette.color}).then(
                                picked => {
                                    if (picked !== undefined)
                                        palette.color = picked;
                                })
                        }
                    }

                    CommonSlider {
                        objectName: "gallerySlider"
                        Layout.fillWidth: true
                        from: 0
                        to: 100
                        value: 40
                    }

                    CommonSlider {
                        objectName: "galleryTickSlider"
                        Layout.fillWidth: true
                        from: 0
                        to: 10
                        stepSize: 1
                        value: 4
                        ticks: true
                        secondaryValue: 7
                    }

                    CommonSlider {
                        Layout.fillWidth: true
                        enabled: false
                        from: 0
                        to: 100
                        value: 70
                    }

                    Row {
                        spacing: 16

                        CommonMinIconButtonTheme {
                            Row {
                                IconButton {
                                    iconName: "edit"
                                }
                                IconButton {
                                    iconName: "delete"
                                }
                            }
                        }

                        CommonMinFilledButtonTheme {
                            Button {
                                text: page.tr("edit")
                                highlighted: true
                            }
                        }
                    }

                    SubscriptionInfoView {
                        objectName: "usageHalf"
                        Layout.fillWidth: true
                        subscriptionInfo: ({upload: 1073741824, download: 1073741824, total: 4294967296, expire: 0})
                    }

                    SubscriptionInfoView {
                        objectName: "usageBeyond"
                        Layout.fillWidth: true
                        subscriptionInfo: ({upload: 3221225472, download: 2147483648, total: 4294967296, expire: 1893456000})
                    }

                    SubscriptionInfoView {
                        Layout.fillWidth: true
                        subscriptionInfo: null
                    }
                }
            }
        }
    }
}
