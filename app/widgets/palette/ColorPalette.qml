import QtQuick
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The free colour picker in hue, chroma and tone: two sliders painted with
// the colours they select, a grid of eleven tone tiles and a preview of the
// scheme the picked colour would give. `color` starts the picker and then
// receives every pick.
ColumnLayout {
    id: root

    property color color: "#FFB700"
    // [hue, chroma, tone] to start from in place of `color`, or null.
    property var startHct: null
    property string variant: "content"
    readonly property alias picker: picker

    spacing: 0
    Component.onCompleted: {
        if (root.startHct)
            picker.startAt(root.startHct[0], root.startHct[1], root.startHct[2]);
    }

    PaletteState {
        id: picker

        color: root.color
        onColorChanged: root.color = picker.color
    }

    CommonSlider {
        id: hueSlider

        objectName: "hueSlider"
        Layout.fillWidth: true
        from: 0
        to: 360
        value: picker.hue
        trackHeight: 24
        thumbWidth: 6
        thumbHeight: 48
        thumbColor: picker.hueThumbColor
        track: Component {
            HctTrack {
                trackHeight: 24
            }
        }
        onMoved: picker.setHue(hueSlider.value)
    }

    CommonSlider {
        id: chromaSlider

        objectName: "chromaSlider"
        Layout.fillWidth: true
        Layout.topMargin: 16
        from: 0
        to: 150
        value: picker.chromaSliderValue
        trackHeight: 24
        thumbWidth: 6
        thumbHeight: 48
        thumbColor: picker.chromaThumbColor
        track: Component {
            HctTrack {
                chromaTrack: true
                hue: picker.hue
                trackHeight: 24
            }
        }
        onMoved: picker.setChroma(chromaSlider.value)
    }

    Flow {
        id: tones

        readonly property var cells: ColorSchemes.toneTiles(tones.width)

        objectName: "toneGrid"
        Layout.fillWidth: true
        Layout.topMargin: 28
        spacing: 8

        Repeater {
            model: picker.tiles

            Rectangle {
                id: tile

                required property var modelData

                objectName: "tone" + tile.modelData.tone
                width: tones.cells.size
                height: tones.cells.size
                radius: 8
                color: tile.modelData.color
                Accessible.role: Accessible.Button
                Accessible.name: String(tile.modelData.tone)

                Text {
                    anchors.centerIn: parent
                    text: tile.modelData.tone
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: tile.modelData.labelColor
                }

                Rectangle {
                    objectName: "toneMark"
                    visible: tile.modelData.marked
                    anchors.fill: parent
                    anchors.margins: -4
                    radius: 12
                    color: "transparent"
                    border.width: 4
                    border.color: Theme.primary
                }

                TapHandler {
                    onTapped: picker.selectTone(tile.modelData.tone)
                }
            }
        }
    }

    InfoHeader {
        Layout.fillWidth: true
        Layout.topMargin: 16
        leftPadding: 0
        rightPadding: 0
        label: L10n.revision >= 0 ? L10n.tr("preview") : ""
    }

    PrimaryColorBox {
        id: preview

        Layout.fillWidth: true
        Layout.preferredHeight: swatches.implicitHeight
        primaryColor: root.color
        variant: root.variant

        Flow {
            id: swatches

            readonly property var cells: ColorSchemes.schemeSwatches(swatches.width)
            readonly property var scheme: preview.scheme

            objectName: "schemePreview"
            width: preview.width
            spacing: 8

            Repeater {
                model: [
                    {label: "Primary", bg: swatches.scheme.primary, fg: swatches.scheme.onPrimary},
                    {label: "Secondary", bg: swatches.scheme.secondary, fg: swatches.scheme.onSecondary},
                    {label: "Tertiary", bg: swatches.scheme.tertiary, fg: swatches.scheme.onTertiary},
                    {label: "Error", bg: swatches.scheme.error, fg: swatches.scheme.onError},
                    {label: "Surface", bg: swatches.scheme.surface, fg: swatches.scheme.onSurface},
                    {label: "Primary\nCont.", bg: swatches.scheme.primaryContainer, fg: swatches.scheme.onPrimaryContainer},
                    {label: "Secondary\nCont.", bg: swatches.scheme.secondaryContainer, fg: swatches.scheme.onSecondaryContainer},
                    {label: "Tertiary\nCont.", bg: swatches.scheme.tertiaryContainer, fg: swatches.scheme.onTertiaryContainer}
                ]

                Rectangle {
                    id: swatch

                    required property var modelData

                    width: swatches.cells.size
                    height: 44
                    radius: 8
                    color: swatch.modelData.bg
                    border.width: 1
                    border.color: Theme.opacity(Theme.outlineVariant, 0.6)

                    Text {
                        anchors.fill: parent
                        anchors.margins: 2
                        text: swatch.modelData.label
                        font.pixelSize: 9
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: swatch.modelData.fg
                    }
                }
            }
        }
    }
}
