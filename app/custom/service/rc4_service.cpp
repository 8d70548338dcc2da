/*
 * Decides by address whether a reply is encrypted and turns such a body back into text. decrypt()
 * works in stages: trim, decode the base64, XOR with the keystream, check the UTF-8. The key
 * schedule runs again for each body, so no state is shared between calls.
 */
#include "app/custom/service/rc4_service.h"

#include "app/common/bytes.h"
#include "app/custom/service/base64_strict.h"

#include <utility>

namespace brisel {

bool RC4Service::shouldDecrypt(const QString& url) {
    static constexpr const char* kRoutes[] = {
        "/v1/login",     "/v1/userinfo",      "/v1/online",          "/v1/link",
        "/v1/broadcast", "/auth/no_register", "/auth/sendEmailCode", "/password/reset"};
    for (const char* route : kRoutes) {
        if (url.contains(QLatin1String(route))) {
            return true;
        }
    }
    return false;
}

RC4Service::State RC4Service::initKey(const QByteArray& key) {
    State state{};
    for (int i = 0; i < 256; ++i) {
        state[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    // Also keeps key.size() out of the modulo below, where 0 would be a division by zero.
    if (key.isEmpty()) {
        return state;
    }
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        const auto keyByte = static_cast<std::uint8_t>(key[i % key.size()]);
        // The cast wraps the sum at 256, which keeps j a valid index. With the one-byte key 0x01
        // the first round gives j = 0 + 0 + 1 = 1 and swaps entries 0 and 1.
        j = static_cast<std::uint8_t>(j + state[static_cast<std::size_t>(i)] + keyByte);
        std::swap(state[static_cast<std::size_t>(i)], state[j]);
    }
    return state;
}

QByteArray RC4Service::rc4Base(const QByteArray& data, const QByteArray& key) {
    State state = initKey(key);
    QByteArray out(data.size(), Qt::Uninitialized);
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    for (qsizetype n = 0; n < data.size(); ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + state[i]);
        std::swap(state[i], state[j]);
        const std::uint8_t k = state[static_cast<std::uint8_t>(state[i] + state[j])];
        out[n] = static_cast<char>(static_cast<std::uint8_t>(data[n]) ^ k);
    }
    return out;
}

QString RC4Service::decrypt(const QByteArray& body, const QByteArray& key) {
    // Servers end the text with a line break now and then; white space
    // around it is no part of the base64, white space inside it is refused.
    const QByteArray text = body.trimmed();
    const auto bytes =
        decodeBase64Strict(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!bytes) {
        throw ReplyDecryptError("the reply is not base64");
    }
    const QByteArray plain = rc4Base(*bytes, key);
    // Checked before the conversion because fromUtf8 would quietly put replacement characters in
    // place of bad bytes.
    if (!isValidUtf8(Bytes(plain.begin(), plain.end()))) {
        throw ReplyDecryptError("the decrypted reply is not UTF-8");
    }
    return QString::fromUtf8(plain);
}

}  // namespace brisel
