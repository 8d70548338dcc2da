import QtQuick
import QtQuick.Controls

// The frame of the account forms: the back bar (or an empty strip), the
// logo with the white card over its lower part, the form in the card, all
// in one scroll view over the login background; on a tall window the card
// reaches the bottom edge.
Rectangle {
    id: frame

    property bool showBack: false
    property url logoImage
    property url backgroundImage
    property url backImage
    property real topInset: 0
    // The form: one column, start-aligned.
    default property alias content: form.data

    readonly property real stripHeight: showBack ? topInset + 15 + 48 : topInset + 15
    readonly property real gap: showBack ? 27 : 75

    color: "#FBD029"

    EditionImage {
        anchors.fill: parent
        source: frame.backgroundImage
        fillMode: Image.PreserveAspectCrop
    }

    Flickable {
        id: scroll

        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            width: scroll.width

            Item {
                width: parent.width
                height: frame.stripHeight

                BriselAppBar {
                    visible: frame.showBack
                    anchors.left: parent.left
                    anchors.right: parent.right
                    topInset: frame.topInset
                    backgroundColor: "transparent"
                    backImage: frame.backImage
                }
            }
            Item {
                width: parent.width
                height: frame.gap
            }
            Item {
                width: parent.width
                height: 126 + card.height

                EditionImage {
                    objectName: "authLogo"
                    x: 28
                    width: 125
                    height: 181
                    source: frame.logoImage
                    fallback: Component {
                        BrandMark {}
                    }
                }
                Rectangle {
                    id: card

                    y: 126
                    width: parent.width
                    height: Math.max(form.implicitHeight + 60,
                                     frame.height - (frame.stripHeight + frame.gap + 126))
                    color: "white"
                    radius: 30

                    // Square bottom corners under the rounded top.
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: parent.radius
                        color: parent.color
                    }

                    Column {
                        id: form

                        x: 30
                        y: 30
                        width: parent.width - 60
                        spacing: 0
                    }
                }
            }
        }
    }
}
