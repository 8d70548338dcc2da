import QtQuick
import QtQuick.Controls

// An action of a dialog (Cancel, Submit, Reset, a request's choice): a flat
// button that a screen reader finds by its text and presses as a pointer or
// the keyboard does. Qt's own button names itself to the tree only once a
// reader is attached, and does not carry out the reader's press.
Button {
    id: action

    flat: true
    Accessible.name: action.text
    Accessible.onPressAction: action.clicked()
}
