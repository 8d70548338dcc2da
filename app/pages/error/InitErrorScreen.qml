import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Pages.Error

// Shown instead of the client when start-up fails: the error and its stack
// trace, and a button that copies both. There is no way back; closing the
// window ends the process.
ApplicationWindow {
    id: screen

    required property string error
    required property string stackTrace

    // The plain toolkit colours, not the client's scheme.
    readonly property color errorColor: "#B3261E"
    readonly property color textOnError: "#FFFFFF"
    readonly property color errorContainer: "#F9DEDC"
    readonly property color errorContainerText: "#410E0B"

    x: 10
    y: 10
    width: 1280
    height: 720
    visible: false
    title: "BriselVPN"
    Material.theme: Material.Light

    header: ToolBar {
        objectName: "appBar"
        Material.background: screen.errorColor
        Material.elevation: 0
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: "Init Failed"
            color: screen.textOnError
            font.pixelSize: 20
        }
    }

    ScrollView {
        id: scroll
        objectName: "scroll"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            Item {
                implicitHeight: 4
            }
            RowLayout {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 12
                Label {
                    text: Icons.glyph("warning")
                    font.family: Icons.family
                    font.pixelSize: 32
                    color: screen.errorColor
                }
                Label {
                    Layout.fillWidth: true
                    text: "The application encountered a critical error during startup and cannot continue."
                    font.pixelSize: 16
                    font.weight: 700
                    wrapMode: Text.Wrap
                }
            }
            Label {
                Layout.leftMargin: 16
                text: "Error Details:"
                font.pixelSize: 15
                font.bold: true
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: errorText.implicitHeight + 24
                radius: 8
                color: Qt.rgba(screen.errorColor.r, screen.errorColor.g, screen.errorColor.b, 0.08)
                border.color: Qt.rgba(screen.errorColor.r, screen.errorColor.g, screen.errorColor.b, 0.4)
                TextEdit {
                    id: errorText
                    objectName: "errorText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: screen.error
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.weight: Font.DemiBold
                    color: screen.errorContainerText
                }
            }
            Label {
                Layout.leftMargin: 16
                text: "Stack Trace:"
                font.pixelSize: 15
                font.bold: true
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: traceText.implicitHeight + 24
                radius: 8
                color: "#EEEEEE"
                border.color: "#BDBDBD"
                TextEdit {
                    id: traceText
                    objectName: "traceText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: screen.stackTrace
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "JetBrains Mono"
                    font.pixelSize: 12
                    color: "#212121"
                }
            }
            // Room so that the floating button never covers the last lines.
            Item {
                implicitHeight: 80
            }
        }
    }

    RoundButton {
        id: copyButton
        objectName: "copyButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        radius: 16
        padding: 16
        Material.background: screen.errorColor
        Material.foreground: screen.textOnError
        contentItem: Row {
            spacing: 8
            Label {
                text: Icons.glyph("content_copy")
                font.family: Icons.family
                font.pixelSize: 20
                color: screen.textOnError
            }
            Label {
                text: "Copy Details"
                color: screen.textOnError
                font.weight: Font.Medium
            }
        }
        onClicked: {
            InitErrorDetails.copy(screen.error, screen.stackTrace)
            snack.shown = true
            snackTimer.restart()
        }
    }

    Rectangle {
        id: snack
        objectName: "snackBar"
        property bool shown: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: copyButton.top
        anchors.bottomMargin: 12
        width: snackText.implicitWidth + 32
        height: 48
        radius: 4
        color: "#313033"
        visible: shown
        Label {
            id: snackText
            anchors.centerIn: parent
            text: "Error details copied to clipboard"
            color: "#F4EFF4"
        }
        Timer {
            id: snackTimer
            interval: 2000
            onTriggered: snack.shown = false
        }
    }
}
