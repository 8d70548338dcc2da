#pragma once

// The secrets of the settings document as it is stored: whoever writes the
// document (the preferences store, a backup archive) seals them, whoever
// reads it opens them. The records themselves hold every value in clear.
//
// They are the WebDAV password ("davProps" -> "password") and the external
// controller's secret ("patchTandrelConfig" -> "secret"), each sealed per user
// by DataProtection; the older masked ("v1") and plain forms are still opened
// but never written.

#include "app/common/crypto/data_protection.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisel {

// The whole settings document. Only text secrets are touched; anything else
// is left for the document's reader to judge.
nlohmann::ordered_json sealSettingsSecrets(nlohmann::ordered_json document,
                                           DataProtection& protection = dataProtection());
nlohmann::ordered_json openSettingsSecrets(nlohmann::ordered_json document,
                                           DataProtection& protection = dataProtection());
// Whether a stored document holds a secret in a form that is not sealed (a
// plain or older masked one): such a document is written again sealed.
bool holdsSecretsInClear(const nlohmann::ordered_json& document);

namespace dav_password {

// Begins every sealed value; the older "v1" form never begins with it.
inline constexpr std::string_view kSealedMarker = "bdp1:";
// The fixed table of the older "v1" masked form.
inline constexpr std::array<std::uint8_t, 16> kLegacyMask{0x5a, 0x13, 0xc7, 0x2e, 0x91, 0x48, 0xb6, 0x0d,
                                                          0xe3, 0x74, 0x29, 0xfa, 0x6c, 0x85, 0x3f, 0xd0};

// The stored form: empty for an empty password, else the sealed form. When
// sealing is impossible (no key can be read or made) the password is stored
// as the empty text rather than in clear.
std::string encode(const std::string& password, DataProtection& protection);
// Reads any stored form; whatever cannot be turned back into text reads as
// the empty password.
std::string decode(const std::string& stored, DataProtection& protection);

}  // namespace dav_password

}  // namespace brisel
