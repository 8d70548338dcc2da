/*
 * Checks that DataProtection seals bytes with a key kept in a private file, and that Base64 URL
 * text and UTF-8 are checked strictly. protect creates the key file when needed and returns sealed
 * bytes; unprotect returns the plain bytes, or nullopt when a value does not open. Separate
 * DataProtection objects over one path stand for separate runs of the program, which shows that
 * the key lives in the file and not in the object. Tests that change environment variables put the
 * old values back, since these are shared by the whole process.
 */
#include "app/common/crypto/data_protection.h"

#include "tests/models_settings/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace brisel {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::filesystem::perms permsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions();
}

// Covers the link between a value and its key: the same object, or another one over the same file,
// opens it, while a key from a different path does not.
TEST(DataProtectionTest, SealedValueOpensWithTheSameKeyOnly) {
    test::TempDir dir;
    const auto keyFile = dir.path() / "keys" / "user.key";
    DataProtection protection(keyFile);
    const Bytes plain = bytesOf("pässwörd \xF0\x9F\x94\x91");

    const Bytes sealed = protection.protect(plain);
    EXPECT_NE(sealed, plain);
    EXPECT_EQ(protection.unprotect(sealed), plain);
    // Every seal uses a fresh nonce.
    EXPECT_NE(protection.protect(plain), sealed);
    // An empty plain text is a valid value. It must come back as empty bytes, which is distinct
    // from the nullopt of a failed open.
    EXPECT_EQ(protection.unprotect(protection.protect({})), Bytes{});

    // The key is kept: a later run over the same file opens the value.
    DataProtection later(keyFile);
    EXPECT_EQ(later.unprotect(sealed), plain);

    // Another user's (or machine's) key does not.
    DataProtection foreign(dir.path() / "other" / "user.key");
    EXPECT_EQ(foreign.unprotect(sealed), std::nullopt);
}

TEST(DataProtectionTest, AlteredOrMalformedValuesDoNotOpen) {
    test::TempDir dir;
    DataProtection protection(dir.path() / "user.key");
    const Bytes sealed = protection.protect(bytesOf("secret"));
    // Flips the lowest bit of one byte at a time, so each position in the sealed value must be
    // covered by the check on opening.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes altered = sealed;
        altered[i] ^= 0x01;
        EXPECT_EQ(protection.unprotect(altered), std::nullopt) << "byte " << i;
    }
    EXPECT_EQ(protection.unprotect({}), std::nullopt);
    // One byte short, and below, ten bytes of filler: both must give nullopt and not read past the
    // end.
    EXPECT_EQ(protection.unprotect(Bytes(sealed.begin(), sealed.end() - 1)), std::nullopt);
    EXPECT_EQ(protection.unprotect(Bytes(10, 1)), std::nullopt);
}

TEST(DataProtectionTest, KeyFileIsPrivateToTheUser) {
    test::TempDir dir;
    const auto keyFile = dir.path() / "keys" / "user.key";
    DataProtection protection(keyFile);
    protection.protect(bytesOf("x"));
    // ASSERT is used because file_size throws when the file is missing.
    ASSERT_TRUE(std::filesystem::exists(keyFile));
    EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
    using P = std::filesystem::perms;
    // Masking with P::all leaves out the set-id and sticky bits, so exactly owner read and write
    // remain, that is 0600.
    EXPECT_EQ(permsOf(keyFile) & P::all, P::owner_read | P::owner_write);
    EXPECT_EQ(permsOf(keyFile.parent_path()) & (P::group_all | P::others_all), P::none);
    // Nothing but the key is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(keyFile.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(DataProtectionTest, DamagedKeyFileIsReplaced) {
    test::TempDir dir;
    const auto keyFile = dir.path() / "user.key";
    {
        // The inner scope closes the stream, so the five bytes are on disk before the key is read.
        std::ofstream out(keyFile);
        out << "short";
    }
    DataProtection protection(keyFile);
    const Bytes sealed = protection.protect(bytesOf("secret"));
    EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
    // A new object has to load the key from disk, so this shows that the replacement was saved and
    // not just held in memory.
    EXPECT_EQ(DataProtection(keyFile).unprotect(sealed), bytesOf("secret"));
}

