import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The icon page of the group editor: the address field with a preview of
// the image behind it, and the icon records containing the text typed. The
// header's back button gives the field's text to the group (also an empty
// one); a record gives its address; the sheet's own back gives nothing.
FocusScope {
    id: root

    required property GroupEditorSession session
    property var sheet: null
    property string icon
    readonly property real heightShare: 0.5
    readonly property alias records: records

    function finish(text) {
        root.session.setIcon(text);
        root.session.back();
    }

    objectName: "iconEditView"
    implicitHeight: 520

    IconEditModel {
        id: records

        Component.onCompleted: records.text = root.icon
    }

    SheetPageBar {
        id: bar

        width: parent.width
        title: L10n.revision >= 0 ? L10n.tr("icon") : ""
        onLeading: root.finish(field.text)
    }

    RowLayout {
        id: head

        readonly property real side: Theme.bodyLargeHeight + 28

        anchors.top: bar.bottom
        anchors.topMargin: 16
        x: 16
        width: parent.width - 32
        height: head.side
        spacing: 0

        // The preview grows in (0–360 ms), then fades and scales in with a
        // slight overshoot (360–600 ms); it leaves the other way.
        Item {
            id: preview

            property real layoutFactor: records.previewShown ? 1 : 0
            property real appear: records.previewShown ? 1 : 0

            objectName: "iconPreview"
            Layout.preferredWidth: head.side * preview.layoutFactor
            Layout.preferredHeight: head.side
            Layout.rightMargin: 12 * preview.layoutFactor

            Behavior on layoutFactor {
                SequentialAnimation {
                    PauseAnimation {
                        duration: records.previewShown ? 0 : 240
                    }
                    NumberAnimation {
                        duration: 360
                        easing.type: Easing.InOutCubic
                    }
                }
            }
            Behavior on appear {
                SequentialAnimation {
                    PauseAnimation {
                        duration: records.previewShown ? 360 : 0
                    }
                    NumberAnimation {
                        duration: 240
                        easing.type: records.previewShown ? Easing.OutBack : Easing.InBack
                    }
                }
            }

            Rectangle {
                anchors.centerIn: parent
                width: head.side
                height: head.side
                radius: 14
                color: Theme.surfaceContainer
                opacity: Math.max(0, Math.min(1, preview.appear))
                scale: 0.5 + 0.5 * preview.appear
                visible: preview.layoutFactor > 0

                Image {
                    objectName: records.previewSvg ? "iconPreviewVector" : "iconPreviewRaster"
                    anchors.fill: parent
                    anchors.margins: 8
                    source: records.previewSource
                    sourceSize: Qt.size(width * 2, height * 2)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 14
            color: Theme.surfaceContainer

            TextField {
                id: field

                objectName: "iconUrlInput"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                focus: true
                maximumLength: 2048
                inputMethodHints: Qt.ImhUrlCharactersOnly
                placeholderText: L10n.revision >= 0 ? L10n.tr("iconUrl") : ""
                background: null
                font: Theme.font("bodyLarge")
                color: Theme.onSurface
                placeholderTextColor: Theme.onSurfaceVariant
                Component.onCompleted: text = root.icon
                onTextEdited: records.edit(text)
                Keys.onDownPressed: list.forceActiveFocus()
            }
        }
    }

    Text {
        id: header

        anchors.top: head.bottom
        anchors.topMargin: 8
        x: 20
        visible: records.count > 0
        topPadding: 8
        bottomPadding: 8
        text: L10n.revision >= 0 ? L10n.tr("iconRecords") : ""
        font: Theme.font("titleSmall")
        color: Theme.primary
    }

    NullStatus {
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: parent.width
        visible: records.count === 0
        label: L10n.revision >= 0 ? L10n.tr("noRecords") : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }

    ListView {
        id: list

        objectName: "iconRecordList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        bottomMargin: 20
        visible: records.count > 0
        model: records
        clip: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        Keys.onReturnPressed: root.finish(records.get(list.currentIndex, "url"))
        Keys.onEnterPressed: root.finish(records.get(list.currentIndex, "url"))

        delegate: DecorationListItem {
            id: row

            required property int index
            required property string url
            required property int position

            objectName: "iconRecord"
            width: ListView.view.width
            ItemPositionProvider.position: row.position
            title: row.url
            isSelected: list.activeFocus && list.currentIndex === row.index
            titleLines: 1
            focusPolicy: Qt.NoFocus
            onPressedRow: root.finish(row.url)
            leading: Component {
                CommonTargetIcon {
                    src: row.url
                    size: 28
                    width: 28
                    height: 28
                }
            }
        }
    }
}
