import QtQuick
import QtQuick.Controls
import Brisel.Custom.Center
import Brisel.Custom.Pages
import Brisel.Custom.Widget

// The service's announcement: the brand logo over a white card with the
// yellow header, the cleaned HTML scrolling in a 280 × 360 area, and the
// close button under the card. Only the close button or the back action
// closes it; links go through the model.
Popup {
    id: dialog

    required property HomeExtrasModel model

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    objectName: "noticeDialog"
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    // Escape reaches a popup only while it holds the focus.
    focus: true
    anchors.centerIn: Overlay.overlay
    padding: 0
    width: 320
    height: 521 + 20 + 45
    background: Item {}
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }
    onClosed: dialog.model.noticeClosed()

    contentItem: Item {
        Rectangle {
            objectName: "noticeCard"
            y: 82
            width: 320
            height: 60 + 360
            radius: 18
            color: "white"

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
                    text: "BriselVPN 官方公告"
                    font.pixelSize: 24
                    font.bold: true
                    color: "#000100"
                }
            }
            Flickable {
                id: area

                objectName: "noticeArea"
                y: 60
                anchors.horizontalCenter: parent.horizontalCenter
                width: 280
                height: 360
                contentHeight: body.implicitHeight + 30
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Text {
                    id: body

                    objectName: "noticeBody"
                    x: 15
                    y: 15
                    width: area.width - 30
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    text: dialog.model.noticeDocument
                    linkColor: "#FFB700"
                    onLinkActivated: link => dialog.model.noticeLinkTapped(link)

                    HoverHandler {
                        cursorShape: body.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                }
            }
        }
        EditionImage {
            width: 78
            height: 112
            source: dialog.asset("ic_splash_logo.png")
            fallback: Component {
                BrandMark {}
            }
        }
        EditionImageButton {
            objectName: "noticeClose"
            y: 521 + 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: 45
            height: 45
            imageSize: 45
            source: dialog.asset("ic_close_left_nav.png")
            fallbackIcon: "close"
            // Not "close" alone: the notice can open over a page that has
            // a close button of its own.
            label: "close notice"
            onTapped: dialog.close()
        }
    }
}
