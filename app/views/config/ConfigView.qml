import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config

// The basic core settings: fourteen rows, each over one field.
CommonScaffold {
    id: page

    objectName: "configView"
    title: L10n.revision >= 0 ? L10n.tr("basicConfig") : ""
    scrollTarget: list

    CoreSettingsActions {
        id: actions
    }

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: CommonScrollBar {}

        Column {
            id: column

            // Capped and centred in a wide window.
            x: (list.width - width) / 2
            width: Theme.contentWidth(list.width)

            Section {
                width: parent.width
                isFirst: true

                OptionChoiceRow {
                    objectName: "logLevelItem"
                    field: "log-level"
                    title: L10n.revision >= 0 ? L10n.tr("logLevel") : ""
                }
                UaItem {}
                OptionInputRow {
                    objectName: "keepAliveIntervalItem"
                    field: "keep-alive-interval"
                    title: L10n.revision >= 0 ? L10n.tr("keepAliveIntervalDesc") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("secondsCount", Number(current)) : ""
                    suffixText: L10n.revision >= 0 ? L10n.tr("seconds") : ""
                    resetValue: "30"
                    maxLength: 10
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: t => CoreSettingsChecks.keepAlive(t)
                }
                OptionInputRow {
                    objectName: "testUrlItem"
                    field: "app/testUrl"
                    title: L10n.revision >= 0 ? L10n.tr("testUrl") : ""
                    resetValue: CoreSettingsChecks.defaultTestUrl()
                    maxLength: 2048
                    validator: t => CoreSettingsChecks.testUrl(t)
                }
                PortItem {}
                OptionListRow {
                    objectName: "hostsItem"
                    field: "hosts"
                    isMap: true
                    title: "Hosts"
                    subtitle: L10n.revision >= 0 ? L10n.tr("hostsDesc") : ""
                }
                OptionSwitchRow {
                    objectName: "ipv6Item"
                    field: "ipv6"
                    title: "IPv6"
                    subtitle: L10n.revision >= 0 ? L10n.tr("ipv6Desc") : ""
                }
                OptionSwitchRow {
                    objectName: "allowLanItem"
                    field: "allow-lan"
                    title: L10n.revision >= 0 ? L10n.tr("allowLan") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("allowLanDesc") : ""
                    confirmOn: L10n.revision >= 0 ? L10n.tr("allowLanTip") : ""
                }
                OptionSwitchRow {
                    objectName: "unifiedDelayItem"
                    field: "unified-delay"
                    title: L10n.revision >= 0 ? L10n.tr("unifiedDelay") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("unifiedDelayDesc") : ""
                }
                OptionSwitchRow {
                    objectName: "appendSystemDnsItem"
                    field: "network/appendSystemDns"
                    title: L10n.revision >= 0 ? L10n.tr("appendSystemDns") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("appendSystemDnsTip") : ""
                }
                OptionSwitchRow {
                    objectName: "findProcessItem"
                    field: "find-process-mode"
                    onValue: "always"
                    offValue: "off"
                    title: L10n.revision >= 0 ? L10n.tr("findProcessMode") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("findProcessModeDesc") : ""
                }
                OptionSwitchRow {
                    objectName: "tcpConcurrentItem"
                    field: "tcp-concurrent"
                    title: L10n.revision >= 0 ? L10n.tr("tcpConcurrent") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("tcpConcurrentDesc") : ""
                }
                OptionSwitchRow {
                    objectName: "geodataLoaderItem"
                    field: "geodata-loader"
                    onValue: "memconservative"
                    offValue: "standard"
                    title: L10n.revision >= 0 ? L10n.tr("geodataLoader") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("geodataLoaderDesc") : ""
                }
                OptionSwitchRow {
                    objectName: "externalControllerItem"
                    field: "external-controller"
                    onValue: "open"
                    offValue: "close"
                    title: L10n.revision >= 0 ? L10n.tr("externalController") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("externalControllerDesc") : ""
                }
                // The controller's secret while it is open; a tap copies it.
                ListItem {
                    objectName: "controllerSecretItem"
                    visible: secret.value !== undefined && String(secret.value).length > 0
                    title: L10n.revision >= 0 ? L10n.tr("externalControllerSecret") : ""
                    subtitle: visible ? String(secret.value) : ""
                    tapAction: () => secret.copyValue()
                    trailing: Component {
                        Icon {
                            name: "content_copy"
                        }
                    }

                    CoreOptionField {
                        id: secret

                        field: "external-controller/secret"
                    }
                }
            }
        }
    }
}
