import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Store
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Profiles

// The profiles: a grid of cards (the current one selected), update-all and
// the reorder sheet in the app bar, and the Add floating button.
CommonScaffold {
    id: root

    readonly property int count: grid.count
    readonly property string currentId: Store.settings && Store.settings.currentProfileId.value !== undefined
        && Store.settings.currentProfileId.value !== null ? String(Store.settings.currentProfileId.value) : ""

    function openMenu(id, box) {
        box.open();
    }

    function runEntry(key, id) {
        if (key === "edit")
            Hosts.sheets.extend(Qt.resolvedUrl("EditProfileView.qml"), {profileId: id}, {title: L10n.tr("edit")});
        else if (key === "preview")
            Hosts.navigator.push("views/profiles_preview", {profileId: id});
        else if (key === "sync")
            view.sync(id);
        else if (key === "override")
            Hosts.navigator.push("views/overwrite", {profileId: id});
        else if (key === "copyLink")
            view.copyLink(id);
        else if (key === "exportFile")
            view.exportFile(id);
        else if (key === "delete")
            view.deleteProfile(id);
    }

    function menuItems(entries, id) {
        const icons = {edit: "edit", preview: "preview", sync: "sync", more: "more_horiz", override: "tune",
                       copyLink: "link", exportFile: "file_download", "delete": "delete"};
        const items = [];
        for (const entry of entries) {
            const key = entry.key;
            const item = {label: L10n.revision >= 0 ? L10n.tr(key) : key, icon: icons[key] || "more_horiz",
                          danger: entry.danger};
            if (entry.children.length > 0)
                item.subItems = root.menuItems(entry.children, id);
            else
                item.onPressed = () => root.runEntry(key, id);
            items.push(item);
        }
        return items;
    }

    objectName: "profilesView"
    title: L10n.revision >= 0 ? L10n.tr("profiles") : ""
    isLoading: view.loading
    scrollTarget: flick
    actions: [
        IconButton {
            objectName: "profilesUpdateAll"
            visible: root.count > 0
            enabled: !view.updatingAll
            iconName: "sync"
            text: "sync"
            onClicked: view.updateAll()
        },
        IconButton {
            objectName: "profilesSort"
            visible: root.count > 0
            iconName: "sort"
            text: "sort"
            onClicked: Hosts.sheets.sheet(Qt.resolvedUrl("ReorderProfilesSheet.qml"), {}, {})
        }
    ]
    floatingActionButton: Component {
        CommonFloatingActionButton {
            objectName: "profilesAdd"
            iconName: "add"
            label: L10n.revision >= 0 ? L10n.tr("addProfile") : ""
            onClicked: Hosts.sheets.extend(Qt.resolvedUrl("AddProfileView.qml"), {},
                                           {title: L10n.tr("addProfile")})
        }
    }

    ProfilesView {
        id: view
    }

    // The last-update texts follow this tick (every 60 s while shown).
    TickBuilder {
        id: ticker

        objectName: "profilesTicker"
        duration: 60000
    }

    NullStatus {
        objectName: "profilesEmpty"
        anchors.fill: parent
        visible: root.count === 0
        label: L10n.revision >= 0 ? L10n.tr("nullProfileDesc") : ""
        illustration: Component {
            EmptyIllustration {
                kind: "profile"
            }
        }
    }

    Flickable {
        id: flick

        objectName: "profilesGrid"
        anchors.fill: parent
        visible: root.count > 0
        contentHeight: layout.implicitHeight + 16 + 88
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: CommonScrollBar {}

        GridLayout {
            id: layout

            readonly property int columnCount: view.columnCount(flick.width)
            readonly property real spacing: 14

            x: 16
            y: 16
            width: flick.width - 32
            columns: layout.columnCount
            rowSpacing: layout.spacing
            columnSpacing: layout.spacing

            Repeater {
                id: grid

                model: Store.profilesModel

                CommonCard {
                    id: card

                    required property var model
                    required property int index
                    readonly property string profileId: String(card.model.id)
                    readonly property bool hasUrl: !!card.model.url && card.model.url.length > 0

                    objectName: "profileCard_" + card.index
                    Layout.fillWidth: true
                    Layout.preferredWidth: (layout.width - (layout.columnCount - 1) * layout.spacing) / layout.columnCount
                    Layout.alignment: Qt.AlignTop
                    implicitHeight: cardContent.implicitHeight + 24
                    pressable: true
                    isSelected: card.profileId === root.currentId
                    onTapped: view.choose(card.profileId)

                    ProfileUpdating {
                        id: updating

                        profileId: card.profileId
                    }

                    RowLayout {
                        id: cardContent

                        x: 16
                        y: 12
                        width: card.width - 24
                        spacing: 8

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 8

                            Text {
                                objectName: "profileTitle"
                                Layout.fillWidth: true
                                text: view.realLabelOf(card.model.label, card.profileId)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: Theme.font("titleMedium")
                                color: Theme.onSurface
                            }

                            SubscriptionInfoView {
                                Layout.fillWidth: true
                                visible: card.hasUrl && shown
                                subscriptionInfo: card.model.subscriptionInfo
                            }

                            Text {
                                objectName: "profileLastUpdate"
                                Layout.fillWidth: true
                                text: view.lastUpdateText(card.model.lastUpdateDate, ticker.tick + L10n.revision)
                                elide: Text.ElideRight
                                font: Theme.font("labelMedium")
                                color: Theme.onSurface
                                opacity: card.hasUrl ? 0.6 : 0.8
                            }
                        }

                        Item {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            Layout.alignment: Qt.AlignTop

                            CommonCircleLoading {
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                opacity: updating.updating ? 1 : 0
                                visible: opacity > 0

                                Behavior on opacity {
                                    NumberAnimation {
                                        duration: 200
                                    }
                                }
                            }

                            CommonPopupBox {
                                id: menuBox

                                anchors.fill: parent
                                opacity: updating.updating ? 0 : 1
                                visible: opacity > 0
                                popup: Component {
                                    CommonPopupMenu {
                                        items: root.menuItems(view.menuEntries(card.profileId), card.profileId)
                                    }
                                }

                                Behavior on opacity {
                                    NumberAnimation {
                                        duration: 200
                                    }
                                }

                                IconButton {
                                    objectName: "profileMore"
                                    iconName: "more_vert"
                                    text: "more"
                                    onClicked: menuBox.open()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
