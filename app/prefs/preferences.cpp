/*
 * Keeps a JSON object in memory as the image of one file. The first access loads it, reads are
 * served from memory, and each change is made on a copy that commit writes out before it becomes
 * the current state. If the file exists but cannot be read or parsed, the store stays closed:
 * reads find nothing and changes are refused, so the file is not overwritten.
 */
#include "app/prefs/preferences.h"

#include "app/common/app_path.h"
#include "app/common/bounded_json.h"
#include "app/common/common_print.h"
#include "app/common/private_files.h"
#include "app/common/service_slot.h"

#include <QFile>

namespace brisel {
namespace {

// Unpacks an object stored as JSON text inside a string. Another type, unparsable text or text
// such as "[1]" gives nullopt instead of an error.
std::optional<Json> decodeObject(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    try {
        Json decoded = parseBoundedJson<Json>(value.get_ref<const std::string&>());
        if (decoded.is_object()) {
            return decoded;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

Preferences::Preferences(QString path) : path_(std::move(path)) {}

void Preferences::open() {
    if (tried_) {
        return;
    }
    // Set before the attempt, so a failed load is neither repeated nor logged again on later
    // accesses.
    tried_ = true;
    QFile file(path_);
    if (!file.exists()) {
        // A missing file is a valid empty store; the first commit creates it.
        opened_ = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        commonPrint().log(QStringLiteral("preferences cannot be read: ") + file.errorString(),
                          LogLevel::error);
        return;
    }
    try {
        const QByteArray text = file.readAll();
        Json parsed =
            parseBoundedJson<Json>(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (!parsed.is_object()) {
            // Caught below, so a file holding a list, say, is treated like one that does not
            // parse.
            throw std::runtime_error("not a JSON object");
        }
        data_ = std::move(parsed);
        opened_ = true;
    } catch (const std::exception& error) {
        commonPrint().log(QStringLiteral("preferences are damaged: ") + QString::fromUtf8(error.what()),
                          LogLevel::error);
    }
}

bool Preferences::isInit() {
    open();
    return opened_;
}

void Preferences::commit(Json next) {
    try {
        // The write comes first: if it throws, data_ still matches what was last stored.
        writeFileAtomically(path_, QByteArray::fromStdString(next.dump()));
    } catch (const FileWriteError& error) {
        throw PreferencesError(error.what());
    }
    data_ = std::move(next);
}

std::optional<Json> Preferences::get(const std::string& key) {
    if (!isInit() || !data_.contains(key)) {
        return std::nullopt;
    }
    return data_[key];
}

bool Preferences::set(const std::string& key, Json value) {
    if (!isInit()) {
        return false;
    }
    Json next = data_;
    next[key] = std::move(value);
    commit(std::move(next));
    return true;
}

bool Preferences::remove(const std::string& key) {
    // An absent key returns false without writing the file.
    if (!isInit() || !data_.contains(key)) {
        return false;
    }
    Json next = data_;
    next.erase(key);
    commit(std::move(next));
    return true;
}

std::optional<Json> Preferences::getConfigMap() {
    const auto stored = get("config");
    return stored ? decodeObject(*stored) : std::nullopt;
}

bool Preferences::saveConfig(const Config& config) { return saveConfigMap(config.toJson()); }

// The map is stored as text, not as a nested object: {"a":1} becomes the string "{\"a\":1}", the
// form decodeObject expects.
bool Preferences::saveConfigMap(const Json& configMap) { return set("config", configMap.dump()); }

int Preferences::getVersion() {
    const auto stored = get("version");
    // A missing version or one of another type, such as the string "3", reads as 0.
    if (!stored || !stored->is_number_integer()) {
        return 0;
    }
    return stored->get<int>();
}

// The false from a closed store is dropped, but a failed write still throws.
void Preferences::setVersion(int version) { set("version", version); }

std::optional<Json> Preferences::getTandrelConfigMap() {
    const auto stored = get("tandrel_config");
    return stored ? decodeObject(*stored) : std::nullopt;
}

void Preferences::clearTandrelConfig() {
    try {
        remove("tandrel_config");
    } catch (const std::exception& error) {
        // The failure ends here as a warning, so the caller carries on with the entry still
        // stored.
        commonPrint().log(QStringLiteral("clearTandrelConfig failed: ") + QString::fromUtf8(error.what()),
                          LogLevel::warning);
    }
}

void Preferences::clearPreferences() {
    if (!isInit()) {
        return;
    }
    // Writes an empty object rather than deleting the file.
    commit(Json::object());
}

Preferences& Preferences::instance() { return ServiceSlot<Preferences>::require("Preferences::instance()"); }

}  // namespace brisel
