#pragma once

// Per-user protection of small secrets that are stored in the settings
// document (the WebDAV password).
//
// A value is sealed with AES-256-GCM under a random 256-bit key that belongs
// to the user: it lives in a file only the user can read (mode 0600, folder
// 0700), kept apart from the client's home folder so that backups and copied
// settings never carry it. A value sealed under another key (another user,
// another machine, a lost key file) cannot be opened and reads as nothing.

#include "app/common/bytes.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

class DataProtection {
  public:
    // Uses (and on first use creates) the key in `keyFile`.
    explicit DataProtection(std::filesystem::path keyFile);

    // $XDG_CONFIG_HOME/BriselVPN/keys/user.key (~/.config when unset, the
    // account's home folder when HOME is unset too); empty when there is no
    // private folder at all, and then no key is made.
    static std::filesystem::path defaultKeyFile();

    // Seals `plain`; throws std::runtime_error when the key cannot be read or
    // made, or the cipher fails.
    Bytes protect(const Bytes& plain);
    // Opens a sealed value; none when it is malformed, was sealed under
    // another key or was altered. A key that cannot be read gives none too.
    std::optional<Bytes> unprotect(const Bytes& sealed);

    const std::filesystem::path& keyFile() const { return keyFile_; }

  private:
    // Loads the key, creating it when there is none; throws on failure.
    const Bytes& key();

    std::filesystem::path keyFile_;
    std::mutex mutex_;
    std::optional<Bytes> key_;
};

// The installed instance (see service_slot.h); the program's is over
// defaultKeyFile().
DataProtection& dataProtection();

}  // namespace brisel
