#include "app/common/crypto/data_protection.h"

#include "app/common/service_slot.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace brisel {

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Layout of a sealed value: format byte, nonce, cipher text, tag.
constexpr std::uint8_t kFormat = 1;
// Binds sealed values to their use, so a value sealed for something else
// under the same key does not open here.
constexpr std::string_view kContext = "BriselVPN data protection v1";

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

[[noreturn]] void throwErrno(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Reads the whole key file; none when it does not exist.
std::optional<Bytes> readKeyFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throwErrno("cannot open the key file", path);
    }
    // A key that another user could have planted is no key of ours; one that
    // others could read is spent and gets replaced like a damaged one.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        throw std::runtime_error("the key file " + path.string() + " does not belong to this user");
    }
    if ((info.st_mode & 077) != 0) {
        ::close(fd);
        return Bytes{};
    }
    Bytes data(kKeySize + 1);
    std::size_t total = 0;
    while (total < data.size()) {
        const ssize_t n = ::read(fd, data.data() + total, data.size() - total);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int saved = errno;
            ::close(fd);
            errno = saved;
            throwErrno("cannot read the key file", path);
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(total);
    return data;
}

void writeAll(int fd, const Bytes& data, const std::filesystem::path& path) {
    std::size_t total = 0;
    while (total < data.size()) {
        const ssize_t n = ::write(fd, data.data() + total, data.size() - total);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("cannot write the key file", path);
        }
        total += static_cast<std::size_t>(n);
    }
}

// Makes a new key and puts it in place without ever exposing a partial file
// or overwriting a key that another process made at the same time. `replace`
// swaps out a damaged key file.
Bytes createKeyFile(const std::filesystem::path& path, bool replace) {
    const auto dir = path.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        throw std::system_error(ec, "cannot create the key folder " + dir.string());
    }
    ::chmod(dir.c_str(), 0700);

    Bytes key(kKeySize);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        throw std::runtime_error("no secure random source for the key");
    }
    std::string tmpl = (dir / (path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());  // created with mode 0600
    if (fd < 0) {
        throwErrno("cannot create a key file in", dir);
    }
    const std::filesystem::path tmp(tmpl);
    try {
        writeAll(fd, key, tmp);
        if (::fsync(fd) != 0) {
            throwErrno("cannot write the key file", tmp);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        OPENSSL_cleanse(key.data(), key.size());
        throw;
    }
    ::close(fd);
    int rc = replace ? ::rename(tmp.c_str(), path.c_str()) : ::link(tmp.c_str(), path.c_str());
    const int saved = errno;
    ::unlink(tmp.c_str());
    if (rc != 0) {
        OPENSSL_cleanse(key.data(), key.size());
        if (!replace && saved == EEXIST) {
            // Another process made the key first: use that one.
            auto existing = readKeyFile(path);
            if (existing && existing->size() == kKeySize) {
                return *existing;
            }
        }
        errno = saved;
        throwErrno("cannot store the key file", path);
    }
    return key;
}

}  // namespace

DataProtection::DataProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

std::filesystem::path DataProtection::defaultKeyFile() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        base = std::filesystem::path(home) / ".config";
    } else if (const passwd* account = ::getpwuid(::geteuid());
               account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/') {
        base = std::filesystem::path(account->pw_dir) / ".config";
    } else {
        // Never a shared folder such as the temporary one: without a private
        // folder there is no key, and passwords are stored empty.
        return {};
    }
    return base / "BriselVPN" / "keys" / "user.key";
}

const Bytes& DataProtection::key() {
    if (keyFile_.empty()) {
        throw std::runtime_error("no private folder for the data-protection key");
    }
    if (!key_) {
        auto stored = readKeyFile(keyFile_);
        if (stored && stored->size() == kKeySize) {
            key_ = std::move(*stored);
        } else {
            // Missing, or damaged beyond use (nothing sealed under it can be
            // opened either way): make a fresh key.
            key_ = createKeyFile(keyFile_, stored.has_value());
        }
    }
    return *key_;
}

Bytes DataProtection::protect(const Bytes& plain) {
    std::lock_guard lock(mutex_);
    const Bytes& k = key();

    Bytes out(1 + kNonceSize + plain.size() + kTagSize);
    out[0] = kFormat;
    std::uint8_t* nonce = out.data() + 1;
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        throw std::runtime_error("no secure random source for the nonce");
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    std::uint8_t* body = nonce + kNonceSize;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const std::uint8_t*>(kContext.data()),
                          static_cast<int>(kContext.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), body, &len, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), body + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            body + plain.size()) != 1) {
        throw std::runtime_error("sealing failed");
    }
    return out;
}

std::optional<Bytes> DataProtection::unprotect(const Bytes& sealed) {
    if (sealed.size() < 1 + kNonceSize + kTagSize || sealed[0] != kFormat) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const Bytes* k = nullptr;
    try {
        k = &key();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::uint8_t* nonce = sealed.data() + 1;
    const std::uint8_t* body = nonce + kNonceSize;
    const std::size_t bodySize = sealed.size() - 1 - kNonceSize - kTagSize;
    std::array<std::uint8_t, kTagSize> tag{};
    std::memcpy(tag.data(), body + bodySize, kTagSize);

    Bytes plain(bodySize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k->data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const std::uint8_t*>(kContext.data()),
                          static_cast<int>(kContext.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, body, static_cast<int>(bodySize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &len) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

DataProtection& dataProtection() { return ServiceSlot<DataProtection>::require("dataProtection()"); }

}  // namespace brisel
