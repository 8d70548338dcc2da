#pragma once

// A home folder as the legacy format left it: a settings document with
// scripts, global rules and profiles (added and disabled rules, a script
// overwrite), the legacy core options beside it and the profile files under
// their legacy ids.

#include "app/models/record_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace brisel::test {

inline void writeFixtureFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline Json legacySettings() {
    return Json::parse(R"({
      "proxiesStyle": {"type": "list"},
      "appSetting": {"recoveryStrategy": "override", "autoLaunch": true},
      "dav": {"uri": "https://dav.example.com/", "user": "me", "password": "", "fileName": "b.zip"},
      "accessControl": {"mode": "rejectSelected", "acceptList": [], "rejectList": ["a.b"]},
      "isAccessControl": true,
      "vpnProps": {"enable": true},
      "scripts": [
        {"id": "s-1", "label": "Tweak", "content": "const main = (c) => c;"},
        {"id": "s-2", "label": "Broken"}
      ],
      "rules": [
        {"id": "r-global", "value": "DOMAIN,example.com,DIRECT"},
        {"id": "r-second", "value": "MATCH,Proxy"}
      ],
      "profiles": [
        {"id": "p-one", "label": "One", "url": "https://sub.example.com/one", "autoUpdate": true,
         "autoUpdateDuration": 86400000000, "selectedMap": {}, "unfoldSet": [],
         "overwrite": {"type": "standard",
                       "standardOverwrite": {"addedRules": [{"id": "r-added", "value": "DOMAIN-SUFFIX,x.org,REJECT"}],
                                             "disabledRuleIds": ["r-global", "r-unknown"]}}},
        {"id": "p_two", "label": "Two", "url": "", "autoUpdate": false,
         "autoUpdateDuration": 86400000000, "selectedMap": {}, "unfoldSet": [],
         "overwrite": {"type": "script", "scriptOverwrite": {"scriptId": "s-1"}}},
        {"label": "no id, skipped"}
      ],
      "currentProfileId": "p_two"
    })");
}

inline Json legacyCoreOptions() { return Json::parse(R"({"mixed-port": 7891, "allow-lan": true})"); }

// Writes the legacy profile files of the fixture below `home`.
inline void writeLegacyProfileFiles(const QString& home) {
    writeFixtureFile(home + "/profiles/p-one.yaml", "proxies: [] # one\n");
    writeFixtureFile(home + "/profiles/p_two.yaml", "proxies: [] # two\n");
}

}  // namespace brisel::test
