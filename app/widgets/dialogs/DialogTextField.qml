import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// One outlined text field of a dialog (corner radius 4) over a DialogField:
// label, hint, suffix, the length counter and the field's error under it.
// Return submits and Tab moves to the next field; the text is never trimmed.
ColumnLayout {
    id: root

    required property DialogField field
    property string label
    property string hint
    property string suffix
    property int maxLength: -1
    property int maxLines: 5
    property int inputMethodHints: Qt.ImhNone
    // The field's name to a screen reader: its label, else its hint.
    property string accessibleName: root.label.length > 0 ? root.label : root.hint
    property alias editor: area

    signal submitted

    spacing: 4

    // The field's text set from outside (its opening text): the caret goes
    // after it, so typing goes on from it.
    Connections {
        target: root.field

        function onTextChanged() {
            if (area.text !== root.field.text) {
                area.text = root.field.text;
                area.cursorPosition = area.length;
            }
        }
    }

    Text {
        Layout.fillWidth: true
        visible: root.label.length > 0
        text: root.label
        font: Theme.font("bodySmall")
        color: root.field.shownError.length > 0 ? Theme.error : (area.activeFocus ? Theme.primary : Theme.onSurfaceVariant)
        elide: Text.ElideRight
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: Math.min(area.implicitHeight, area.lineHeight * root.maxLines + 16) + 4
        radius: 4
        color: "transparent"
        border.width: area.activeFocus ? 2 : 1
        border.color: root.field.shownError.length > 0 ? Theme.error : (area.activeFocus ? Theme.primary : Theme.outline)

        RowLayout {
            anchors.fill: parent
            anchors.margins: 2
            spacing: 4

            Flickable {
                id: scroller

                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: width
                contentHeight: area.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                TextArea {
                    id: area

                    readonly property real lineHeight: area.font.pixelSize * 1.4

                    objectName: "dialogTextArea"
                    Accessible.role: Accessible.EditableText
                    Accessible.name: root.accessibleName
                    width: scroller.width
                    wrapMode: TextEdit.Wrap
                    placeholderText: root.hint
                    inputMethodHints: root.inputMethodHints
                    font: Theme.font("bodyLarge")
                    color: Theme.onSurface
                    focus: true
                    background: NoInputBorder {}
                    Component.onCompleted: {
                        area.text = root.field.text;
                        area.cursorPosition = area.length;
                    }
                    onTextChanged: {
                        const limited = root.field.limited(area.text, root.maxLength);
                        if (limited !== area.text) {
                            area.text = limited;
                            area.cursorPosition = area.length;
                            return;
                        }
                        if (limited !== root.field.text)
                            root.field.edit(limited);
                    }
                    onCursorRectangleChanged: {
                        if (area.cursorRectangle.y < scroller.contentY)
                            scroller.contentY = area.cursorRectangle.y;
                        else if (area.cursorRectangle.y + area.cursorRectangle.height > scroller.contentY + scroller.height)
                            scroller.contentY = area.cursorRectangle.y + area.cursorRectangle.height - scroller.height;
                    }
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier) {
                            event.accepted = false;
                            return;
                        }
                        root.submitted();
                    }
                    Keys.onEnterPressed: root.submitted()
                    // Tab moves on to the next field, as in any form, instead of typing a tab.
                    Keys.onTabPressed: area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                }
            }

            Text {
                visible: root.suffix.length > 0
                text: root.suffix
                font: Theme.font("bodyLarge")
                color: Theme.onSurfaceVariant
                Layout.rightMargin: 8
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: errorText.text.length > 0 || root.maxLength >= 0

        Text {
            id: errorText

            objectName: "dialogFieldError"
            Layout.fillWidth: true
            text: root.field.shownError
            font: Theme.font("bodySmall")
            color: Theme.error
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "dialogFieldCounter"
            visible: root.maxLength >= 0
            text: area.length + "/" + root.maxLength
            font: Theme.font("bodySmall")
            color: Theme.onSurfaceVariant
        }
    }
}
