import QtQuick

// The place of an application's icon in a connection row: this platform
// offers no icons, so it stays an empty 42 × 42 box.
Item {
    property string packageName

    implicitWidth: 42
    implicitHeight: 42
}
