/*
 * Offers the stored scripts as rows with the profile's choice checked, and writes a new choice to
 * the profile. No row is cached: each read works out the profile again and takes the script id
 * from the container. A change of either cell, scripts or profiles, is therefore passed on as
 * scriptsChanged so that the rows are read again; choose itself emits nothing. The client's
 * container must exist before construction.
 */
#include "app/features/overwrite/script_overwrite.h"

#include "app/providers/database_cells.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

namespace brisel {

ScriptOverwrite::ScriptOverwrite(QObject* parent) : QObject(parent) {
    StateContainer& container = GlobalState::instance().container();
    scripts_ = container.databaseCells().scripts();
    connect(scripts_.get(), &CellBase::changed, this, &ScriptOverwrite::scriptsChanged);
    connect(&container.profiles(), &CellBase::changed, this, &ScriptOverwrite::scriptsChanged);
}

void ScriptOverwrite::setProfileId(const QString& id) {
    bool ok = false;
    const std::int64_t value = id.toLongLong(&ok);
    // Text that is no number, the empty text included, gives no id, which selects the fallback in
    // effectiveId.
    const std::optional<std::int64_t> next = ok ? std::optional<std::int64_t>(value) : std::nullopt;
    if (next == profileId_) return;
    profileId_ = next;
    emit profileChanged();
    // The checked marks depend on the profile, so the rows change along with it.
    emit scriptsChanged();
}

std::optional<std::int64_t> ScriptOverwrite::effectiveId() const {
    // A given id is returned without looking it up; chosen deals with one that has no profile.
    if (profileId_) return profileId_;
    // No id given: the current profile, else the first one.
    StateContainer& container = GlobalState::instance().container();
    const std::vector<Profile> profiles = container.profiles().value();
    if (const auto current = container.settings().currentProfileId.value()) {
        // The settings may name a profile that is not in the list; the first one is used then.
        if (getProfile(profiles, *current)) return current;
    }
    return profiles.empty() ? std::nullopt : std::optional<std::int64_t>(profiles.front().id);
}

std::optional<std::int64_t> ScriptOverwrite::chosen() const {
    const std::optional<std::int64_t> id = effectiveId();
    if (!id) return std::nullopt;
    const std::optional<Profile> profile =
        getProfile(GlobalState::instance().container().profiles().value(), *id);
    return profile ? profile->scriptId : std::nullopt;
}

QVariantList ScriptOverwrite::scripts() const {
    const std::optional<std::int64_t> current = chosen();
    QVariantList rows;
    for (const Script& script : scripts_->list()) {
        // Without a choice the optional is empty and equals no id, so no row is checked.
        rows.append(QVariantMap{{QStringLiteral("id"), QString::number(script.id)},
                                {QStringLiteral("label"), QString::fromStdString(script.label)},
                                {QStringLiteral("checked"), current == script.id}});
    }
    return rows;
}

void ScriptOverwrite::choose(const QString& scriptId) {
    bool ok = false;
    const std::int64_t id = scriptId.toLongLong(&ok);
    const std::optional<std::int64_t> profileId = effectiveId();
    if (!ok || !profileId) return;
    GlobalState::instance().container().profiles().updateProfile(*profileId, [id](const Profile& profile) {
        Profile next = profile;
        // With script 5 stored, choosing 5 stores none and choosing 7 stores 7.
        next.scriptId = profile.scriptId == id ? std::nullopt : std::optional<std::int64_t>(id);
        return next;
    });
}

}  // namespace brisel
