/*
 * Pins down how encrypted replies are opened, with fixed inputs and outputs: Base64 is decoded
 * strictly, RC4 is applied with the key, and the result has to be valid UTF-8. The encrypted
 * bodies are built with the service's own cipher function, so that function is first checked
 * against known vectors. The Base64 rules are then tested apart from the cipher.
 */
#include "app/custom/service/base64_strict.h"
#include "app/custom/service/rc4_service.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(Rc4Test, MatchesThePublishedVectors) {
    // The classic test vectors of the cipher.
    EXPECT_EQ(RC4Service::rc4Base("Plaintext", "Key").toHex(), "bbf316e8d940af0ad3");
    EXPECT_EQ(RC4Service::rc4Base("pedia", "Wiki").toHex(), "1021bf0420");
    EXPECT_EQ(RC4Service::rc4Base("Attack at dawn", "Secret").toHex(), "4543cb48deea40ac797757fb1333");
    // Each call starts from the beginning of the keystream.
    EXPECT_EQ(RC4Service::rc4Base("Plaintext", "Key"), RC4Service::rc4Base("Plaintext", "Key"));
    // RC4 XORs the data with a keystream, so applying it twice with one key gives the input back;
    // the next test encrypts with this same function.
    EXPECT_EQ(RC4Service::rc4Base(RC4Service::rc4Base("round trip", "k"), "k"), "round trip");
    const auto state = RC4Service::initKey("");
    EXPECT_EQ(state[0], 0);
    EXPECT_EQ(state[255], 255);
}

TEST(Rc4Test, DecryptsStrictlyAndOnlyTheNamedRoutes) {
    const QByteArray key = "devkey12345";
    const QByteArray json = R"({"code":200,"msg":"好"})";
    const QByteArray body = RC4Service::rc4Base(json, key).toBase64();
    EXPECT_EQ(RC4Service::decrypt(body, key), QString::fromUtf8(json));
    EXPECT_EQ(RC4Service::decrypt(body, key), RC4Service::decrypt(body, key));

    // White space around the text is not part of it; inside it, it is refused.
    for (const char* around : {"\n", "\r\n", " ", "\t", "\n\n"}) {
        EXPECT_EQ(RC4Service::decrypt(body + around, key), QString::fromUtf8(json)) << around;
        EXPECT_EQ(RC4Service::decrypt(around + body, key), QString::fromUtf8(json)) << around;
    }
    // Eight characters are two whole Base64 groups, so the white space stands between groups and
    // is refused even there.
    for (const char* inside : {"\n", " ", "\r\n"}) {
        EXPECT_THROW(RC4Service::decrypt(body.left(8) + inside + body.mid(8), key), ReplyDecryptError)
            << inside;
    }
    EXPECT_THROW(RC4Service::decrypt("not base64!", key), ReplyDecryptError);
    // A plain JSON body is an error too; it is not passed through as already readable.
    EXPECT_THROW(RC4Service::decrypt(json, key), ReplyDecryptError);
    // Bytes that are not UTF-8 after decryption are refused, not replaced.
    EXPECT_THROW(RC4Service::decrypt(RC4Service::rc4Base("\xff\xfe", key).toBase64(), key),
                 ReplyDecryptError);
    // These bytes have the form of a three-byte sequence but encode the surrogate U+D800, which
    // UTF-8 forbids.
    EXPECT_THROW(RC4Service::decrypt(RC4Service::rc4Base("\xed\xa0\x80", key).toBase64(), key),
                 ReplyDecryptError);

    // The last row shows that a route counts even inside the query string, and /auth/send that the
    // mere beginning of a route does not.
    const std::pair<const char*, bool> urls[] = {
        {"https://b/v1/login", true},         {"https://b/v1/userinfo", true},
        {"https://b/auth/no_register", true}, {"https://b/auth/sendEmailCode", true},
        {"https://b/password/reset", true},   {"https://b/v1/broadcast?x", true},
        {"https://b/v1/config", false},       {"https://b/auth/send", false},
        {"https://b/auth/register", false},   {"https://b/x?next=/v1/login", true}};
    for (const auto& [url, encrypted] : urls) {
        EXPECT_EQ(RC4Service::shouldDecrypt(QString::fromLatin1(url)), encrypted) << url;
    }
}

TEST(Base64StrictTest, RefusesWhatIsNotCanonical) {
    struct Case {
        const char* text;
        Base64Rules rules;
        std::optional<QByteArray> bytes;
    };
    const Base64Rules standard{};
    // Takes either alphabet and missing padding, but not both alphabets in one text, as in +_-/.
    // The stray bits in the table are the unused low ones: in Zm9vYh== the h is 33, binary 100001,
    // whose last four bits are not zero, while the g of Zm9vYg== is 32 and leaves zeros.
    const Base64Rules loose{Base64Alphabet::either, true};
    const Case cases[] = {
        {"", standard, QByteArray()},
        {"Zm9vYmFy", standard, QByteArray("foobar")},
        {"Zm9vYg==", standard, QByteArray("foob")},
        {"Zm9vYg", standard, std::nullopt},
        {"Zm9vYg", loose, QByteArray("foob")},
        {"Zm9vYh==", standard, std::nullopt},  // stray bits
        {"Zm9v YmFy", standard, std::nullopt},
        {"Zm9vYg=", standard, std::nullopt},
        {"Zm9vY===", standard, std::nullopt},
        {"Z===", loose, std::nullopt},
        {"+/+/", standard, QByteArray("\xfb\xff\xbf", 3)},
        {"-_-_", standard, std::nullopt},
        {"-_-_", loose, QByteArray("\xfb\xff\xbf", 3)},
        {"+_-/", loose, std::nullopt},
        {"Zm9v\n", standard, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeBase64Strict(c.text, c.rules), c.bytes) << c.text;
    }
}

}  // namespace
}  // namespace brisel
