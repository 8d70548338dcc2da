import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config

// The DNS page: the override switch, the options and the fallback filter.
// Reset (after asking) puts back the whole DNS block and nothing else.
CommonScaffold {
    id: page

    function askReset() {
        Hosts.dialogs.messageBox(L10n.tr("resetTip"), {title: L10n.tr("reset")}).then(answer => {
            if (answer === true)
                actions.resetDns();
        });
    }

    // For pictures: the list editor of the name servers, the map editor of
    // the policy.
    function openNameservers() {
        nameserverRow.activate();
    }

    function openPolicy() {
        policyRow.activate();
    }

    objectName: "dnsView"
    title: "DNS"
    scrollTarget: list
    actions: [
        IconButton {
            objectName: "dnsReset"
            iconName: "replay"
            text: L10n.revision >= 0 ? L10n.tr("reset") : ""
            onClicked: page.askReset()
        }
    ]

    CoreSettingsActions {
        id: actions
    }

    Flickable {
        id: list

        objectName: "dnsList"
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

            OptionSwitchRow {
                objectName: "overrideItem"
                width: parent.width
                field: "overrideDns"
                title: L10n.revision >= 0 ? L10n.tr("overrideDns") : ""
                subtitle: L10n.revision >= 0 ? L10n.tr("overrideDnsDesc") : ""
            }
            Section {
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("options") : ""

                OptionSwitchRow {
                    objectName: "statusItem"
                    field: "dns/enable"
                    title: L10n.revision >= 0 ? L10n.tr("status") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("statusDesc") : ""
                }
                OptionInputRow {
                    objectName: "listenItem"
                    field: "dns/listen"
                    title: L10n.revision >= 0 ? L10n.tr("listen") : ""
                    subtitle: actions.dnsAnswersNetwork && L10n.revision >= 0
                              ? String(current) + "\n" + L10n.tr("dnsListenAllTip") : String(current)
                    subtitleColor: actions.dnsAnswersNetwork ? Theme.error : Theme.onSurfaceVariant
                    maxLength: 255
                    validator: t => CoreSettingsChecks.notEmpty(t, "listen")
                }
                OptionSwitchRow {
                    objectName: "useHostsItem"
                    field: "dns/use-hosts"
                    title: L10n.revision >= 0 ? L10n.tr("useHosts") : ""
                }
                OptionSwitchRow {
                    objectName: "useSystemHostsItem"
                    field: "dns/use-system-hosts"
                    title: L10n.revision >= 0 ? L10n.tr("useSystemHosts") : ""
                }
                OptionSwitchRow {
                    objectName: "dnsIpv6Item"
                    field: "dns/ipv6"
                    title: "IPv6"
                }
                OptionSwitchRow {
                    objectName: "respectRulesItem"
                    field: "dns/respect-rules"
                    title: L10n.revision >= 0 ? L10n.tr("respectRules") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("respectRulesDesc") : ""
                }
                OptionSwitchRow {
                    objectName: "preferH3Item"
                    field: "dns/prefer-h3"
                    title: "PreferH3"
                    subtitle: L10n.revision >= 0 ? L10n.tr("preferH3Desc") : ""
                }
                OptionChoiceRow {
                    objectName: "dnsModeItem"
                    field: "dns/enhanced-mode"
                    title: L10n.revision >= 0 ? L10n.tr("dnsMode") : ""
                }
                OptionInputRow {
                    objectName: "fakeIpRangeItem"
                    field: "dns/fake-ip-range"
                    title: L10n.revision >= 0 ? L10n.tr("fakeipRange") : ""
                    maxLength: 64
                    validator: t => CoreSettingsChecks.notEmpty(t, "fakeipRange")
                }
                OptionListRow {
                    objectName: "fakeIpFilterItem"
                    field: "dns/fake-ip-filter"
                    title: L10n.revision >= 0 ? L10n.tr("fakeipFilter") : ""
                    entryMaxLength: 512
                }
                OptionListRow {
                    objectName: "defaultNameserverItem"
                    field: "dns/default-nameserver"
                    title: L10n.revision >= 0 ? L10n.tr("defaultNameserver") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("defaultNameserverDesc") : ""
                    entryMaxLength: 2048
                }
                OptionListRow {
                    id: policyRow

                    objectName: "nameserverPolicyItem"
                    field: "dns/nameserver-policy"
                    isMap: true
                    title: L10n.revision >= 0 ? L10n.tr("nameserverPolicy") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("nameserverPolicyDesc") : ""
                }
                OptionListRow {
                    id: nameserverRow

                    objectName: "nameserverItem"
                    field: "dns/nameserver"
                    title: L10n.revision >= 0 ? L10n.tr("nameserver") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("nameserverDesc") : ""
                    entryMaxLength: 2048
                }
                OptionListRow {
                    objectName: "fallbackItem"
                    field: "dns/fallback"
                    title: L10n.revision >= 0 ? L10n.tr("fallback") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("fallbackDesc") : ""
                    entryMaxLength: 2048
                }
                OptionListRow {
                    objectName: "proxyServerNameserverItem"
                    field: "dns/proxy-server-nameserver"
                    title: L10n.revision >= 0 ? L10n.tr("proxyNameserver") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("proxyNameserverDesc") : ""
                    entryMaxLength: 2048
                }
            }
            Section {
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("fallbackFilter") : ""

                OptionSwitchRow {
                    objectName: "geoipItem"
                    field: "dns/fallback-filter/geoip"
                    title: "Geoip"
                }
                OptionInputRow {
                    objectName: "geoipCodeItem"
                    field: "dns/fallback-filter/geoip-code"
                    title: L10n.revision >= 0 ? L10n.tr("geoipCode") : ""
                    maxLength: 16
                    validator: t => CoreSettingsChecks.notEmpty(t, "geoipCode")
                }
                OptionListRow {
                    objectName: "geositeItem"
                    field: "dns/fallback-filter/geosite"
                    title: "Geosite"
                    entryMaxLength: 128
                }
                OptionListRow {
                    objectName: "ipcidrItem"
                    field: "dns/fallback-filter/ipcidr"
                    title: L10n.revision >= 0 ? L10n.tr("ipcidr") : ""
                    entryMaxLength: 64
                }
                OptionListRow {
                    objectName: "domainItem"
                    field: "dns/fallback-filter/domain"
                    title: L10n.revision >= 0 ? L10n.tr("domain") : ""
                    entryMaxLength: 512
                }
            }
        }
    }
}
