#include "app/models/profile.h"

#include "app/common/snowflake.h"
#include "app/common/utils.h"

#include <cctype>
#include <charconv>

namespace brisel {

namespace {

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// A decimal integer with an optional sign and blanks around it; none for
// anything else or a value outside 64 bits.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    std::string value = trimmed(text);
    std::string_view digits = value;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t out = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return out;
}

std::int64_t optionalCount(const Json& json, const char* key) { return optInteger(json, key).value_or(0); }

}  // namespace

// ---- SubscriptionInfo -------------------------------------------------------

SubscriptionInfo SubscriptionInfo::fromJson(const Json& json) {
    requireObject(json, "SubscriptionInfo");
    SubscriptionInfo info;
    info.upload = optionalCount(json, "upload");
    info.download = optionalCount(json, "download");
    info.total = optionalCount(json, "total");
    info.expire = optionalCount(json, "expire");
    return info;
}

Json SubscriptionInfo::toJson() const {
    Json json = Json::object();
    json["upload"] = upload;
    json["download"] = download;
    json["total"] = total;
    json["expire"] = expire;
    return json;
}

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<std::string>& text) {
    SubscriptionInfo info;
    if (!text) {
        return info;
    }
    OrderedMap<std::string, std::optional<std::int64_t>> values;
    std::string_view rest = *text;
    while (true) {
        const std::size_t semicolon = rest.find(';');
        const std::string part = trimmed(rest.substr(0, semicolon));
        const std::size_t equals = part.find('=');
        // A part without "=" names nothing and is skipped.
        if (equals != std::string::npos) {
            const std::string key = part.substr(0, equals);
            std::string_view value = std::string_view(part).substr(equals + 1);
            value = value.substr(0, value.find('='));
            values.set(key, parseDecimal(value));
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(semicolon + 1);
    }
    const auto take = [&](const char* key) -> std::int64_t {
        const auto* value = values.find(key);
        return value != nullptr && *value ? **value : 0;
    };
    info.upload = take("upload");
    info.download = take("download");
    info.total = take("total");
    info.expire = take("expire");
    return info;
}

SubscriptionInfo SubscriptionInfo::copyWith(Given<std::int64_t> upload_, Given<std::int64_t> download_,
                                            Given<std::int64_t> total_, Given<std::int64_t> expire_) const {
    SubscriptionInfo out = *this;
    out.upload = pick(upload_, upload);
    out.download = pick(download_, download);
    out.total = pick(total_, total);
    out.expire = pick(expire_, expire);
    return out;
}

std::string SubscriptionInfo::toString() const {
    return TextForm("SubscriptionInfo")
        .field("upload", upload)
        .field("download", download)
        .field("total", total)
        .field("expire", expire)
        .str();
}

// ---- Profile ------------------------------------------------------------------

Profile Profile::normal(const std::optional<std::string>& label, const std::string& url) {
    Profile profile;
    profile.id = snowflake().id();
    profile.label = label.value_or("");
    profile.url = url;
    return profile;
}

Profile Profile::fromJson(const Json& json) {
    requireObject(json, "Profile");
    Profile p;
    p.id = readInteger(requireField(json, "id"), "id");
    p.label = optText(json, "label").value_or("");
    p.currentGroupName = optText(json, "currentGroupName");
    p.url = optText(json, "url").value_or("");
    if (const auto date = optText(json, "lastUpdateDate")) {
        try {
            p.lastUpdateDate = DateTime::parse(*date);
        } catch (const std::invalid_argument& e) {
            throw RecordReadError(std::string("\"lastUpdateDate\": ") + e.what());
        }
    }
    p.autoUpdateDuration =
        Duration(readInteger(requireField(json, "autoUpdateDuration"), "autoUpdateDuration"));
    if (const Json* info = jsonField(json, "subscriptionInfo")) {
        p.subscriptionInfo = SubscriptionInfo::fromJson(*info);
    }
    p.autoUpdate = optBool(json, "autoUpdate").value_or(true);
    if (const Json* map = jsonField(json, "selectedMap")) {
        p.selectedMap = readTextMap(*map, "selectedMap");
    }
    if (const auto set = optTextList(json, "unfoldSet")) {
        for (const auto& name : *set) {
            p.unfoldSet.insert(name);
        }
    }
    if (const auto type = optText(json, "overwriteType")) {
        const auto value = enumFromText<OverwriteType>(*type);
        if (!value) {
            throw RecordReadError("\"overwriteType\": unknown value \"" + *type + "\"");
        }
        p.overwriteType = *value;
    }
    p.scriptId = optInteger(json, "scriptId");
    p.order = optInteger(json, "order");
    return p;
}

Json Profile::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["label"] = label;
    json["currentGroupName"] = optionalJson(currentGroupName);
    json["url"] = url;
    json["lastUpdateDate"] = lastUpdateDate ? Json(lastUpdateDate->toIso8601()) : Json(nullptr);
    json["autoUpdateDuration"] = autoUpdateDuration.count();
    json["subscriptionInfo"] = subscriptionInfo ? subscriptionInfo->toJson() : Json(nullptr);
    json["autoUpdate"] = autoUpdate;
    Json map = Json::object();
    for (const auto& [group, proxy] : selectedMap) {
        map[group] = proxy;
    }
    json["selectedMap"] = std::move(map);
    Json set = Json::array();
    for (const auto& name : unfoldSet) {
        set.push_back(name);
    }
    json["unfoldSet"] = std::move(set);
    json["overwriteType"] = std::string(enumText(overwriteType));
    json["scriptId"] = optionalJson(scriptId);
    json["order"] = optionalJson(order);
    return json;
}

