import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// The bar of a page inside a nested editor sheet: a leading close or back
// button, the centred title and an optional check action.
Item {
    id: root

    property string title
    property bool closes: false
    property bool checks: false

    signal leading
    signal check

    implicitHeight: 56

    IconButton {
        objectName: root.closes ? "sheetClose" : "sheetBack"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconName: root.closes ? "close" : "arrow_back"
        text: root.closes ? "close" : "back"
        onClicked: root.leading()
    }

    Text {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 112)
        text: root.title
        font: Theme.font("titleLarge")
        color: Theme.onSurface
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }

    IconButton {
        objectName: "sheetCheck"
        visible: root.checks
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconName: "check"
        text: "check"
        onClicked: root.check()
    }
}
