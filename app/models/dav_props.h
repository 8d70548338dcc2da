#pragma once

// The WebDAV backup target of the settings document, and the stored form of
// its password: sealed per user on write; older masked ("v1") and plain
// forms are still read but never written.

#include "app/models/record_helpers.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisel {

class DataProtection;

class DAVProps {
  public:
    std::string uri;
    std::string user;
    std::string password;  // in clear in memory only
    std::string fileName = "backup.zip";

    DAVProps() = default;
    DAVProps(std::string uri, std::string user, std::string password = "",
             std::string fileName = "backup.zip")
        : uri(std::move(uri)),
          user(std::move(user)),
          password(std::move(password)),
          fileName(std::move(fileName)) {}

    // "uri" and "user" are required texts; a missing "password" is empty and
    // a missing "fileName" is "backup.zip".
    static DAVProps fromJson(const Json& json);
    Json toJson() const;

    DAVProps copyWith(Given<std::string> uri = {}, Given<std::string> user = {},
                      Given<std::string> password = {}, Given<std::string> fileName = {}) const;

    // Never shows the password.
    std::string toString() const;
    friend bool operator==(const DAVProps&, const DAVProps&) = default;
};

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

template <>
struct std::hash<brisel::DAVProps> {
    std::size_t operator()(const brisel::DAVProps& v) const {
        return brisel::hashFields(v.uri, v.user, v.password, v.fileName);
    }
};
