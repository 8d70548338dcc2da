import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Store

// One dialog request of Store.dialogs: title, message (simple rich text),
// rows, buttons in their order. A press answers the button's value; a
// dismissal (Escape or a tap beside it, when allowed) answers none.
Dialog {
    id: dialog

    required property var request
    property bool answered: false

    function reply(value) {
        answered = true
        Store.dialogs.answer(request.id, value)
    }

    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 48 : 360)
    modal: true
    title: request.title
    closePolicy: request.dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    onClosed: {
        if (!answered && !Store.dialogs.dismiss(request.id))
            open()
    }

    Overlay.modal: Rectangle {
        color: dialog.request.blur ? "#8c202020" : "#66000000"
    }

    contentItem: ScrollView {
        id: scroll
        implicitHeight: Math.min(content.implicitHeight, 200)
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            id: content
            width: scroll.availableWidth
            spacing: 8

            Label {
                Layout.fillWidth: true
                visible: dialog.request.message.length > 0
                text: dialog.request.message
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
            }
            Repeater {
                model: dialog.request.rows
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: modelData.title
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.subtitle
                        opacity: 0.7
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Repeater {
            model: dialog.request.buttons
            delegate: Button {
                required property var modelData
                Layout.bottomMargin: 12
                Layout.rightMargin: 12
                flat: true
                text: modelData.text
                onClicked: dialog.reply(modelData.value)
            }
        }
    }
}
