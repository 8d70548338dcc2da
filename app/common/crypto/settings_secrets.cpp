/*
 * Rewrites the secret texts inside a settings document, one way before it is stored and the other
 * way after it is read. A single walker visits a fixed table of places and applies a transform, so
 * sealing, opening and the check for unsealed values agree on what counts as a secret. When a
 * value is opened, its first characters choose the path: sealed, older masked or plain. A secret
 * that cannot be sealed or opened becomes an empty text.
 */
#include "app/common/crypto/settings_secrets.h"

#include <string_view>
#include <utility>
#include <vector>

namespace brisel {

namespace dav_password {

namespace {

// Empty parts are kept, so there is always one more part than there are dots: "v1.a." gives "v1",
// "a" and "". The parts are views into `text` and must not outlive it.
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
    // XOR unmasking cannot tell damaged input from good, so for the masked form this check is what
    // turns bytes that are not text into an empty password.
    if (!isValidUtf8(bytes)) {
        return {};
    }
    return std::string(bytes.begin(), bytes.end());
}

std::string decodeLegacy(std::string_view saltText, std::string_view dataText) {
    const auto salt = base64UrlDecode(saltText);
    const auto data = base64UrlDecode(dataText);
    // The salt is indexed modulo 16 below, so a shorter one would be read past its end.
    if (!salt || !data || salt->size() != 16) {
        return {};
    }
    Bytes plain(data->size());
    for (std::size_t i = 0; i < data->size(); ++i) {
        // XOR undoes itself, so unmasking is the same step as masking. Data byte 17 uses entry 1
        // of both the salt and the mask.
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
        return {};
    }
}

std::string decode(const std::string& stored, DataProtection& protection) {
    if (stored.empty()) {
        return {};
    }
    if (stored.starts_with(kSealedMarker)) {
        const auto sealed = base64UrlDecode(std::string_view(stored).substr(kSealedMarker.size()));
        if (!sealed) {
            return {};
        }
        const auto plain = protection.unprotect(*sealed);
        return plain ? textOf(*plain) : std::string();
    }
    const auto parts = splitDots(stored);
    // A plain password may contain dots too: "a.b.c" also gives three parts, but the first is not
    // "v1", so it is returned unchanged.
    if (parts.size() == 3 && parts[0] == "v1") {
        return decodeLegacy(parts[1], parts[2]);
    }
    return stored;  // a plain password of older settings
}

}  // namespace dav_password

namespace {

using OrderedJson = nlohmann::ordered_json;

// Each secret of the document: the object that holds it and its key.
struct SecretPlace {
    const char* object;
    const char* key;
};
constexpr SecretPlace kSecretPlaces[] = {{"davProps", "password"}, {"patchTandrelConfig", "secret"}};

template <class Transform>
OrderedJson withSecrets(OrderedJson document, Transform transform) {
    if (!document.is_object()) {
        return document;
    }
    for (const SecretPlace& place : kSecretPlaces) {
        const auto holder = document.find(place.object);
        if (holder == document.end() || !holder->is_object()) {
            continue;
        }
        const auto it = holder->find(place.key);
        if (it != holder->end() && it->is_string()) {
            *it = transform(it->get<std::string>());
        }
    }
    return document;
}

}  // namespace

// Expects values in clear. encode does not look for the marker, so a value already sealed would be
// sealed again and one opening would give back sealed text.
OrderedJson sealSettingsSecrets(OrderedJson document, DataProtection& protection) {
    return withSecrets(std::move(document), [&](const std::string& password) {
        return dav_password::encode(password, protection);
    });
}

OrderedJson openSettingsSecrets(OrderedJson document, DataProtection& protection) {
    return withSecrets(std::move(document),
                       [&](const std::string& stored) { return dav_password::decode(stored, protection); });
}

bool holdsSecretsInClear(const OrderedJson& document) {
    bool clear = false;
    // The walker changes its own copy of the document, and each value is handed back as it came;
    // only the flag matters here. An empty text has nothing to seal and does not count.
    withSecrets(document, [&](const std::string& stored) {
        clear = clear || (!stored.empty() && !stored.starts_with(dav_password::kSealedMarker));
        return stored;
    });
    return clear;
}

}  // namespace brisel
