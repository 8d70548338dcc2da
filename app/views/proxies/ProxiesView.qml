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

    // The page's state, for tests and tools.
    readonly property alias viewModel: viewModel

    objectName: "proxiesView"
    title: L10n.revision >= 0 ? L10n.tr("proxies") : ""
    isLoading: viewModel.isLoading
    searchEnabled: true
    autoAddSearch: true
    onSearch: text => viewModel.query = text

    Shortcut {
        sequence: "Ctrl+F"
        enabled: root.ViewLifecycle.shown
        onActivated: root.scaffold.enterSearch()
    }

    ProxiesViewModel {
        id: viewModel

        viewWidth: root.width
        onNotice: text => Hosts.messages.show(text)
    }

    Connections {
        target: Theme

        function onThemeChanged() {
            viewModel.setTextHeights(Theme.bodyMediumHeight, Theme.bodySmallHeight, Theme.labelSmallHeight,
                              Theme.titleMediumHeight);
        }
    }

    Component.onCompleted: viewModel.setTextHeights(Theme.bodyMediumHeight, Theme.bodySmallHeight,
                                             Theme.labelSmallHeight, Theme.titleMediumHeight)

    actions: [
        IconButton {
            objectName: "proxiesLocate"
            visible: viewModel.isTabStyle
            iconName: "adjust"
            text: "locate"
            onClicked: {
                if (body.item && viewModel.isTabStyle)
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
                        if (viewModel.hasProviders)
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

    floatingActionButton: viewModel.isTabStyle ? delayButton : null

    Component {
        id: delayButton

        DelayTestButton {
            objectName: "proxiesDelayTest"
            running: viewModel.tabTesting
            run: () => viewModel.testCurrentGroup()
        }
    }

    Loader {
        id: body

        objectName: "proxiesBody"
        anchors.fill: parent
        focus: true
        sourceComponent: viewModel.isTabStyle ? tabLayout : listLayout
    }

    Component {
        id: tabLayout

        ProxiesTabView {
            vm: viewModel
            focus: true
        }
    }

    Component {
        id: listLayout

        ProxiesListView {
            vm: viewModel
            focus: true
        }
    }
}
