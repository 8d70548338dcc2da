#pragma once

// The installation's secret and its user. `install` writes a random secret
// into a file that only the installing user (and root) can read; callers of
// the guarded routes prove they are that user by sending it in the
// x-ombrix-helper-secret header, and the core runs under that user's account.

#include "helper/error.h"
#include "helper/platform.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brisel::helper {

inline constexpr std::string_view kSecretHeader = "x-ombrix-helper-secret";
inline constexpr const char* kDefaultSecretPath = "/var/lib/BriselHelperService/secret";
// The secret: 32 random bytes as 64 lower-case hex digits.
inline constexpr std::size_t kSecretLength = 64;

// What the service knows of its installation.
struct Installation {
    std::string secret;
    CoreAccount account;  // the installing user's
};

// Reads the secret file: a regular file (not a link), owned by the
// installing user, readable by nobody else, holding the secret and at most
// a line feed. Its owner is the installing user.
Result<Installation> readInstallation(const std::filesystem::path& path);

// The installing user's account from the user id: the primary group and
// supplementary groups from the user database, or fallbackGroup alone when
// the user has no entry there.
CoreAccount accountForUser(unsigned uid, unsigned fallbackGroup);

// Who asked for the installation: BRISEL_HELPER_INSTALL_USER (a user name or
// id), else the user the elevation tool names (PKEXEC_UID, then SUDO_UID),
// else the real user of this process. `variable` looks environment
// variables up (null when unset).
Result<unsigned> installingUser(const std::function<const char*(const char*)>& variable);

// Writes a fresh secret for the user into path, atomically: the folder is
// made (root's, 0755) when missing, and the file ends up owned by the user,
// mode 0400.
Status writeInstallationSecret(const std::filesystem::path& path, unsigned uid);

// Removes the secret file that writeInstallationSecret wrote. Only such a
// file goes: anything else at path (a link, a folder, a file that others may
// read or that holds no secret) is left as it is and refused. No file at
// path is success.
Status removeInstallationSecret(const std::filesystem::path& path);

// The secret file the service and `install` use: BRISEL_HELPER_SECRET_FILE,
// else kDefaultSecretPath.
std::filesystem::path secretPathFromEnvironment();

// Compares a given secret with the expected one in time that does not
// depend on where they differ.
bool secretMatches(std::string_view expected, std::string_view given);

}  // namespace brisel::helper
