/*
 * Converts a WebDAV backup target to and from JSON, passing the password through an encoding step
 * on the way out and a decoding step on the way in. Encoding seals the password and puts a marker
 * in front. Decoding uses that marker, or else the shape of the text, to choose between the sealed
 * form, an older masked form and a plain password.
 */
#include "app/models/dav_props.h"

#include "app/common/data_protection.h"
#include "app/models/settings_json.h"

namespace brisel {

namespace dav_password {

namespace {

// Empty parts are kept, so "a..b" gives three parts and a text without a dot gives one. The parts
// are views into the text, which must outlive them.
std::vector<std::string_view> splitDots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

std::string textOf(const Bytes& bytes) {
    if (!isValidUtf8(bytes)) {
        return {};
    }
    return std::string(bytes.begin(), bytes.end());
}

std::string decodeLegacy(std::string_view saltText, std::string_view dataText) {
    const auto salt = base64UrlDecode(saltText);
    const auto data = base64UrlDecode(dataText);
    // The salt must have exactly 16 bytes because the loop indexes it modulo 16.
    if (!salt || !data || salt->size() != 16) {
        return {};
    }
    Bytes plain(data->size());
    for (std::size_t i = 0; i < data->size(); ++i) {
        // Salt and mask both repeat every 16 bytes, so byte 17 is combined with entry 1 of each.
        plain[i] = (*data)[i] ^ (*salt)[i % 16] ^ kLegacyMask[i % 16];
    }
    return textOf(plain);
}

}  // namespace

std::string encode(const std::string& password, DataProtection& protection) {
    if (password.empty()) {
        return {};
    }
    try {
        const Bytes sealed = protection.protect(Bytes(password.begin(), password.end()));
        return std::string(kSealedMarker) + base64UrlEncode(sealed);
    } catch (const std::exception&) {
        // When sealing throws, an empty text is returned, so the password is not written in clear.
        return {};
    }
}

std::string decode(const std::string& stored, DataProtection& protection) {
    if (stored.empty()) {
        return {};
    }
    // The marker is tested first, and a marked text that cannot be decoded gives an empty
    // password. It must not fall through to the last return, which would hand the sealed text out
    // as the password.
    if (stored.starts_with(kSealedMarker)) {
        const auto sealed = base64UrlDecode(std::string_view(stored).substr(kSealedMarker.size()));
        if (!sealed) {
            return {};
        }
        const auto plain = protection.unprotect(*sealed);
        return plain ? textOf(*plain) : std::string();
    }
    const auto parts = splitDots(stored);
    if (parts.size() == 3 && parts[0] == "v1") {
        return decodeLegacy(parts[1], parts[2]);
    }
    return stored;  // a plain password of older settings
}

}  // namespace dav_password

DAVProps DAVProps::fromJson(const Json& json) {
    requireObject(json, "davProps");
    DAVProps d;
    d.uri = readText(requireField(json, "uri"), "uri");
    d.user = readText(requireField(json, "user"), "user");
    d.password = dav_password::decode(optText(json, "password").value_or(""), dataProtection());
    d.fileName = optText(json, "fileName").value_or("backup.zip");
    return d;
}

Json DAVProps::toJson() const {
    Json j = Json::object();
    j["uri"] = uri;
    j["user"] = user;
    j["password"] = dav_password::encode(password, dataProtection());
    j["fileName"] = fileName;
    return j;
}

DAVProps DAVProps::copyWith(Given<std::string> uri_, Given<std::string> user_, Given<std::string> password_,
                            Given<std::string> fileName_) const {
    return DAVProps(pick(uri_, uri), pick(user_, user), pick(password_, password), pick(fileName_, fileName));
}

std::string DAVProps::toString() const {
    return "DAVProps(uri: " + uri + ", user: " + user + ", password: ***, fileName: " + fileName + ")";
}

}  // namespace brisel
