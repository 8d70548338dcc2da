import QtQuick

// A bold field caption of the account forms.
Text {
    topPadding: 20
    bottomPadding: 5
    font.pixelSize: 16
    font.bold: true
    color: "#000100"
}
