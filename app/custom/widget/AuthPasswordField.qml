import QtQuick
import QtQuick.Controls

// A password input with its eye toggle; obscured shows bullets. The page
// keeps the flag and flips it on `toggled`.
Item {
    id: root

    property alias text: field.text
    property string hint
    property bool obscured: true
    property alias input: field
    signal toggled
    signal accepted

    width: parent ? parent.width : 200
    implicitHeight: field.implicitHeight

    AuthTextField {
        id: field

        anchors.left: parent.left
        anchors.right: eye.left
        hint: root.hint
        echoMode: root.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        onAccepted: root.accepted()
    }
    Item {
        id: eye

        objectName: "passwordEye"
        anchors.right: parent.right
        anchors.verticalCenter: field.verticalCenter
        width: 36
        height: 36

        LineIcon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: root.obscured ? "eyeOff" : "eye"
            color: "#757575"
        }
        TapHandler {
            onTapped: root.toggled()
        }
    }
}
