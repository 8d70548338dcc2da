import QtQuick
import QtQuick.Controls
import Brisel.Custom.Center
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// The banner area: the placeholder without banners, else a snapping carousel
// (one banner a page, moved by swipes and the model's auto-play) with a row
// of dots for two or more banners.
Item {
    id: root

    required property HomeExtrasModel model

    Rectangle {
        objectName: "bannerPlaceholder"
        visible: root.model.banners.length === 0
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(1, 0.718, 0, 0.1)

        Text {
            anchors.centerIn: parent
            text: "Banner 轮播区"
            color: "grey"
            font.pixelSize: 14
        }
    }
    ListView {
        id: list

        objectName: "bannerList"
        visible: root.model.banners.length > 0
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 300
        highlightMoveVelocity: -1
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: root.model.banners
        onCurrentIndexChanged: root.model.currentBanner = currentIndex

        delegate: Item {
            id: banner

            required property var modelData
            required property int index

            width: list.width
            height: list.height

            Image {
                id: picture

                anchors.fill: parent
                source: banner.modelData.image
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Qt.rgba(1, 0.718, 0, 0.1)
                visible: picture.status !== Image.Ready

                CommonBusyIndicator {
                    anchors.centerIn: parent
                    busy: picture.status === Image.Loading && root.model.shown
                    visible: picture.status === Image.Loading
                }
                CenterIcon {
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Loading
                    name: "error"
                    color: "grey"
                }
            }
            TapControl {
                anchors.fill: parent
                // The shown banner alone is a stop of the Tab chain.
                activeFocusOnTab: banner.ListView.isCurrentItem
                role: Accessible.Link
                text: banner.modelData.url
                ringRadius: 12
                onActivated: root.model.openBanner(banner.index)
            }
        }
    }
    Connections {
        target: root.model

        function onAdvanceTo(index) {
            list.currentIndex = index;
        }
    }
    Row {
        objectName: "bannerDots"
        visible: root.model.banners.length > 1
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8

        Repeater {
            model: root.model.banners.length

            Item {
                required property int index

                width: 16
                height: 8

                Rectangle {
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: 4
                    color: index === root.model.currentBanner ? "#FFB700" : Qt.rgba(1, 0.718, 0, 0.4)
                }
            }
        }
    }
}
