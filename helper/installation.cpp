/*
 * Creates, reads back and removes the secret file, whose owner also determines the account
 * returned with the secret. Writing prepares a complete file under a temporary name and renames it
 * into place. Reading accepts only a private regular file of the exact format, and removal first
 * passes the file through that same reader, so a file it rejects stays where it is.
 */
#include "helper/installation.h"

#include <openssl/crypto.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace brisel::helper {

namespace {

bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The whole text must be one decimal number that fits: "1000" gives 1000, while "1000x", "-1", an
// empty text or an overflowing number gives nothing.
std::optional<unsigned> parseId(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Looks up by uid when one is given, otherwise by name. The strings in the returned entry point
// into storage, so the caller must keep storage alive and unchanged while using them. A failed
// lookup and a missing user both give nothing.
std::optional<passwd> lookUpUser(const std::string& name, std::optional<uid_t> uid,
                                 std::vector<char>& storage) {
    storage.assign(16 * 1024, '\0');
    passwd entry{};
    passwd* found = nullptr;
    const int r = uid ? ::getpwuid_r(*uid, &entry, storage.data(), storage.size(), &found)
                      : ::getpwnam_r(name.c_str(), &entry, storage.data(), storage.size(), &found);
    if (r != 0 || !found) return std::nullopt;
    return entry;
}

Status writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno);
        }
        // A write may take only part of the text, so the loop continues with what is left.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return success();
}

}  // namespace

Result<Installation> readInstallation(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // hanging on a pipe before the file type is checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Error::fromErrno(errno).context("open helper secret " + path.string());
    FileHandle file(fd);
    struct stat info {};
    // Checks the open descriptor rather than the path, so the type, mode and owner belong to the
    // file that is read.
    if (::fstat(fd, &info) != 0) return Error::fromErrno(errno).context("read helper secret");
    if (!S_ISREG(info.st_mode)) return Error("helper secret is not a regular file");
    if (info.st_mode & (S_IRWXG | S_IRWXO)) return Error("helper secret is readable by others");
    // One extra byte is for the optional newline, the other reveals excess: a file that fills the
    // buffer is still too long after losing one newline, and is rejected as malformed.
    char buffer[kSecretLength + 2];
    std::size_t size = 0;
    for (;;) {
        Result<std::size_t> n = readSome(file, buffer + size, sizeof buffer - size);
        if (!n) return n.takeError().context("read helper secret");
        if (*n == 0) break;
        size += *n;
        if (size == sizeof buffer) break;
    }
    std::string_view text(buffer, size);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.size() != kSecretLength || !isLowerHex(text)) return Error("helper secret is malformed");
    return Installation{std::string(text), accountForUser(info.st_uid, info.st_gid)};
}

// A uid without a user entry still yields an account, with the fallback group as its only group.
CoreAccount accountForUser(unsigned uid, unsigned fallbackGroup) {
    CoreAccount account;
    account.uid = uid;
    account.gid = fallbackGroup;
    std::vector<char> storage;
    const std::optional<passwd> user = lookUpUser({}, static_cast<uid_t>(uid), storage);
    if (!user) {
        account.groups = {fallbackGroup};
        return account;
    }
    account.gid = user->pw_gid;
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the list is too small, the call fails and stores the needed size in count. With 40
    // groups, the first try with 32 sets count to 40, the list grows to 72, and the second try
    // succeeds and sets count back to 40.
    while (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count) + 32);
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<std::size_t>(count));
    account.groups.assign(groups.begin(), groups.end());
    return account;
}

// A non-empty BRISEL_HELPER_INSTALL_USER decides first, read as a number before it is tried as a
// name. A numeric id is returned without checking that the user exists.
Result<unsigned> installingUser(const std::function<const char*(const char*)>& variable) {
    if (const char* named = variable("BRISEL_HELPER_INSTALL_USER"); named && *named) {
        if (auto id = parseId(named)) return *id;
        std::vector<char> storage;
        if (auto user = lookUpUser(named, std::nullopt, storage)) return static_cast<unsigned>(user->pw_uid);
        return Error("unknown installing user: " + std::string(named));
    }
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        if (const char* value = variable(name); value && *value) {
            if (auto id = parseId(value)) return *id;
            // A malformed value ends the search with an error instead of falling through to the
            // next variable or the current user.
            return Error("invalid " + std::string(name) + ": " + value);
        }
    }
    return static_cast<unsigned>(::getuid());
}

