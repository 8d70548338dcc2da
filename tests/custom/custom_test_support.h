#pragma once

// Shared parts of the account layer's tests: a private folder with its own
// preferences file and data-protection key.

#include "app/common/crypto/data_protection.h"
#include "app/prefs/preferences.h"
#include "tests/models_settings/temp_dir.h"

#include <QFile>
#include <QString>

#include <memory>

namespace brisel::test {

struct AccountStore {
    TempDir dir;
    DataProtection protection{dir.path() / "keys" / "user.key"};
    std::unique_ptr<Preferences> preferences = std::make_unique<Preferences>(preferencesPath());

    QString preferencesPath() const { return QString::fromStdString((dir.path() / "prefs.json").string()); }
    QByteArray preferencesFile() const {
        QFile file(preferencesPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A fresh store over the same file, as the next start reads it.
    void reopen() { preferences = std::make_unique<Preferences>(preferencesPath()); }
};

}  // namespace brisel::test
