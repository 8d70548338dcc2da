import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Proxies

// The tab layout: one tab per shown group and under it that group's page;
// only the current page and its neighbours exist. When the tabs do not fit,
// a "more" button lists the groups in a sheet. The keys go to the current
// page's cards; Ctrl+Tab and Ctrl+Shift+Tab change tabs.
FocusScope {
    id: root

    required property ProxiesViewModel vm
    readonly property bool overflow: bar.contentWidth > root.width - 32 + 1

    // The current group's page once it is built, else null.
    function currentPage() {
        for (let i = 0; i < pages.count; ++i) {
            const page = pages.itemAt(i);
            if (page && page.current)
                return page.item;
        }
        return null;
    }

    function locate() {
        const page = root.currentPage();
        if (page)
            page.locate();
    }

    function showGroup(index) {
        root.vm.setCurrentTab(index);
    }

    Keys.onPressed: event => {
        event.accepted = root.vm.switchTabByKey(event.key, event.modifiers);
    }

    NullStatus {
        objectName: "proxiesEmpty"
        anchors.fill: parent
        visible: root.vm.groups.count === 0
        label: L10n.revision >= 0 ? L10n.tr("nullTip", L10n.tr("proxies")) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "proxy"
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: root.vm.groups.count > 0
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48

            TabBar {
                id: bar

                objectName: "proxiesTabBar"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: root.overflow ? 32 : 16
                currentIndex: root.vm.currentTab
                background: Item {}
                onCurrentIndexChanged: {
                    if (bar.currentIndex >= 0 && bar.currentIndex !== root.vm.currentTab)
                        root.vm.setCurrentTab(bar.currentIndex);
                }

                Repeater {
                    model: root.vm.groups

                    // A click leaves the keys with the cards; the keyboard
                    // changes tabs with Ctrl+Tab.
                    TabButton {
                        required property string name

                        width: Math.max(64, implicitWidth)
                        focusPolicy: Qt.NoFocus
                        contentItem: EmojiText {
                            plainText: parent.name
                            font: Theme.font("titleSmall")
                            color: parent.checked ? Theme.primary : Theme.onSurfaceVariant
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Rectangle {
                visible: root.overflow
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 48
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop {
                        position: 0
                        color: Theme.opacity(Theme.surface, 0.1)
                    }
                    GradientStop {
                        position: 0.1
                        color: Theme.surface
                    }
                }

                IconButton {
                    objectName: "proxiesTabMore"
                    anchors.centerIn: parent
                    iconName: root.vm.viewWidth <= 600 ? "expand_more" : "chevron_right"
                    text: "proxyGroup"
                    onClicked: Hosts.sheets.sheet(groupsSheet, {}, {})
                }
            }
        }

        FocusScope {
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true

            // Only the live pages exist, by group name: the current one,
            // built at once, and its neighbours, built in the background
            // (their grids and then their cards, spread over frames).
            Repeater {
                id: pages

                model: root.vm.tabPages

                Loader {
                    id: pageLoader

                    required property string name
                    required property bool current

                    anchors.fill: parent
                    asynchronous: !pageLoader.current
                    visible: pageLoader.current
                    focus: pageLoader.current
                    sourceComponent: ProxyGroupPage {
                        vm: root.vm
                        groupName: pageLoader.name
                        current: pageLoader.current
                        focus: true
                    }
                }
            }
        }
    }

    Component {
        id: groupsSheet

        AdaptiveSheetScaffold {
            id: sheet

            title: L10n.revision >= 0 ? L10n.tr("proxyGroup") : ""

            Flow {
                width: parent.width
                padding: 16
                spacing: 8

                Repeater {
                    model: root.vm.groups

                    SettingTextCard {
                        required property int index
                        required property string name

                        label: name
                        isSelected: index === root.vm.currentTab
                        onTapped: {
                            root.showGroup(index);
                            sheet.SheetProvider.nestedPop();
                        }
                    }
                }
            }
        }
    }
}
