import QtQuick
import QtQuick.Controls
import Brisel.Custom.Widget

// The edition's dialog look: a white card (radius 18) with a 60 px header
// tinted with the brand yellow and a bold 24 px title, a scrolling body, and
// a round close image under the card. Modal over a 54 % black barrier that
// closes it on a tap outside, on Escape and on its close button, which has
// the keyboard focus while the dialog is open (the popup gives it back to
// what held it before when it closes).
Popup {
    id: dialog

    property string title
    property url closeImage
    property real cardWidth: 320
    property real bodyHeight: 360
    default property alias body: bodyColumn.data

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    padding: 0
    width: cardWidth
    height: column.implicitHeight
    background: Item {}
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    contentItem: Column {
        id: column

        spacing: 20
        topPadding: 36

        Rectangle {
            objectName: "editionDialogCard"
            width: dialog.cardWidth
            height: 60 + dialog.bodyHeight
            radius: 18
            color: "white"
            clip: true

            Rectangle {
                width: parent.width
                height: 60
                radius: 18
                color: "#8FFBD029"

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 18
                    color: parent.color
                }
                Text {
                    anchors.centerIn: parent
                    text: dialog.title
                    font.pixelSize: 24
                    font.bold: true
                    color: "#000100"
                }
            }
            Flickable {
                y: 60
                x: 15
                width: parent.width - 30
                height: dialog.bodyHeight - 15
                contentHeight: bodyColumn.implicitHeight + 15
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: bodyColumn

                    y: 15
                    width: parent.width
                }
            }
        }
        EditionImageButton {
            id: closeButton

            objectName: "editionDialogClose"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 55
            height: 55
            imageSize: 55
            source: dialog.closeImage
            fallbackIcon: "close"
            label: "close"
            onTapped: dialog.close()
        }
    }
    onOpened: closeButton.takeFocus()
}
