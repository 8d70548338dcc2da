import QtQuick
import QtQuick.Controls
import Brisel.Widgets

// The edition's title bar: a centred title, the back button (or `leading`),
// an optional trailing control and bottom part, on its strip. With an
// elevation above 0 the bar casts a soft shadow; the software renderer
// draws a hairline border instead.
Item {
    id: bar

    property string title
    property Component leading: null
    property Component trailing: null
    property Component bottomPart: null
    property color backgroundColor: "#FAFAFA"
    property real elevation: 0
    property real topInset: 0
    // The back button's picture.
    property url backImage
    signal backTapped

    readonly property bool softwareRenderer: GraphicsInfo.api === GraphicsInfo.Software
    implicitHeight: strip.implicitHeight

    Behavior on elevation {
        NumberAnimation {
            duration: 200
        }
    }

    // Shadow under a raised bar.
    Rectangle {
        visible: bar.elevation > 0 && !bar.softwareRenderer
        anchors.fill: strip
        anchors.topMargin: bar.elevation / 2
        anchors.bottomMargin: -bar.elevation / 2
        color: Qt.rgba(0, 0, 0, 0.08)
        radius: bar.elevation
    }
    Rectangle {
        visible: bar.elevation > 0 && bar.softwareRenderer
        anchors.left: strip.left
        anchors.right: strip.right
        anchors.top: strip.bottom
        height: 1
        color: Qt.rgba(0, 0, 0, 0.12)
    }

    BriselTitleBarSafeArea {
        id: strip

        anchors.left: parent.left
        anchors.right: parent.right
        topInset: bar.topInset
        color: bar.backgroundColor

        Column {
            width: parent.width

            Item {
                width: parent.width
                height: 48

                Text {
                    objectName: "appBarTitle"
                    visible: bar.title.length > 0
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    anchors.fill: parent
                    anchors.leftMargin: 8 + 96
                    anchors.rightMargin: 8 + 96
                    text: bar.title
                    font.pixelSize: 22
                    font.bold: true
                    color: "black"
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                Loader {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: bar.leading ? bar.leading : backButton
                }
                Loader {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: bar.trailing
                }
            }
            Loader {
                width: parent.width
                sourceComponent: bar.bottomPart
            }
        }
    }

    Component {
        id: backButton

        EditionImageButton {
            objectName: "appBarBack"
            width: 48
            height: 48
            imageSize: 38
            source: bar.backImage
            fallbackIcon: "back"
            // As the general pages' scaffold names its back button.
            label: "back"
            onTapped: {
                bar.backTapped();
                if (Hosts.navigator)
                    Hosts.navigator.pop();
            }
        }
    }
}
