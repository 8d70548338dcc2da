import QtQuick

// The 1 px line under each input of the account forms.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: "#D8D8D8"
}