Profile Profile::copyWith(Given<std::int64_t> id_, Given<std::string> label_,
                          Given<std::optional<std::string>> currentGroupName_, Given<std::string> url_,
                          Given<std::optional<DateTime>> lastUpdateDate_, Given<Duration> autoUpdateDuration_,
                          Given<std::optional<SubscriptionInfo>> subscriptionInfo_, Given<bool> autoUpdate_,
                          Given<OrderedMap<std::string, std::string>> selectedMap_,
                          Given<OrderedSet<std::string>> unfoldSet_, Given<OverwriteType> overwriteType_,
                          Given<std::optional<std::int64_t>> scriptId_,
                          Given<std::optional<std::int64_t>> order_) const {
    Profile p;
    p.id = pick(id_, id);
    p.label = pick(label_, label);
    p.currentGroupName = pick(currentGroupName_, currentGroupName);
    p.url = pick(url_, url);
    p.lastUpdateDate = pick(lastUpdateDate_, lastUpdateDate);
    p.autoUpdateDuration = pick(autoUpdateDuration_, autoUpdateDuration);
    p.subscriptionInfo = pick(subscriptionInfo_, subscriptionInfo);
    p.autoUpdate = pick(autoUpdate_, autoUpdate);
    p.selectedMap = pick(selectedMap_, selectedMap);
    p.unfoldSet = pick(unfoldSet_, unfoldSet);
    p.overwriteType = pick(overwriteType_, overwriteType);
    p.scriptId = pick(scriptId_, scriptId);
    p.order = pick(order_, order);
    return p;
}

std::string Profile::realLabel() const {
    std::string text = trimmed(label);
    return text.empty() ? std::to_string(id) : text;
}

std::string Profile::updatingKey() const { return "profile_" + std::to_string(id); }

std::string Profile::toString() const {
    return TextForm("Profile")
        .field("id", id)
        .field("label", label)
        .field("currentGroupName", currentGroupName)
        .field("url", url)
        .field("lastUpdateDate", lastUpdateDate)
        .field("autoUpdateDuration", autoUpdateDuration)
        .field("subscriptionInfo", subscriptionInfo)
        .field("autoUpdate", autoUpdate)
        .field("selectedMap", selectedMap)
        .field("unfoldSet", unfoldSet)
        .field("overwriteType", overwriteType)
        .field("scriptId", scriptId)
        .field("order", order)
        .str();
}

std::optional<Profile> getProfile(const std::vector<Profile>& profiles, std::int64_t id) {
    for (const auto& profile : profiles) {
        if (profile.id == id) {
            return profile;
        }
    }
    return std::nullopt;
}

Profile optimizeLabel(const std::vector<Profile>& profiles, const Profile& profile) {
    std::string candidate = profile.label;
    while (true) {
        std::string tested = trimmed(candidate);
        if (tested.empty()) {
            tested = std::to_string(profile.id);
        }
        bool taken = false;
        for (const auto& other : profiles) {
            if (other.id != profile.id && other.label == tested) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            break;
        }
        candidate = utils().getOverwriteLabel(QString::fromStdString(tested)).toStdString();
    }
    return profile.copyWith({}, candidate);
}

// ---- ProfileRuleLink -------------------------------------------------------

std::string ProfileRuleLink::key() const {
    std::string out;
    if (profileId) {
        out = std::to_string(*profileId) + "_";
    }
    out += std::to_string(ruleId);
    if (scene) {
        out += "_";
        out += enumName(*scene);
    }
    return out;
}

ProfileRuleLink ProfileRuleLink::copyWith(Given<std::optional<std::int64_t>> profileId_,
                                          Given<std::int64_t> ruleId_, Given<std::optional<RuleScene>> scene_,
                                          Given<std::optional<std::string>> order_) const {
    ProfileRuleLink out;
    out.profileId = pick(profileId_, profileId);
    out.ruleId = pick(ruleId_, ruleId);
    out.scene = pick(scene_, scene);
    out.order = pick(order_, order);
    return out;
}

std::string ProfileRuleLink::toString() const {
    return TextForm("ProfileRuleLink")
        .field("profileId", profileId)
        .field("ruleId", ruleId)
        .field("scene", scene)
        .field("order", order)
        .str();
}

}  // namespace brisel
