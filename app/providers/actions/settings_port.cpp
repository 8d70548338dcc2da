/*
 * Seals the secrets before the document reaches the store, and turns both a refused save and a
 * thrown std::exception into one optional reason for the caller.
 */
#include "app/providers/actions/settings_port.h"

#include "app/common/crypto/settings_secrets.h"

namespace brisel {

std::optional<QString> storeSettingsDocument(Preferences& preferences, const Config& config) {
    try {
        if (!preferences.saveConfigMap(sealSettingsSecrets(config.toJson()))) {
            return QStringLiteral("the preferences store could not be opened");
        }
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

}  // namespace brisel
