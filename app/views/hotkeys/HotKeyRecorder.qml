import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.HotKeys

// Records one key combination from the keyboard. Every key event that
// reaches it is taken (no other shortcut reacts while it is open), except
// Escape before anything was recorded, which closes it.
CommonDialog {
    id: root

    property string action: "start"
    // Native scan codes pressed (and held) as the dialog opens, and whether
    // Confirm is pressed then: the screenshot catalogue's states.
    property var pressedOnOpen: []
    property bool confirmOnOpen: false

    objectName: "hotKeyRecorder"
    title: L10n.revision >= 0 ? L10n.tr(recorder.titleKey) : ""
    focus: true
    actions: [
        Button {
            objectName: "hotKeyRemove"
            flat: true
            focusPolicy: Qt.NoFocus
            text: L10n.revision >= 0 ? L10n.tr("remove") : ""
            onClicked: {
                recorder.remove();
                root.SheetProvider.nestedPop(undefined);
            }
        },
        Button {
            objectName: "hotKeyConfirm"
            flat: true
            focusPolicy: Qt.NoFocus
            text: L10n.revision >= 0 ? L10n.tr("confirm") : ""
            onClicked: {
                if (recorder.confirm())
                    root.SheetProvider.nestedPop(true);
            }
        }
    ]

    // Return or Enter pressed alone confirms (a binding needs a modifier,
    // so neither alone is one); every other key is recorded.
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && recorder.nothingHeld() && !event.isAutoRepeat) {
            if (recorder.confirm())
                root.SheetProvider.nestedPop(true);
            event.accepted = true;
            return;
        }
        event.accepted = recorder.keyPressed(event.nativeScanCode, event.key);
    }
    Keys.onReleased: event => {
        recorder.keyReleased(event.nativeScanCode, event.key);
        event.accepted = true;
    }
    Keys.onShortcutOverride: event => {
        event.accepted = !(event.key === Qt.Key_Escape && !recorder.hasKey);
    }
    onActiveFocusChanged: {
        if (!root.activeFocus)
            recorder.releaseAll();
    }
    Component.onCompleted: {
        root.forceActiveFocus();
        for (const code of root.pressedOnOpen)
            recorder.keyPressed(code, 0);
        if (root.confirmOnOpen)
            recorder.confirm();
    }

    HotKeyRecorderModel {
        id: recorder

        action: root.action
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 12

        Text {
            objectName: "hotKeyPrompt"
            Layout.fillWidth: true
            visible: !recorder.hasKey
            text: L10n.revision >= 0 ? L10n.tr("pressKeyboard") : ""
            font: Theme.font("titleMedium")
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }

        Flow {
            objectName: "hotKeyCombination"
            Layout.fillWidth: true
            visible: recorder.hasKey
            spacing: 8

            Repeater {
                model: recorder.modifierLabels

                KeyboardKeyBox {
                    required property string modelData

                    label: modelData
                }
            }

            Text {
                visible: recorder.modifierLabels.length > 0
                height: keyBox.height
                verticalAlignment: Text.AlignVCenter
                text: "+"
                font: Theme.font("titleMedium")
                color: Theme.onSurface
            }

            KeyboardKeyBox {
                id: keyBox

                objectName: "hotKeyKey"
                label: recorder.keyLabel
            }
        }

        Text {
            objectName: "hotKeyError"
            Layout.fillWidth: true
            visible: recorder.error.length > 0
            text: recorder.error
            font: Theme.font("bodyMedium")
            color: Theme.error
            wrapMode: Text.Wrap
        }
    }
}
