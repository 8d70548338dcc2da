import QtQuick
import Brisel.Pages.Editor

// The editor over a sample text in each highlighting mode, with the find
// panel open on request: for the screenshot catalogue and trying by hand.
EditorPage {
    id: root

    property string sample: "yaml"
    property bool findOpen: false
    property string findText: ""

    session: EditorSession {
        title: root.sample === "javascript" ? "override.js" : "config.yaml"
        language: root.sample
        readOnly: root.sample === "yaml"
        titleEditable: root.sample === "javascript"
        allowImport: root.sample === "javascript"
        content: root.sample === "javascript" ? root.javascriptSample : root.yamlSample
    }

    readonly property string yamlSample: "# 配置 · конфигурация\n"
        + "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\nipv6: ~\n"
        + "dns:\n  enable: true\n  listen: \"0.0.0.0:1053\"\n  nameserver:\n    - https://dns.example/dns-query\n"
        + "proxies:\n  - &hk\n    name: \"🇭🇰 香港 01\"\n    type: ss\n    server: 127.0.0.1\n    port: 443\n"
        + "    cipher: aes-128-gcm\n  - name: 'Москва 02'\n    <<: *hk\n    port: 8443\n"
        + "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [\"🇭🇰 香港 01\", 'Москва 02', DIRECT]\n"
        + "rules:\n  - DOMAIN-SUFFIX,example.org,Proxy  # 注释\n  - MATCH,DIRECT\n"
        + "notes: |\n  key: inside a block scalar\n  # not a comment\n"
    readonly property string javascriptSample: "/* 覆写脚本 · скрипт */\n"
        + "const main = (config) => {\n  // rename every proxy\n"
        + "  const re = /^(HK|JP)\\s+/i;\n  for (const proxy of config.proxies ?? []) {\n"
        + "    proxy.name = `${proxy.name.replace(re, \"\")} · ${proxy.port}`;\n  }\n"
        + "  config[\"mixed-port\"] = 7890;\n  if (config.rules === undefined) return null;\n  return config;\n}\n"

    Component.onCompleted: {
        if (root.findOpen) {
            root.openFind();
            root.document.find.query = root.findText;
        }
    }
}
