import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// What may still join the group being edited, by section: the basic
// targets, the profile's other custom groups and the configuration's
// proxies (`kind` Proxies), or the configuration's providers (Providers).
// An add press fades the row; the pressed entries join the group together
// shortly after, in the order pressed. Return adds the current row.
FocusScope {
    id: root

    required property GroupEditorSession session
    property var sheet: null
    property int kind: GroupAddModel.Proxies
    readonly property real heightShare: 0.8
    readonly property alias adds: adds

    objectName: root.kind === GroupAddModel.Proxies ? "addProxiesView" : "addProxyProvidersView"
    implicitHeight: 600

    GroupAddModel {
        id: adds

        session: root.session
        kind: root.kind
    }

    SheetPageBar {
        id: bar

        width: parent.width
        title: L10n.revision >= 0 ? L10n.tr(root.kind === GroupAddModel.Proxies ? "addProxies" : "addProxyProviders")
                                  : ""
        onLeading: root.session.back()
    }

    NullStatus {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: adds.empty
        label: L10n.revision >= 0 ? L10n.tr("noData") : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }

    ListView {
        id: list

        objectName: "addList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        bottomMargin: 20
        visible: !adds.empty
        model: adds
        clip: true
        focus: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        section.property: "kind"
        section.delegate: Text {
            required property string section

            width: ListView.view.width
            topPadding: 16
            bottomPadding: 8
            leftPadding: 4
            text: L10n.revision >= 0 ? L10n.tr(adds.sectionKey(section)) : ""
            font: Theme.font("titleSmall")
            color: Theme.primary
            elide: Text.ElideRight
        }
        Keys.onReturnPressed: adds.add(list.currentIndex)
        Keys.onEnterPressed: adds.add(list.currentIndex)

        delegate: ExternalDismissible {
            id: item

            required property int index
            required property var model

            width: ListView.view.width
            dismiss: !!item.model.pending
            effect: DismissEffect.Resize

            PickerRow {
                width: item.width
                entry: item.model
                isCurrent: list.activeFocus && list.currentIndex === item.index
                onAct: adds.add(item.index)
            }
        }
    }
}
