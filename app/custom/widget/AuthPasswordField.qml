import QtQuick
import QtQuick.Controls

// A password input with its eye toggle; obscured shows bullets. The page
// keeps the flag and flips it on `toggled`.
Item {
    id: root

    property alias text: input.text
    property string hint
    property bool obscured: true
    property alias input: input
    signal toggled
    signal accepted

    width: parent ? parent.width : 200
    implicitHeight: input.implicitHeight

    AuthTextField {
        id: input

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
        anchors.verticalCenter: input.verticalCenter
        width: 36
        height: 36

        Canvas {
            id: eyeIcon

            anchors.centerIn: parent
            width: 22
            height: 22
            property bool struck: root.obscured
            onStruckChanged: requestPaint()
            onPaint: {
                const c = getContext("2d");
                c.reset();
                c.strokeStyle = "#757575";
                c.lineWidth = 1.8;
                c.beginPath();
                c.moveTo(1, 11);
                c.quadraticCurveTo(11, 1, 21, 11);
                c.quadraticCurveTo(11, 21, 1, 11);
                c.stroke();
                c.beginPath();
                c.arc(11, 11, 3.5, 0, Math.PI * 2);
                c.stroke();
                if (struck) {
                    c.beginPath();
                    c.moveTo(3, 19);
                    c.lineTo(19, 3);
                    c.stroke();
                }
            }
        }
        TapHandler {
            onTapped: root.toggled()
        }
    }
}
