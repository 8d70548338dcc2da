import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// Shows the dialog host's current request: a dialog (its own content,
// usually a CommonDialog), a message with Cancel and Confirm, or a request
// of the global state's dialog broker (its buttons, and rows), with a
// fade-and-scale entrance over a dimmed and blurred page.
Item {
    id: root

    required property DialogHost host
    property Item behind

    Popup {
        id: popup

        objectName: "dialogPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 0
        closePolicy: root.host.dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
        background: Item {}

        // The keyboard goes back to the page (its own focus item inside).
        onClosed: {
            if (root.behind)
                root.behind.forceActiveFocus();
        }

        // Escape or the barrier: the request ends as the popup starts to go.
        onAboutToHide: {
            if (root.host.active)
                root.host.dismiss();
        }

        Overlay.modal: Backdrop {
            objectName: "dialogBarrier"
            source: root.behind
            blur: root.host.filter
            dim: 0.38
            Accessible.name: "Dismiss"
        }

        enter: Transition {
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: 150
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier("easeOut")
            }
            NumberAnimation {
                property: "scale"
                from: 0.8
                to: 1
                duration: 150
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier("easeOut")
            }
        }
        exit: Transition {
            NumberAnimation {
                property: "opacity"
                from: 1
                to: 0
                duration: 75
            }
        }

        contentItem: FocusScope {
            id: holder

            objectName: "dialogHolder"
            implicitWidth: holder.childrenRect.width
            implicitHeight: holder.childrenRect.height
        }
    }

    // The shown request's content, made afresh for each request.
    Connections {
        target: root.host

        function onCurrentChanged() {
            for (let i = 0; i < holder.children.length; ++i)
                holder.children[i].destroy();
            if (!root.host.active) {
                popup.close();
                return;
            }
            const item = root.host.isMessage
                    ? Hosts.createContent(messageDialog, holder, {}, root.host.route)
                    : root.host.isRequest
                      ? Hosts.createContent(requestDialog, holder, {request: root.host.request}, root.host.route)
                      : Hosts.createContent(root.host.content, holder, root.host.properties, root.host.route);
            popup.open();
            if (item)
                item.forceActiveFocus();
        }
    }

    Component {
        id: messageDialog

        CommonDialog {
            objectName: "messageDialog"
            title: root.host.title.length > 0 ? root.host.title : L10n.tr("tip")
            actions: [
                DialogButton {
                    objectName: "messageCancel"
                    visible: root.host.cancelable
                    text: root.host.cancelText.length > 0 ? root.host.cancelText : L10n.tr("cancel")
                    onClicked: root.host.finish(false)
                },
                DialogButton {
                    objectName: "messageConfirm"
                    text: root.host.confirmText.length > 0 ? root.host.confirmText : L10n.tr("confirm")
                    onClicked: root.host.finish(true)
                }
            ]

            TextEdit {
                objectName: "messageText"
                width: 300
                height: Math.min(implicitHeight, 200)
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: root.host.message
                color: Theme.onSurfaceVariant
                font: Theme.font("bodyMedium")
            }
        }
    }

    Component {
        id: requestDialog

        CommonDialog {
            id: shown

            required property var request

            objectName: "requestDialog"
            title: shown.request.title
            actions: [
                Row {
                    spacing: 8

                    Repeater {
                        model: shown.request.buttons

                        delegate: DialogButton {
                            required property var modelData
                            required property int index

                            objectName: "requestButton" + index
                            text: modelData.text
                            onClicked: root.host.finish(modelData.value)
                        }
                    }
                }
            ]

            Column {
                width: parent.width
                spacing: 12

                // A message box's text scrolls in a box at most 200 high;
                // other requests scroll in the dialog's own box.
                Flickable {
                    objectName: "requestTextBox"
                    width: parent.width
                    height: shown.request.kind === "message" ? Math.min(messageText.implicitHeight, 200)
                                                             : messageText.implicitHeight
                    visible: shown.request.message.length > 0
                    contentWidth: width
                    contentHeight: messageText.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    TextEdit {
                        id: messageText

                        objectName: "requestText"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.RichText
                        text: shown.request.message
                        color: Theme.onSurfaceVariant
                        font: Theme.font("bodyMedium")
                    }
                }

                Repeater {
                    model: shown.request.rows

                    delegate: Column {
                        required property var modelData

                        width: parent.width
                        spacing: 2

                        Text {
                            width: parent.width
                            text: modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            font: Theme.font("titleSmall")
                        }
                        Text {
                            width: parent.width
                            text: modelData.subtitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurfaceVariant
                            font: Theme.font("bodySmall")
                        }
                    }
                }
            }
        }
    }
}