Status writeInstallationSecret(const std::filesystem::path& path, unsigned uid) {
    std::vector<char> storage;
    const std::optional<passwd> user = lookUpUser({}, static_cast<uid_t>(uid), storage);
    if (!user) return Error("unknown installing user id " + std::to_string(uid));
    const gid_t group = user->pw_gid;

    const std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return Error::fromErrno(ec.value()).context("create " + folder.string());
        // Sets the mode explicitly because the umask may have narrowed it at creation. A folder
        // that already existed keeps its mode.
        if (::chmod(folder.c_str(), 0755) != 0) return Error::fromErrno(errno);
    }

    unsigned char random[kSecretLength / 2];
    std::size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t n = ::getrandom(random + filled, sizeof random - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno).context("draw helper secret");
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string secret;
    for (unsigned char byte : random) {
        // Each byte becomes two digits, high half first, so 0xA7 is written as "a7".
        secret.push_back(kDigits[byte >> 4]);
        secret.push_back(kDigits[byte & 0x0F]);
    }
    OPENSSL_cleanse(random, sizeof random);

    // A new file beside the old one, complete and owned before it takes the
    // old one's place.
    std::string temporary = path.string() + ".XXXXXX";
    // Replaces the X's in temporary with the name actually created, which the later unlink and
    // rename rely on.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Error::fromErrno(errno).context("create " + path.string());
    FileHandle file(fd);
    // Takes the error number by value, so the unlink cannot overwrite it before it is reported.
    auto fail = [&](int errnum) {
        ::unlink(temporary.c_str());
        return Error::fromErrno(errnum).context("write " + path.string());
    };
    // The descriptor is already open for writing, so making the file read-only does not stop the
    // write below.
    if (::fchmod(fd, 0400) != 0) return fail(errno);
    if (Status written = writeAll(fd, secret + "\n"); !written) {
        ::unlink(temporary.c_str());
        return written.takeError().context("write " + path.string());
    }
    OPENSSL_cleanse(secret.data(), secret.size());
    // The contents are flushed before the rename, so the final name is not given to data still
    // waiting to be written.
    if (::fsync(fd) != 0) return fail(errno);
    if (::fchown(fd, static_cast<uid_t>(uid), group) != 0) return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
    return success();
}

Status removeInstallationSecret(const std::filesystem::path& path) {
    const std::string step = "remove helper secret " + path.string();
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        // A file that is already gone counts as removed, so removal can be repeated.
        if (errno == ENOENT) return success();
        return Error::fromErrno(errno).context(step);
    }
    if (S_ISLNK(before.st_mode)) return Error("helper secret is a link; left in place").context(step);
    // Opened without following links and checked as the service checks it.
    if (Result<Installation> written = readInstallation(path); !written)
        return written.takeError().context("helper secret left in place").context(step);
    // Still the file just checked (only root may change the folder).
    struct stat now {};
    // Device and inode together identify the file, so a different one put under the same name is
    // noticed.
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != before.st_dev || now.st_ino != before.st_ino)
        return Error("helper secret changed while it was checked; left in place").context(step);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error::fromErrno(errno).context(step);
    return success();
}

std::filesystem::path secretPathFromEnvironment() {
    if (const char* path = std::getenv("BRISEL_HELPER_SECRET_FILE"); path && *path) return path;
    return kDefaultSecretPath;
}

// An empty expected secret matches nothing, not even an empty given one. The lengths must agree
// before CRYPTO_memcmp, which reads the same number of bytes from both and whose timing does not
// depend on where they differ.
bool secretMatches(std::string_view expected, std::string_view given) {
    if (expected.empty() || given.size() != expected.size()) return false;
    return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace brisel::helper
