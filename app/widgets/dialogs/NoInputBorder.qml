import QtQuick

// The background of a text field without a frame: it paints nothing and
// takes no room, whatever side it is given.
Item {
    implicitWidth: 0
    implicitHeight: 0
}
