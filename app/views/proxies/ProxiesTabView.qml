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
    // The strip always leaves room on its right for the "more" button:
    // its width never depends on whether the tabs overflow (the strip
    // only knows its content's width from the tabs it has made).
    readonly property bool overflow: bar.contentWidth > bar.width + 1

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

            // The tabs as a list of light delegates over the shown groups:
            // only the tabs in view exist, and a keystroke that hides or
            // shows groups inserts or removes just those tabs. The strip
            // never takes the focus (the keyboard changes tabs with
            // Ctrl+Tab) and never writes the current tab back: only a tap
            // does.
            ListView {
                id: bar

                objectName: "proxiesTabBar"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 32
                orientation: ListView.Horizontal
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: bar.contentWidth > bar.width
                model: root.vm.groups
                currentIndex: root.vm.currentTab
                // The current tab is kept in view, as far from the edges as
                // the strip allows.
                highlightRangeMode: ListView.ApplyRange
                preferredHighlightBegin: 48
                preferredHighlightEnd: bar.width - 48
                highlightMoveDuration: 250
                highlightMoveVelocity: -1
                highlightResizeDuration: 250
                highlightResizeVelocity: -1
                highlight: Item {
                    z: 2

                    Rectangle {
                        objectName: "proxiesTabIndicator"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 2
                        color: Theme.primary
                    }
                }

                delegate: Item {
                    id: tab

                    required property int index
                    required property string name
                    readonly property bool checked: tab.ListView.isCurrentItem

                    width: Math.min(Math.max(64, label.implicitWidth + 24), Math.max(64, root.width - 96))
                    height: bar.height
                    Accessible.role: Accessible.PageTab
                    Accessible.name: tab.name
                    Accessible.selected: tab.checked
                    Accessible.onPressAction: root.showGroup(tab.index)

                    Text {
                        id: label

                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        text: tab.name
                        textFormat: Text.PlainText
                        font: Theme.font("titleSmall")
                        color: tab.checked ? Theme.primary : Theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    // A tap leaves the keys with the cards.
                    TapHandler {
                        onTapped: root.showGroup(tab.index)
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
            // (their grids and then their cards, spread over frames). A page
            // that stops being live goes after the frame under way.
            Binding {
                target: root.vm.tabPages
                property: "view"
                value: root
            }

            Repeater {
                id: pages

                model: root.vm.tabPages

                Loader {
                    id: pageLoader

                    required property string name
                    required property bool current
                    // A neighbour starts loading after the frame under way:
                    // begun while the repeater makes its loader, the loading
                    // would be nested in that (synchronous) creation and
                    // finished at once, and begun before that frame, it
                    // would hold the frame up.
                    property bool started: false

                    anchors.fill: parent
                    active: pageLoader.current || pageLoader.started
                    asynchronous: !pageLoader.current
                    Component.onCompleted: {
                        if (!pageLoader.current)
                            root.vm.startAfterFrame(pageLoader, "started");
                    }
                    visible: pageLoader.current
                    focus: pageLoader.current
                    sourceComponent: ProxyGroupPage {
                        vm: root.vm
                        groupName: pageLoader.name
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
