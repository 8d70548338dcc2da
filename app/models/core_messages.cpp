#include "app/models/core_messages.h"

namespace brisel {

Json InitParams::toJson() const {
    Json json = Json::object();
    json["home-dir"] = homeDir;
    json["version"] = version;
    return json;
}

std::string InitParams::toString() const {
    return TextForm("InitParams").field("homeDir", homeDir).field("version", version).str();
}

Json SetupParams::toJson() const {
    Json map = Json::object();
    for (const auto& [group, proxy] : selectedMap) {
        map[group] = proxy;
    }
    Json json = Json::object();
    json["selected-map"] = std::move(map);
    json["test-url"] = testUrl;
    return json;
}

std::string SetupParams::toString() const {
    return TextForm("SetupParams").field("selectedMap", selectedMap).field("testUrl", testUrl).str();
}

Json ChangeProxyParams::toJson() const {
    Json json = Json::object();
    json["group-name"] = groupName;
    json["proxy-name"] = proxyName;
    return json;
}

std::string ChangeProxyParams::toString() const {
    return TextForm("ChangeProxyParams").field("groupName", groupName).field("proxyName", proxyName).str();
}

CoreEvent CoreEvent::fromJson(const Json& json) {
    requireObject(json, "CoreEvent");
    const std::string type = readText(requireField(json, "type"), "type");
    const auto value = enumFromName<CoreEventType>(type);
    if (!value) {
        throw RecordReadError("\"type\": unknown core event type \"" + type + "\"");
    }
    CoreEvent event;
    event.type = *value;
    const auto data = json.find("data");
    event.data = data == json.end() ? Json(nullptr) : *data;
    return event;
}

Json CoreEvent::toJson() const {
    Json json = Json::object();
    json["type"] = std::string(enumName(type));
    json["data"] = data;
    return json;
}

std::string CoreEvent::toString() const {
    return TextForm("CoreEvent").field("type", type).field("data", data).str();
}

Delay Delay::fromJson(const Json& json) {
    requireObject(json, "Delay");
    Delay delay;
    delay.name = readText(requireField(json, "name"), "name");
    delay.url = readText(requireField(json, "url"), "url");
    delay.value = optInteger(json, "value");
    return delay;
}

Json Delay::toJson() const {
    Json json = Json::object();
    json["name"] = name;
    json["url"] = url;
    json["value"] = optionalJson(value);
    return json;
}

std::string Delay::toString() const {
    return TextForm("Delay").field("name", name).field("url", url).field("value", value).str();
}

const ProxiesData& ProxiesData::empty() {
    static const ProxiesData none;
    return none;
}

ProxiesData ProxiesData::fromJson(const Json& json) {
    requireObject(json, "ProxiesData");
    const Json& proxies = requireField(json, "proxies");
    if (!proxies.is_object()) {
        throw RecordReadError(std::string("\"proxies\": expected an object, got ") + proxies.type_name());
    }
    ProxiesData data;
    data.proxies.reserve(proxies.size());
    for (auto it = proxies.begin(); it != proxies.end(); ++it) {
        data.proxies.set(it.key(), it.value());
    }
    data.all = readTextList(requireField(json, "all"), "all");
    return data;
}

Json ProxiesData::toJson() const {
    Json map = Json::object();
    for (const auto& [name, value] : proxies) {
        map[name] = value;
    }
    Json json = Json::object();
    json["proxies"] = std::move(map);
    Json names = Json::array();
    for (const auto& name : all) {
        names.push_back(name);
    }
    json["all"] = std::move(names);
    return json;
}

std::string ProxiesData::toString() const {
    return TextForm("ProxiesData").field("proxies", proxies).field("all", all).str();
}

bool operator==(const ProxiesData& a, const ProxiesData& b) {
    if (a.all != b.all || a.proxies.size() != b.proxies.size()) {
        return false;
    }
    for (const auto& [name, value] : a.proxies) {
        const Json* other = b.proxies.find(name);
        if (other == nullptr || !jsonEquals(value, *other)) {
            return false;
        }
    }
    return true;
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        throw RecordReadError(std::string("\"subscription-info\": expected an object, got ") +
                              value->type_name());
    }
    SubscriptionInfo info;
    info.upload = optInteger(*value, "Upload").value_or(0);
    info.download = optInteger(*value, "Download").value_or(0);
    info.total = optInteger(*value, "Total").value_or(0);
    info.expire = optInteger(*value, "Expire").value_or(0);
    return info;
}

ExternalProvider ExternalProvider::fromJson(const Json& json) {
    requireObject(json, "ExternalProvider");
    ExternalProvider p;
    p.name = readText(requireField(json, "name"), "name");
    p.type = readText(requireField(json, "type"), "type");
    p.path = optText(json, "path");
    p.count = readInteger(requireField(json, "count"), "count");
    p.subscriptionInfo = subscriptionInfoFormCore(jsonField(json, "subscription-info"));
    p.vehicleType = readText(requireField(json, "vehicle-type"), "vehicle-type");
    const std::string updateAt = readText(requireField(json, "update-at"), "update-at");
    try {
        p.updateAt = DateTime::parse(updateAt);
    } catch (const std::invalid_argument& e) {
        throw RecordReadError(std::string("\"update-at\": ") + e.what());
    }
    return p;
}

Json ExternalProvider::toJson() const {
    Json json = Json::object();
    json["name"] = name;
    json["type"] = type;
    json["path"] = optionalJson(path);
    json["count"] = count;
    json["subscription-info"] = subscriptionInfo ? subscriptionInfo->toJson() : Json(nullptr);
    json["vehicle-type"] = vehicleType;
    json["update-at"] = updateAt.toIso8601();
    return json;
}

std::string ExternalProvider::updatingKey() const { return "provider_" + name; }

std::string ExternalProvider::toString() const {
    return TextForm("ExternalProvider")
        .field("name", name)
        .field("type", type)
        .field("path", path)
        .field("count", count)
        .field("subscriptionInfo", subscriptionInfo)
        .field("vehicleType", vehicleType)
        .field("updateAt", updateAt)
        .str();
}

}  // namespace brisel

std::size_t std::hash<brisel::ProxiesData>::operator()(const brisel::ProxiesData& v) const {
    std::size_t total = v.proxies.size();
    for (const auto& [name, value] : v.proxies) {
        std::size_t entry = std::hash<std::string>{}(name);
        brisel::hashField(entry, value);
        total += entry;
    }
    std::size_t seed = total;
    brisel::hashField(seed, v.all);
    return seed;
}
