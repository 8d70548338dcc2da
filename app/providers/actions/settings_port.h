#pragma once

// How the actions read and change the user's settings: the joined settings
// document, and a write that hands a changed document back to the settings
// cells (each part set on its own cell; an unchanged part announces nothing).

#include "app/models/settings.h"
#include "app/prefs/preferences.h"

#include <QString>

#include <functional>
#include <optional>

namespace brisel {

struct SettingsPort {
    std::function<Config()> read;
    std::function<void(const Config&)> write;

    // Replaces the document by `edit(document)`.
    template <class Edit>
    void update(Edit&& edit) const {
        Config next = read();
        edit(next);
        write(next);
    }
};

// Stores the document under "config" with its secrets sealed. Answers the
// reason when the store refused it (no store, or a failed write), none when
// it was stored.
std::optional<QString> storeSettingsDocument(Preferences& preferences, const Config& config);

}  // namespace brisel
