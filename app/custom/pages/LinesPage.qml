import QtQuick
import QtQuick.Controls
import Brisel.Custom.Dialog
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.L10n
import Brisel.Store
import Brisel.Theme
import Brisel.Widgets

// The node list: mode tabs, refresh and delay-test buttons that pulse while
// the notifier is busy, the automatic-match header and the node rows.
Rectangle {
    id: page

    objectName: "linesPage"
    // The page's view model (tests).
    readonly property alias model: vm
    color: "#FBD029"

    LinesPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
        shown: page.visible && (!Hosts.navigator || !vm.route || Hosts.navigator.current === vm.route)
        watch: Store.settings ? [Store.settings.patchTandrelConfig] : []
    }

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    Column {
        anchors.fill: parent

        BriselAppBar {
            id: bar

            width: parent.width
            title: "节点选择"
            backgroundColor: "#FBD029"
            backImage: page.asset("ic_back_brisel.png")
            trailing: Component {
                EditionImageButton {
                    objectName: "modeHintButton"
                    width: 38
                    height: 38
                    imageSize: 28
                    source: page.asset("ic_help.png")
                    fallbackIcon: "help"
                    label: L10n.revision >= 0 ? L10n.tr("tip") : ""
                    onTapped: vm.showModeHint()
                }
            }
        }

        // Control bar.
        Item {
            width: parent.width
            height: 50 + 30

            Row {
                anchors.fill: parent
                anchors.leftMargin: 21
                anchors.rightMargin: 21
                anchors.topMargin: 15
                anchors.bottomMargin: 15
                spacing: 0

                Rectangle {
                    width: parent.width - 10 - 44 - 8 - 44
                    height: 50
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.2)

                    Row {
                        anchors.fill: parent
                        anchors.margins: 3

                        ModeTab {
                            objectName: "globalModeTab"
                            label: "全局模式"
                            selected: vm.globalMode
                            onTapped: vm.setGlobalMode(true)
                        }
                        ModeTab {
                            objectName: "ruleModeTab"
                            label: "智能模式"
                            selected: !vm.globalMode
                            onTapped: vm.setGlobalMode(false)
                        }
                    }
                }
                Item {
                    width: 10
                    height: 1
                }
                ActionButton {
                    objectName: "refreshButton"
                    icon: "refresh"
                    label: L10n.revision >= 0 ? L10n.tr("update") : ""
                    pulse: vm.refreshPulse
                    onTapped: vm.refreshNodes()
                }
                Item {
                    width: 8
                    height: 1
                }
                ActionButton {
                    objectName: "speedTestButton"
                    icon: "bolt"
                    label: L10n.revision >= 0 ? L10n.tr("delayTest") : ""
                    pulse: vm.speedPulse
                    onTapped: vm.delayTest()
                }
            }
        }

        TopRoundedPanel {
            width: parent.width
            height: parent.height - bar.height - 80

            CommonBusyIndicator {
                anchors.centerIn: parent
                visible: list.count === 0 && vm.refreshing
                busy: visible
            }
            Text {
                anchors.centerIn: parent
                visible: list.count === 0 && !vm.refreshing
                text: "暂无节点"
                color: "grey"
                font.pixelSize: 16
            }
            ListView {
                id: list

                objectName: "nodeList"
                anchors.fill: parent
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                clip: true
                model: vm.nodes
                header: list.count > 0 ? autoHeader : null
                delegate: nodeRow
            }
        }
    }

    Component {
        id: autoHeader

        Item {
            width: ListView.view ? ListView.view.width : 0
            height: 66

            Rectangle {
                objectName: "autoMatchHeader"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 3
                anchors.bottomMargin: 3
                radius: 12
                color: vm.autoSelect ? "#FBD029" : "#F2F2F2"
                opacity: vm.refreshing ? 0.6 : 1

                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12

                    EditionImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        source: page.asset("ic_mode_select.png")
                        fallback: Component {
                            LineIcon {
                                name: "auto"
                            }
                        }
                    }
                    Text {
                        id: autoLabel

                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28 - 12 - (vm.autoSelect ? 30 + 12 : 0)
                        text: "自动匹配当前最快网络"
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    EditionImage {
                        visible: vm.autoSelect
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        source: page.asset("ic_check_mark.png")
                        fallback: Component {
                            LineIcon {
                                name: "check"
                            }
                        }
                    }
                }
                TapControl {
                    objectName: "autoMatchControl"
                    anchors.fill: parent
                    role: Accessible.RadioButton
                    chosen: vm.autoSelect
                    inert: vm.refreshing
                    text: autoLabel.text
                    ringRadius: 12
                    onActivated: vm.selectAutoMode()
                }
            }
        }
    }

    Component {
        id: nodeRow

        Item {
        id: row

        required property string name
        required property string flag
        required property string flagName
        required property bool selected
        required property string delayText
        required property color delayColor

        width: ListView.view ? ListView.view.width : 0
        height: 72

        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            radius: 12
            color: row.selected ? "#FBD029" : "white"
            border.width: row.selected ? 0 : 1
            border.color: "#EEEEEE"

            Row {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 16
                spacing: 10

                EditionImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    label: row.flagName
                    source: AccountPages.asset(row.flag)
                    fillMode: Image.PreserveAspectCrop
                    fallback: Component {
                        BrandMark {}
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28 - 10 - 60 - 10
                    text: row.name
                    font.pixelSize: 16
                    elide: Text.ElideRight
                }
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 60
                    height: 20

                    EditionImage {
                        visible: row.selected
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        width: 20
                        height: 20
                        source: page.asset("ic_check_mark.png")
                        fallback: Component {
                            LineIcon {
                                name: "check"
                            }
                        }
                    }
                    Text {
                        objectName: "delayLabel"
                        visible: !row.selected
                        anchors.right: parent.right
                        anchors.rightMargin: 3
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.delayText
                        color: row.delayColor
                        font.pixelSize: 12
                    }
                }
            }
            TapControl {
                objectName: "nodeRowControl"
                anchors.fill: parent
                role: Accessible.RadioButton
                chosen: row.selected
                text: row.name
                Accessible.description: row.selected ? "" : row.delayText
                ringRadius: 12
                onActivated: vm.selectNode(row.name)
            }
        }
        }
    }

    component ModeTab: Rectangle {
        id: tab

        property string label
        property bool selected
        signal tapped

        width: (parent.width) / 2
        height: parent.height
        radius: 12
        color: selected ? "white" : "transparent"

        Text {
            anchors.centerIn: parent
            text: tab.label
            font.pixelSize: 16
            font.bold: true
        }
        TapControl {
            anchors.fill: parent
            role: Accessible.RadioButton
            chosen: tab.selected
            text: tab.label
            ringRadius: tab.radius
            onActivated: tab.tapped()
        }
    }

    component ActionButton: Rectangle {
        id: action

        property string icon
        property string label
        property bool pulse
        property real v: 0
        signal tapped

        width: 44
        height: 44
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.5)
        scale: 1 - 0.15 * v
        opacity: 1 - 0.6 * v

        SequentialAnimation on v {
            running: action.pulse && ViewEnvironment.framesAllowed
            loops: Animation.Infinite
            NumberAnimation {
                from: 0
                to: 1
                duration: 800
            }
            NumberAnimation {
                from: 1
                to: 0
                duration: 800
            }
            onRunningChanged: if (!running)
                action.v = 0
        }
        LineIcon {
            anchors.centerIn: parent
            name: action.icon
        }
        TapControl {
            anchors.fill: parent
            text: action.label
            ringRadius: action.radius
            onActivated: action.tapped()
        }
    }

    EditionDialog {
        id: modeHint

        objectName: "modeHintDialog"
        title: "温馨提示"
        closeImage: page.asset("ic_close_left_nav.png")
        visible: vm.modeHintOpen
        onClosed: vm.closeModeHint()

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.bold: true
            lineHeight: 1.5
            text: "全局模式：\n相当于全局代理，IP地址也会变化成所连服务器的IP地址，可以访问一些地域限制的应用或网站，比如安全模式+台湾线路可以访问Netflix，安全+日本，可以看dmm等日本网站。\n\n智能模式：\n日常使用中智能模式即可，开启后会自动判断访问的应用或网站是否需要经过服务器加速，不会影响访问中国应用和网站的速度。"
        }
    }
}
