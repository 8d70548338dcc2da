import QtQuick
import QtQuick.Controls
import Brisel.L10n

// A password input with its eye toggle; obscured shows bullets. The page
// keeps the flag and flips it on `toggled`. The eye is a check box of the
// Tab chain, ticked while the password shows.
Item {
    id: root

    property alias text: field.text
    property string hint
    // The field's caption, its accessible name.
    property string label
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
        label: root.label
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
            Accessible.ignored: true
            anchors.centerIn: parent
            width: 22
            height: 22
            name: root.obscured ? "eyeOff" : "eye"
            color: "#757575"
        }
        TapControl {
            anchors.fill: parent
            role: Accessible.CheckBox
            chosen: !root.obscured
            ringRadius: width / 2
            text: L10n.revision >= 0 ? L10n.tr("show") : ""
            onActivated: root.toggled()
        }
    }
}
