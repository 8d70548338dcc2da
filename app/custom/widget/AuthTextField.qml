import QtQuick
import QtQuick.Controls

// A single-line borderless input of the account forms; typed text is bold.
TextField {
    id: field

    property string hint
    // "email", "number" or "" (plain text): only the kind of keyboard.
    property string keyboard

    width: parent ? parent.width : implicitWidth
    placeholderText: hint
    // Read out by screen readers, which do not read the placeholder.
    Accessible.name: hint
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
}
