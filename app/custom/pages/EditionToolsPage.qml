import QtQuick
import QtQuick.Controls
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config
import Brisel.Views.Tools

// The edition's tools: TUN, the navigation pages without a place of their
// own, and the configuration pages. The title stays "工具"; the rows follow
// the interface language.
Rectangle {
    id: page

    objectName: "editionToolsPage"
    color: Theme.surface

    ToolsViewModel {
        id: tools
    }

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    BriselAppBar {
        id: bar

        width: parent.width
        title: "工具"
        backImage: page.asset("ic_back_brisel.png")
    }

    Flickable {
        id: list

        objectName: "editionToolsList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.height + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            width: list.width

            TUNItem {
                width: parent.width
            }

            Column {
                objectName: "editionToolsMore"
                width: parent.width
                visible: tools.moreRows.length > 0

                ListHeader {
                    width: parent.width
                    title: L10n.revision >= 0 ? L10n.tr("more") : ""
                }
                Repeater {
                    model: tools.moreRows

                    ListItem {
                        required property var modelData

                        objectName: "more_" + modelData.titleKey
                        width: column.width
                        form: ListItemForm.Open
                        leading: Component {
                            Icon {
                                name: modelData.icon
                            }
                        }
                        title: L10n.revision >= 0 ? L10n.tr(modelData.titleKey) : ""
                        subtitle: L10n.revision >= 0 && modelData.descriptionKey !== "" ? L10n.tr(modelData.descriptionKey) : ""
                        page: modelData.route
                        maxWidth: 400
                        forceFull: false
                    }
                }
            }

            Section {
                objectName: "editionToolsSettings"
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("settings") : ""

                ListItem {
                    objectName: "loopbackItem"
                    leading: Component {
                        Icon {
                            name: "lock"
                        }
                    }
                    title: L10n.revision >= 0 ? L10n.tr("loopback") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("loopbackDesc") : ""
                    // No such tool and no elevated start on this platform.
                    tapAction: null
                }
                ListItem {
                    objectName: "configItem"
                    form: ListItemForm.Open
                    leading: Component {
                        Icon {
                            name: "edit"
                        }
                    }
                    title: L10n.revision >= 0 ? L10n.tr("basicConfig") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("basicConfigDesc") : ""
                    page: "config/basic"
                }
                ListItem {
                    objectName: "advancedConfigItem"
                    form: ListItemForm.Open
                    leading: Component {
                        Icon {
                            name: "build"
                        }
                    }
                    title: L10n.revision >= 0 ? L10n.tr("advancedConfig") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("advancedConfigDesc") : ""
                    page: "config/advanced"
                }
            }
        }

        ScrollBar.vertical: CommonScrollBar {}
    }
}
