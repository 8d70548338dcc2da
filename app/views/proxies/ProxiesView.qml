import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Proxies

// The proxies page: the groups of the running core as tabs or one list,
// searched on every keystroke, with locate and a group delay test in the
// tab style, and a menu with the view settings and the external providers.
CommonScaffold {
    id: root

    objectName: "proxiesView"
    title: L10n.revision >= 0 ? L10n.tr("proxies") : ""
    isLoading: vm.isLoading
    searchEnabled: true
    autoAddSearch: true
    onSearch: text => vm.query = text
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F && (event.modifiers & Qt.ControlModifier)) {
            root.scaffold.enterSearch();
            event.accepted = true;
        }
    }

    ProxiesViewModel {
        id: vm

        viewWidth: root.width
        onNotice: text => Hosts.messages.show(text)
    }

    Connections {
        target: Theme

        function onThemeChanged() {
            vm.setTextHeights(Theme.bodyMediumHeight, Theme.bodySmallHeight, Theme.labelSmallHeight,
                              Theme.titleMediumHeight);
        }
    }

    Component.onCompleted: vm.setTextHeights(Theme.bodyMediumHeight, Theme.bodySmallHeight,
                                             Theme.labelSmallHeight, Theme.titleMediumHeight)

    actions: [
        IconButton {
            objectName: "proxiesLocate"
            visible: vm.isTabStyle
            iconName: "adjust"
            text: "locate"
            onClicked: {
                if (body.item && vm.isTabStyle)
                    body.item.locate();
            }
        },
        CommonPopupBox {
            id: menuBox

            objectName: "proxiesMenuBox"
            popup: Component {
                CommonPopupMenu {
                    items: {
                        const entries = [{label: L10n.tr("settings"), icon: "tune", onPressed: () => Hosts.sheets.sheet(
                                                  "views/proxies_settings", {}, {isScrollControlled: true})}];
                        if (vm.hasProviders)
                            entries.push({label: L10n.tr("providers"), icon: "poll", onPressed: () => Hosts.sheets.extend(
                                              "views/proxies_providers", {}, {})});
                        return entries;
                    }
                }
            }

            IconButton {
                objectName: "proxiesMore"
                iconName: "more_vert"
                text: "more"
                onClicked: menuBox.open()
            }
        }
    ]

    floatingActionButton: vm.isTabStyle ? delayButton : null

    Component {
        id: delayButton

        DelayTestButton {
            objectName: "proxiesDelayTest"
            running: vm.tabTesting
            run: () => vm.testCurrentGroup()
        }
    }

    Loader {
        id: body

        objectName: "proxiesBody"
        anchors.fill: parent
        focus: true
        sourceComponent: vm.isTabStyle ? tabLayout : listLayout
    }

    Component {
        id: tabLayout

        ProxiesTabView {
            vm: vm
            focus: true
        }
    }

    Component {
        id: listLayout

        ProxiesListView {
            vm: vm
            focus: true
        }
    }
}
