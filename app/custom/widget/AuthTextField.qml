import QtQuick
import QtQuick.Controls

// A single-line borderless input of the account forms; typed text is bold.
TextField {
    id: field

    property string hint
    // The caption above the field, its accessible name (else the hint).
    property string label
    // "email", "number" or "" (plain text): only the kind of keyboard.
    property string keyboard

    width: parent ? parent.width : implicitWidth
    placeholderText: hint
    font.pixelSize: 16
    font.bold: text.length > 0
    color: "#000100"
    placeholderTextColor: "#9E9E9E"
    leftPadding: 0
    rightPadding: 0
    background: Item {
        implicitHeight: 44
    }
    inputMethodHints: keyboard === "email" ? Qt.ImhEmailCharactersOnly : keyboard === "number"
                                             ? Qt.ImhDigitsOnly : Qt.ImhNone
    selectByMouse: true
    Accessible.name: field.label.length > 0 ? field.label : field.hint
    Accessible.description: field.hint
}
