import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The proxy group form, the first page of its nested sheet: General (name,
// type, icon, hidden, UDP), Proxies (members, providers, the four filters),
// Other (test address, failures, lazy, interval) and Delete for a stored
// group. Every change goes to the session's group at once; the check action
// and Enter in the name field save and close the whole sheet.
FocusScope {
    id: root

    required property GroupEditorSession session
    property var sheet: null
    readonly property real heightShare: 0.65

    function push(file, properties) {
        root.sheet.push(Qt.resolvedUrl(file), Object.assign({sheet: root.sheet}, properties || {}));
    }

    function chooseType() {
        Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Widgets/OptionsDialog.qml", {
            title: L10n.tr("proxyType"),
            options: root.session.types,
            value: root.session.type
        }).then(result => {
            if (result !== undefined && result !== null)
                root.session.setType(result);
        });
    }

    objectName: "addOrEditProxyGroupView"
    implicitHeight: bar.implicitHeight + body.implicitHeight + 20

    SheetPageBar {
        id: bar

        width: parent.width
        title: L10n.revision >= 0 ? L10n.tr(root.session.isNew ? "addProxyGroup" : "editProxyGroup") : ""
        closes: true
        checks: true
        onLeading: root.session.closeNow()
        onCheck: root.session.save()
    }

    Flickable {
        id: flick

        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: body.implicitHeight + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: body

            x: 16
            width: parent.width - 32
            spacing: 0

            RuleSectionHeader {
                text: L10n.revision >= 0 ? L10n.tr("general") : ""
            }

            RuleFormRow {
                objectName: "groupNameRow"
                place: ItemPosition.Start
                title: L10n.revision >= 0 ? L10n.tr("name") : ""
                focusPolicy: Qt.NoFocus
                trailing: Component {
                    GroupTextField {
                        objectName: "groupNameInput"
                        maximumLength: 64
                        focus: true
                        placeholderText: L10n.revision >= 0 ? L10n.tr("inputProxyGroupName") : ""
                        Component.onCompleted: text = root.session.name
                        onTextEdited: root.session.setName(text)
                        onAccepted: root.session.save()
                    }
                }
            }

            RuleFormRow {
                objectName: "groupTypeRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("proxyType") : ""
                value: root.session.type
                arrow: true
                onPressedRow: root.chooseType()
            }

            RuleFormRow {
                objectName: "groupIconRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("icon") : ""
                value: root.session.icon.length > 0 ? root.session.icon
                                                    : (L10n.revision >= 0 ? L10n.tr("optional") : "")
                valueColor: root.session.icon.length > 0 ? Theme.onSurface : Theme.onSurfaceVariant
                arrow: true
                onPressedRow: root.push("IconEditView.qml", {icon: root.session.icon})
            }

            GroupSwitchRow {
                objectName: "groupHiddenRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("hideFromList") : ""
                on: root.session.hidden
                onToggle: root.session.toggleHidden()
            }

            GroupSwitchRow {
                objectName: "groupUdpRow"
                place: ItemPosition.End
                title: L10n.revision >= 0 ? L10n.tr("disableUDP") : ""
                on: root.session.disableUDP
                onToggle: root.session.toggleDisableUDP()
            }

            RuleSectionHeader {
                text: L10n.revision >= 0 ? L10n.tr("proxies") : ""
            }

            GroupMembersRow {
                objectName: "groupProxiesRow"
                place: ItemPosition.Start
                title: L10n.revision >= 0 ? L10n.tr("selectProxies") : ""
                status: root.session.proxiesStatus
                number: root.session.proxiesCount
                abnormalMessage: L10n.revision >= 0 ? L10n.tr("proxyDetectedAbnormal") : ""
                onPressedRow: root.push("EditProxiesView.qml", {kind: GroupMembersModel.Proxies})
            }

            GroupMembersRow {
                objectName: "groupProvidersRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("selectProxyProviders") : ""
                status: root.session.providersStatus
                number: root.session.providersCount
                abnormalMessage: L10n.revision >= 0 ? L10n.tr("proxyProviderDetectedAbnormal") : ""
                onPressedRow: root.push("EditProxiesView.qml", {kind: GroupMembersModel.Providers})
            }

            GroupFieldRow {
                objectName: "groupFilterRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("proxyFilter") : ""
                initial: root.session.filter
                limit: 1024
                onEdited: text => root.session.setFilter(text)
            }

            GroupFieldRow {
                objectName: "groupExcludeFilterRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("excludeProxyFilter") : ""
                initial: root.session.excludeFilter
                limit: 1024
                onEdited: text => root.session.setExcludeFilter(text)
            }

            GroupFieldRow {
                objectName: "groupExcludeTypeRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("excludeType") : ""
                initial: root.session.excludeType
                limit: 64
                onEdited: text => root.session.setExcludeType(text)
            }

            GroupFieldRow {
                objectName: "groupExpectedStatusRow"
                place: ItemPosition.End
                title: L10n.revision >= 0 ? L10n.tr("expectedStatus") : ""
                initial: root.session.expectedStatus
                limit: 128
                onEdited: text => root.session.setExpectedStatus(text)
            }

            RuleSectionHeader {
                text: L10n.revision >= 0 ? L10n.tr("other") : ""
            }

            GroupFieldRow {
                objectName: "groupUrlRow"
                place: ItemPosition.Start
                title: L10n.revision >= 0 ? L10n.tr("testUrl") : ""
                initial: root.session.url
                limit: 2048
                hints: Qt.ImhUrlCharactersOnly
                onEdited: text => root.session.setUrl(text)
            }

            GroupFieldRow {
                objectName: "groupMaxFailedRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("maxFailedTimes") : ""
                initial: root.session.maxFailedTimes
                digits: true
                onEdited: text => root.session.setMaxFailedTimes(text)
            }

            GroupSwitchRow {
                objectName: "groupLazyRow"
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("testWhenUsed") : ""
                on: root.session.lazy
                onToggle: root.session.toggleLazy()
            }

            GroupFieldRow {
                objectName: "groupIntervalRow"
                place: ItemPosition.End
                title: L10n.revision >= 0 ? L10n.tr("testInterval") : ""
                initial: root.session.interval
                digits: true
                onEdited: text => root.session.setInterval(text)
            }

            RuleSectionHeader {
                visible: !root.session.isNew
                text: L10n.revision >= 0 ? L10n.tr("action") : ""
            }

            RuleFormRow {
                objectName: "groupDeleteRow"
                visible: !root.session.isNew
                place: ItemPosition.StartAndEnd
                title: L10n.revision >= 0 ? L10n.tr("delete") : ""
                titleColor: Theme.error
                onPressedRow: root.session.requestDelete()
            }
        }
    }
}
