import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Tools

// The application's icon, name, version and description, its contributors,
// the update check and the outside links. Five quick taps on the icon and
// name switch developer mode on.
BaseScaffold {
    id: page

    objectName: "aboutView"
    title: L10n.revision >= 0 ? L10n.tr("about") : ""
    scrollTarget: list

    AboutViewModel {
        id: vm
    }

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: column.height + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            width: list.width

            Item {
                width: parent.width
                height: head.height + 32

                Column {
                    id: head

                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12

                    Row {
                        id: identity

                        objectName: "aboutIdentity"
                        spacing: 16
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: "BriselVPN"
                        Keys.onReturnPressed: vm.tapIcon()
                        Keys.onEnterPressed: vm.tapIcon()
                        Keys.onSpacePressed: vm.tapIcon()

                        Rectangle {
                            width: 64
                            height: 64
                            radius: 14
                            color: Theme.primaryContainer
                            border.width: identity.activeFocus ? 2 : 0
                            border.color: Theme.primary

                            Image {
                                id: appIcon

                                anchors.fill: parent
                                anchors.margins: 2
                                source: vm.asset("images/custom/ic_launcher_brisel.png")
                                sourceSize.width: 128
                                sourceSize.height: 128
                                fillMode: Image.PreserveAspectFit
                            }
                            Icon {
                                anchors.centerIn: parent
                                visible: appIcon.status !== Image.Ready
                                name: "bolt"
                                size: 40
                                color: Theme.onPrimaryContainer
                            }
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4

                            Text {
                                text: "BriselVPN"
                                font: Theme.font("headlineSmall")
                                color: Theme.onSurface
                            }
                            Text {
                                objectName: "aboutVersion"
                                text: vm.version
                                textFormat: Text.PlainText
                                font: Theme.font("labelLarge")
                                color: Theme.onSurfaceVariant
                            }
                        }
                        TapHandler {
                            onTapped: vm.tapIcon()
                        }
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.revision >= 0 ? L10n.tr("desc") : ""
                        font: Theme.font("bodySmall")
                        color: Theme.onSurface
                    }
                }
            }

            ListHeader {
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("otherContributors") : ""
            }
            Flickable {
                objectName: "aboutContributors"
                x: 16
                width: parent.width - 32
                height: 72
                contentWidth: avatars.width
                flickableDirection: Flickable.HorizontalFlick
                clip: true

                Row {
                    id: avatars

                    spacing: 24

                    Repeater {
                        model: vm.contributors

                        Column {
                            required property var modelData

                            spacing: 6

                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 36
                                height: 36
                                radius: 18
                                clip: true
                                color: Theme.secondaryContainer

                                Image {
                                    anchors.fill: parent
                                    source: vm.asset(modelData.avatar)
                                    sourceSize.width: 72
                                    sourceSize.height: 72
                                    fillMode: Image.PreserveAspectCrop
                                }
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.name
                                textFormat: Text.PlainText
                                font: Theme.font("labelSmall")
                                color: Theme.onSurface
                            }
                        }
                    }
                }
            }

            ListHeader {
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("more") : ""
            }
            ListItem {
                objectName: "checkUpdateItem"
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("checkUpdate") : ""
                enabled: !vm.checking
                tapAction: () => vm.checkUpdate()
            }
            Repeater {
                model: vm.links

                ListItem {
                    required property var modelData
                    required property int index

                    objectName: "aboutLink_" + index
                    width: column.width
                    title: modelData.literal ? modelData.title : L10n.revision >= 0 ? L10n.tr(modelData.title) : ""
                    trailing: Component {
                        Icon {
                            name: "launch"
                            size: 20
                        }
                    }
                    tapAction: () => vm.openLink(index)
                }
            }
        }

        ScrollBar.vertical: CommonScrollBar {}
    }
}
