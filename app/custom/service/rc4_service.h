#pragma once

// The reply decryption of the account backend. The backend sends the bodies
// of a few routes as base64 of RC4 over their UTF-8 JSON text, under a key it
// shares with the client (the reply key of the build's endpoints).
//
// This is obfuscation, not protection: the key ships with every client. What
// protects the replies is TLS with verified certificates; the key is still
// never logged.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace brisel {

// A body that cannot be decrypted: not base64, not UTF-8 after decryption.
class ReplyDecryptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class RC4Service {
  public:
    using State = std::array<std::uint8_t, 256>;

    // Whether the replies of this address come encrypted: a plain substring
    // test on the whole address.
    static bool shouldDecrypt(const QString& url);

    // Strict base64 of `body`, RC4 from the start of the keystream, strict
    // UTF-8. Throws ReplyDecryptError.
    static QString decrypt(const QByteArray& body, const QByteArray& key);

    // The keystream XORed over `data`, from a fresh state.
    static QByteArray rc4Base(const QByteArray& data, const QByteArray& key);
    // The state after the key schedule; an empty key gives the identity.
    static State initKey(const QByteArray& key);
};

}  // namespace brisel
