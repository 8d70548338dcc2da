/*
 * Converts the old settings map into the current layout: text ids become numbers, renamed keys get
 * their new names, and scripts, rules, profiles and links come out as separate lists.
 * Converter::run fixes the order: ids are checked, keys copied, then scripts, rules and profiles
 * converted, and the current profile replaced last. The steps share map_, changed in place, and
 * ids_, through which later steps resolve references to entries converted earlier. Script and
 * profile files are written to the target folder on the way. A malformed entry is either skipped
 * or ends the run with a LegacyConversionError.
 */
#include "app/migration/legacy_conversion.h"

#include "app/common/file_ext.h"
#include "app/common/snowflake.h"
#include "app/common/tasks/task.h"
#include "app/models/date_time.h"

#include <QDir>
#include <QFileInfo>

namespace brisel {
namespace {

// Accepts 1 to 128 ASCII letters, digits, hyphens or underscores. A profile's old id becomes part
// of a file name, so dots and slashes are refused: ab_1 passes, ../ab does not.
bool isPlainId(const std::string& id) {
    if (id.empty() || id.size() > 128) {
        return false;
    }
    for (const char c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// `folder`/`sub`/`name`, refused unless it stays inside `folder` (links included).
QString insidePath(const QString& folder, const QString& sub, const std::string& name,
                   const std::string& entry) {
    // Both paths are cleaned, so .. parts are resolved before the comparison: with folder /data,
    // sub profiles and name ../../x.yaml the path becomes /x.yaml and is refused.
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path =
        QDir::cleanPath(root + QLatin1Char('/') + sub + QLatin1Char('/') + QString::fromStdString(name));
    // The added slash matters: without it /data2/x would count as inside /data.
    if (!path.startsWith(root + QLatin1Char('/'))) {
        throw LegacyConversionError("legacy " + entry + ": the path leaves its folder");
    }
    // A link on the way must not lead elsewhere either.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QString existing = path;
    // The file itself may not exist yet, and a missing path has no canonical form. The loop climbs
    // to the nearest existing parent and goes no higher than the root.
    while (!QFileInfo::exists(existing) && existing.size() > root.size()) {
        existing = QFileInfo(existing).absolutePath();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // An empty canonical path means that there was nothing to resolve, and the comparison is then
    // left out.
    if (!canonicalRoot.isEmpty() && !canonical.isEmpty() && canonical != canonicalRoot &&
        !canonical.startsWith(canonicalRoot + QLatin1Char('/'))) {
        throw LegacyConversionError("legacy " + entry + ": the path leads outside its folder");
    }
    return path;
}

// One object serves one conversion: run moves the lists and the id table out, so a second call
// would start without the known ids.
class Converter {
  public:
    Converter(Json& map, QString source, QString target, LegacyIdTable ids)
        : map_(map), source_(std::move(source)), target_(std::move(target)), ids_(std::move(ids)) {}

    LegacyConversion run() {
        checkIds();
        moveKeys();
        convertScripts();
        convertRules();
        convertProfiles();
        replaceCurrentProfile();
        LegacyConversion out;
        // Copied, not moved, as map_ belongs to the caller.
        out.data.configMap = map_;
        out.data.rules = std::move(rules_);
        out.data.scripts = std::move(scripts_);
        out.data.profiles = std::move(profiles_);
        out.data.links = std::move(links_);
        out.ids = std::move(ids_);
        return out;
    }

  private:
    // The one place where a text id gets its number. A known id returns the number it already has,
    // so entries and references agree, and a table handed in from an earlier conversion yields the
    // same numbers again. All kinds share the table: a script and a rule both called a get one
    // number.
    std::int64_t newId(const Json& value, const std::string& entry) {
        if (!value.is_string()) {
            throw LegacyConversionError("legacy " + entry + ": the id is not a text");
        }
        const std::string id = value.get<std::string>();
        if (!isPlainId(id)) {
            throw LegacyConversionError("legacy " + entry + ": the id \"" + id.substr(0, 64) +
                                        "\" is not a plain id");
        }
        const auto found = ids_.find(id);
        if (found != ids_.end()) {
            return found->second;
        }
        const std::int64_t fresh = snowflake().id();
        ids_.emplace(id, fresh);
        return fresh;
    }

    // Every id is checked before anything is written.
    void checkIds() const {
        // Looks at text ids alone; a missing or non-text id is left to the step that converts its
        // entry. The message gives the entry's index and at most 64 characters of the id.
        auto check = [](const Json& list, const std::string& kind) {
            if (!list.is_array()) {
                return;
            }
            for (std::size_t i = 0; i < list.size(); ++i) {
                const Json& item = list[i];
                if (item.is_object() && item.contains("id") && item["id"].is_string() &&
                    !isPlainId(item["id"].get<std::string>())) {
                    throw LegacyConversionError("legacy " + kind + " " + std::to_string(i) + ": the id \"" +
                                                item["id"].get<std::string>().substr(0, 64) +
                                                "\" is not a plain id");
                }
            }
        };
        if (const Json* scripts = member(map_, "scripts")) {
            check(*scripts, "script");
        }
        // Both places for scripts are checked, though convertScripts takes its list from just one
        // of them.
        if (const Json* props = member(map_, "scriptProps")) {
            if (const Json* scripts = member(*props, "scripts")) {
                check(*scripts, "script");
            }
        }
        if (const Json* rules = member(map_, "rules")) {
            check(*rules, "rule");
        }
        if (const Json* profiles = member(map_, "profiles")) {
            check(*profiles, "profile");
            if (profiles->is_array()) {
                for (std::size_t i = 0; i < profiles->size(); ++i) {
                    const Json* overwrite = member((*profiles)[i], "overwrite");
                    const Json* standard = overwrite ? member(*overwrite, "standardOverwrite") : nullptr;
                    if (const Json* added = standard ? member(*standard, "addedRules") : nullptr) {
                        check(*added, "profile " + std::to_string(i) + " added rule");
                    }
                }
            }
        }
    }

    // Null means that the key is missing or the value is no map. A key holding JSON null still
    // gives a pointer, so callers test is_null themselves where it matters.
    static const Json* member(const Json& object, const char* key) {
        if (!object.is_object()) {
            return nullptr;
        }
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    static const Json& requireMap(const Json& value, const std::string& entry) {
        if (!value.is_object()) {
            throw LegacyConversionError("legacy " + entry + ": a map was expected");
        }
        return value;
    }

    static std::string requireText(const Json& value, const std::string& entry) {
        if (!value.is_string()) {
            throw LegacyConversionError("legacy " + entry + ": a text was expected");
        }
        return value.get<std::string>();
    }

    // New keys are added beside the old ones, which stay in the map.
    void moveKeys() {
        const Json* accessControl = member(map_, "accessControl");
        const Json* isAccessControl = member(map_, "isAccessControl");
        if (accessControl && isAccessControl && accessControl->is_object()) {
            // The old layout kept the switch apart from the rest: isAccessControl true becomes
            // enable true in the copy. The copy replaces accessControl inside vpnProps; without a
            // vpnProps map it is dropped.
            Json moved = *accessControl;
            moved["enable"] = *isAccessControl;
            if (map_.contains("vpnProps") && map_["vpnProps"].is_object()) {
                map_["vpnProps"]["accessControl"] = moved;
            }
        }
        // Must follow the block above: it picks up the copy just placed there, or else a value
        // that vpnProps had from the start.
        if (map_.contains("vpnProps") && map_["vpnProps"].is_object() &&
            map_["vpnProps"].contains("accessControl")) {
            map_["vpnProps"]["accessControlProps"] = map_["vpnProps"]["accessControl"];
        }
        if (const Json* dav = member(map_, "dav")) {
            map_["davProps"] = *dav;
        }
        // appSettingProps is written in any case, as an empty map when the old value is missing or
        // null. Another value that is no map ends the conversion.
        Json appSetting = Json::object();
        if (const Json* stored = member(map_, "appSetting"); stored && !stored->is_null()) {
            appSetting = requireMap(*stored, "appSetting");
        }
        if (appSetting.contains("recoveryStrategy")) {
            appSetting["restoreStrategy"] = appSetting["recoveryStrategy"];
        }
        map_["appSettingProps"] = appSetting;
        if (const Json* style = member(map_, "proxiesStyle")) {
            map_["proxiesStyleProps"] = *style;
        }
    }

    void convertScripts() {
        Json list = Json::array();
        if (const Json* scripts = member(map_, "scripts"); scripts && scripts->is_array()) {
            list = *scripts;
        }
        // The top-level list wins. scriptProps.scripts is read when that list is empty, missing or
        // not a list, and there a non-null value of another kind is an error.
        if (list.empty()) {
            if (const Json* props = member(map_, "scriptProps"); props && props->is_object()) {
                if (const Json* scripts = member(*props, "scripts"); scripts && !scripts->is_null()) {
                    list = *scripts;
                }
            }
        }
        if (!list.is_array()) {
            throw LegacyConversionError("legacy scripts: a list was expected");
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string entry = "script " + std::to_string(i);
            const Json& item = requireMap(list[i], entry);
            // An incomplete script is skipped and gets no number, so a profile that names it ends
            // up with a null script unless the table already knew the id.
            if (!item.contains("id") || !item.contains("content") || !item.contains("label")) {
                continue;
            }
            const std::int64_t id = newId(item["id"], entry);
            const std::string content = requireText(item["content"], entry + " content");
            const std::string label = requireText(item["label"], entry + " label");
            // The file is named by the new number: a script that gets 42 goes to scripts/42.js.
            // Its label is kept in the record alone.
            const QString path =
                insidePath(target_, QStringLiteral("scripts"), std::to_string(id) + ".js", entry);
            FileExt::safeWriteNow(path, QByteArray::fromStdString(content));
            Script script;
            script.id = id;
            script.label = label;
            script.lastUpdateTime = DateTime::now();
            scripts_.push_back(std::move(script));
        }
    }

    // Writes the new id back into the JSON, so the map and the Rule carry the same number. A rule
    // without an id is not skipped: the null passed to newId makes it throw. A missing or null
    // value is parsed as an empty text.
    Rule ruleFrom(Json& item, const std::string& entry) {
        requireMap(item, entry);
        const std::int64_t id = newId(item.contains("id") ? item["id"] : Json(), entry);
        item["id"] = id;
        std::string value;
        if (item.contains("value") && !item["value"].is_null()) {
            value = requireText(item["value"], entry + " value");
        }
        return Rule::parse(value, id);
    }

    void convertRules() {
        if (!map_.contains("rules") || map_["rules"].is_null()) {
            return;
        }
        Json& list = map_["rules"];
        if (!list.is_array()) {
            throw LegacyConversionError("legacy rules: a list was expected");
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            Rule rule = ruleFrom(list[i], "rule " + std::to_string(i));
            // Profile and scene keep their defaults here, unlike in the links made for a profile's
            // own rules.
            ProfileRuleLink link;
            link.ruleId = rule.id;
            rules_.push_back(std::move(rule));
            links_.push_back(std::move(link));
        }
    }

    void convertProfiles() {
        if (!map_.contains("profiles") || map_["profiles"].is_null()) {
            return;
        }
        Json& list = map_["profiles"];
        if (!list.is_array()) {
            throw LegacyConversionError("legacy profiles: a list was expected");
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string entry = "profile " + std::to_string(i);
            Json& item = list[i];
            requireMap(item, entry);
            if (!item.contains("id")) {
                continue;
            }
            // Kept before the id is overwritten, because the source file is still named by the old
            // text. newId throws on anything but a text, so the get below has the right type.
            const Json legacyIdValue = item["id"];
            const std::int64_t id = newId(legacyIdValue, entry);
            const std::string legacyId = legacyIdValue.get<std::string>();
            item["id"] = id;
            if (item.contains("overwrite") && !item["overwrite"].is_null()) {
                // Worked on as a copy: writing keys into the item moves its members.
                Json overwrite = item["overwrite"];
                requireMap(overwrite, entry + " overwrite");
                // Three cases: unset leaves the profile's scriptId alone, JSON null stands for a
                // script overwrite without a known script, and a number is the converted script.
                std::optional<Json> scriptId;
                if (overwrite.contains("standardOverwrite") && !overwrite["standardOverwrite"].is_null()) {
                    Json& standard = overwrite["standardOverwrite"];
                    requireMap(standard, entry + " standardOverwrite");
                    if (standard.contains("addedRules") && !standard["addedRules"].is_null()) {
                        Json& added = standard["addedRules"];
                        if (!added.is_array()) {
                            throw LegacyConversionError("legacy " + entry +
                                                        " addedRules: a list was expected");
                        }
                        for (std::size_t r = 0; r < added.size(); ++r) {
                            Rule rule = ruleFrom(added[r], entry + " added rule " + std::to_string(r));
                            ProfileRuleLink link;
                            link.profileId = id;
                            link.ruleId = rule.id;
                            link.scene = RuleScene::added;
                            rules_.push_back(std::move(rule));
                            links_.push_back(std::move(link));
                        }
                    }
                    // Disabled ids are looked up, not created. By now the table holds the
                    // top-level rules and the added rules of this and earlier profiles, which is
                    // why convertRules runs first. With a known as 7 and b unknown, the list a, b
                    // gives one link to rule 7.
                    if (standard.contains("disabledRuleIds") && standard["disabledRuleIds"].is_array()) {
                        for (const Json& disabled : standard["disabledRuleIds"]) {
                            if (!disabled.is_string()) {
                                continue;
                            }
                            const auto known = ids_.find(disabled.get<std::string>());
                            if (known == ids_.end()) {
                                continue;
                            }
                            ProfileRuleLink link;
                            link.profileId = id;
                            link.ruleId = known->second;
                            link.scene = RuleScene::disabled;
                            links_.push_back(std::move(link));
                        }
                    }
                }
                if (overwrite.contains("scriptOverwrite") && !overwrite["scriptOverwrite"].is_null()) {
                    const Json& scriptOverwrite =
                        requireMap(overwrite["scriptOverwrite"], entry + " scriptOverwrite");
                    scriptId = Json();
                    if (scriptOverwrite.contains("scriptId") && scriptOverwrite["scriptId"].is_string()) {
                        // Finds the script's number because convertScripts has already run.
                        const auto known = ids_.find(scriptOverwrite["scriptId"].get<std::string>());
                        if (known != ids_.end()) {
                            scriptId = Json(known->second);
                        }
                    }
                }
                // Read before the move below empties overwrite; a missing type becomes null.
                const Json type = overwrite.contains("type") ? overwrite["type"] : Json();
                item["overwrite"] = std::move(overwrite);
                if (scriptId) {
                    item["scriptId"] = *scriptId;
                }
                item["overwriteType"] = type;
            }
            // The old text names the source and the new number the target: a profile home that
            // gets 7 is copied from profiles/home.yaml to profiles/7.yaml.
            const QString from = insidePath(source_, QStringLiteral("profiles"), legacyId + ".yaml", entry);
            const QString to =
                insidePath(target_, QStringLiteral("profiles"), std::to_string(id) + ".yaml", entry);
            FileExt::safeCopyNow(from, to);
            try {
                // Parsed last, so that fromJson sees the new id, scriptId and overwriteType. Its
                // errors are thrown again with the profile's index in front.
                profiles_.push_back(Profile::fromJson(item));
            } catch (const std::exception& error) {
                throw LegacyConversionError("legacy " + entry + ": " + error.what());
            }
        }
    }

    // Runs last because the profiles have their numbers only then. An id that is not a text is
    // looked up by its JSON form, so the number 5 is sought as the text 5. An unknown id becomes
    // null, and the key is written even if it was absent.
    void replaceCurrentProfile() {
        if (!map_.is_object()) {
            return;
        }
        Json replaced = nullptr;
        if (const Json* current = member(map_, "currentProfileId"); current && !current->is_null()) {
            const std::string key = current->is_string() ? current->get<std::string>() : current->dump();
            if (const auto known = ids_.find(key); known != ids_.end()) {
                replaced = known->second;
            }
        }
        map_["currentProfileId"] = replaced;
    }

    // The caller's map, which must outlive the converter.
    Json& map_;
    QString source_;
    QString target_;
    // Old text id to new number; starts as the caller's table and goes back in the result.
    LegacyIdTable ids_;
    std::vector<Rule> rules_;
    std::vector<Script> scripts_;
    std::vector<Profile> profiles_;
    std::vector<ProfileRuleLink> links_;
};

}  // namespace

// A non-null proxiesStyle marks the old layout. moveKeys copies that key and does not erase it, so
// a converted map still answers true.
bool isLegacySettings(const Json& map) {
    return map.is_object() && map.contains("proxiesStyle") && !map["proxiesStyle"].is_null();
}

// A non-null davProps hides dav completely: if it has no password, the old key is not tried. An
// empty password counts as none.
std::optional<std::string> storedDavPassword(const Json& map) {
    if (!map.is_object()) {
        return std::nullopt;
    }
    const Json* dav = nullptr;
    if (map.contains("davProps") && !map["davProps"].is_null()) {
        dav = &map["davProps"];
    } else if (map.contains("dav")) {
        dav = &map["dav"];
    }
    if (dav && dav->is_object() && dav->contains("password") && (*dav)["password"].is_string()) {
        std::string password = (*dav)["password"].get<std::string>();
        if (!password.empty()) {
            return password;
        }
    }
    return std::nullopt;
}

// Takes the settings by value, so the changes made in place do not reach the caller's copy.
LegacyConversion convertLegacySettings(Json settings, const QString& sourceFolder,
                                       const QString& targetFolder, LegacyIdTable ids) {
    if (!settings.is_object()) {
        throw LegacyConversionError("legacy settings: a map was expected");
    }
    Converter converter(settings, sourceFolder, targetFolder, std::move(ids));
    return converter.run();
}

QFuture<LegacyConversion> legacyConversionTask(Json settings, QString sourceFolder, QString targetFolder,
                                               LegacyIdTable ids) {
    // The lambda captures nothing and the inputs are moved in as arguments, so the task refers to
    // no variable of the caller.
    return runTask(
        [](Json s, QString from, QString to, LegacyIdTable known) {
            return convertLegacySettings(std::move(s), from, to, std::move(known));
        },
        std::move(settings), std::move(sourceFolder), std::move(targetFolder), std::move(ids));
}

}  // namespace brisel