TEST(DataProtectionTest, DefaultKeyFileFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied first because setenv may invalidate the pointer getenv returned.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(DataProtection::defaultKeyFile(),
              std::filesystem::path("/somewhere/config/BriselVPN/keys/user.key"));
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(Base64UrlTest, EncodeAndDecode) {
    // Unpadded output: one byte gives two characters, two give three, and three give four. For "f"
    // (0x66) the first six bits are 25, "Z", and the last two, filled with zeros, are 32, "g".
    const std::vector<std::pair<std::string, std::string>> table{
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff", "-_8"},
    };
    for (const auto& [plain, encoded] : table) {
        EXPECT_EQ(base64UrlEncode(bytesOf(plain)), encoded);
        EXPECT_EQ(base64UrlDecode(encoded), bytesOf(plain)) << encoded;
    }
    EXPECT_EQ(base64UrlDecode("Zg=="), bytesOf("f"));
    EXPECT_EQ(base64UrlDecode("Zm8="), bytesOf("fo"));
    // "Z" holds just six bits, "Zg=" has one padding sign too few, "+/8" uses the standard
    // alphabet, and "Zh" leaves a set bit in the unused tail, so it would be a second spelling of
    // "f".
    for (const char* bad : {"Z", "Zg=", "+/8", "Zm9v!", "Zh", "a.b", "===="}) {
        EXPECT_EQ(base64UrlDecode(bad), std::nullopt) << bad;
    }
}

TEST(Utf8Test, Validation) {
    for (const char* good : {"", "plain", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x94\x91"}) {
        EXPECT_TRUE(isValidUtf8(bytesOf(good))) << good;
    }
    for (const char* bad :
         {"\xC3", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"}) {
        EXPECT_FALSE(isValidUtf8(bytesOf(bad)));
    }
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST(DataProtectionTest, DefaultKeyNeverInASharedFolder) {
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto xdg = saved("XDG_CONFIG_HOME");
    const auto home = saved("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // The path is computed while both variables are unset, and they are restored before the
    // checks. A variable that was unset at the start stays unset.
    const auto keyFile = DataProtection::defaultKeyFile();
    if (xdg) ::setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
    if (home) ::setenv("HOME", home->c_str(), 1);
    const std::string temp = std::filesystem::temp_directory_path().string();
    // An empty path passes this check too, since it does not start with the temporary folder.
    EXPECT_NE(keyFile.string().rfind(temp, 0), 0u) << keyFile;

    // With no private folder at all there is no key: sealing fails.
    DataProtection none{std::filesystem::path()};
    // The object was built outside this check, so the exception has to come from protect and not
    // from the constructor.
    EXPECT_THROW(none.protect(bytesOf("x")), std::runtime_error);
}

TEST(DataProtectionTest, KeyFilesOthersCouldPlantOrReadAreRefused) {
    test::TempDir dir;
    const auto keyFile = dir.path() / "keys" / "user.key";
    const Bytes sealed = DataProtection(keyFile).protect(bytesOf("secret"));

    // A key others could read is spent: a fresh private one replaces it.
    ::chmod(keyFile.c_str(), 0644);
    DataProtection readable(keyFile);
    // The value was sealed with the exposed key. That key is no longer used, so even a genuine
    // value stops opening.
    EXPECT_EQ(readable.unprotect(sealed), std::nullopt);
    const Bytes resealed = readable.protect(bytesOf("x"));
    EXPECT_EQ(permsOf(keyFile) & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(DataProtection(keyFile).unprotect(resealed), bytesOf("x"));

    // chown to another user needs root. The checks above have already run by then, though the test
    // is reported as skipped.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting a key of another user needs root";
    }
    ASSERT_EQ(::chown(keyFile.c_str(), 65534, 65534), 0);
    DataProtection planted(keyFile);
    EXPECT_EQ(planted.unprotect(resealed), std::nullopt);
    // Unlike a damaged or readable key, a file owned by another user is not replaced: protect
    // throws.
    EXPECT_THROW(planted.protect(bytesOf("x")), std::runtime_error);
}

}  // namespace
}  // namespace brisel
