/*
 * Tries the sources of the id in order: the machine id files, then a random id kept in the
 * preferences. A machine id goes through a keyed hash, and a read or hash that yields nothing
 * moves on to the next source. The random id is sealed before it is stored and checked again after
 * unsealing; a stored value that fails a check leads to a new one.
 */
#include "app/custom/utils/device_id.h"

#include "app/common/common_print.h"

#include <QFile>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace brisel {
namespace {

// Changing this text changes the id of every device that has a machine id.
constexpr std::string_view kHmacKey = "BriselVPN device id v1";
constexpr const char* kInstallIdKey = "device_install_id";
constexpr std::string_view kSealedMarker = "bdp1:";

QString hexOf(const unsigned char* data, std::size_t size) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toHex());
}

QByteArray readMachineId(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // At most 256 bytes are read, and a blank first line gives an empty result, which the caller
    // treats like a missing file.
    const QByteArray line = file.read(256).split('\n').value(0).trimmed();
    return line;
}

QString fromMachineId(const QByteArray& machineId) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    // SHA-256 gives 32 bytes and the id keeps the first 16, so the size test guards the hexOf call
    // below.
    if (HMAC(EVP_sha256(), kHmacKey.data(), static_cast<int>(kHmacKey.size()),
             reinterpret_cast<const unsigned char*>(machineId.constData()),
             static_cast<std::size_t>(machineId.size()), digest.data(), &size) == nullptr ||
        size < 16) {
        return {};
    }
    return hexOf(digest.data(), 16);
}

// Each failed check gives none, which makes installationId create and store a new id.
std::optional<QString> openStored(const Json& stored, DataProtection& protection) {
    if (!stored.is_string()) {
        return std::nullopt;
    }
    const std::string text = stored.get<std::string>();
    if (text.rfind(kSealedMarker, 0) != 0) {
        return std::nullopt;
    }
    const auto sealed = base64UrlDecode(std::string_view(text).substr(kSealedMarker.size()));
    if (!sealed) {
        return std::nullopt;
    }
    const auto plain = protection.unprotect(*sealed);
    // 16 random bytes written as hex are 32 characters, so another length cannot come from
    // installationId.
    if (!plain || plain->size() != 32) {
        return std::nullopt;
    }
    const QString id = QString::fromLatin1(reinterpret_cast<const char*>(plain->data()), 32);
    for (const QChar c : id) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return std::nullopt;
        }
    }
    return id;
}

QString installationId(Preferences& preferences, DataProtection& protection) {
    if (const auto stored = preferences.get(kInstallIdKey)) {
        if (auto id = openStored(*stored, protection)) {
            return *id;
        }
    }
    // Four 32-bit numbers are 16 bytes, hence 32 hex digits, the same length as an id from a
    // machine id.
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QString id = hexOf(reinterpret_cast<const unsigned char*>(random.data()), 16);
    // Sealing or storing may throw; the id is still returned, but the next call finds nothing
    // stored and makes a different one.
    try {
        const QByteArray latin = id.toLatin1();
        const Bytes sealed = protection.protect(Bytes(latin.begin(), latin.end()));
        preferences.set(kInstallIdKey, std::string(kSealedMarker) + base64UrlEncode(sealed));
    } catch (const std::exception& error) {
        commonPrint().log(
            QStringLiteral("the installation's device id cannot be kept: ") + QString::fromUtf8(error.what()),
            LogLevel::warning);
    }
    return id;
}

}  // namespace

QString deviceId(Preferences& preferences, DataProtection& protection, const DeviceIdSource& source) {
    for (const QString& path : {source.machineIdPath, source.fallbackMachineIdPath}) {
        const QByteArray machineId = readMachineId(path);
        if (!machineId.isEmpty()) {
            const QString id = fromMachineId(machineId);
            if (!id.isEmpty()) {
                return id;
            }
        }
    }
    return installationId(preferences, protection);
}

}  // namespace brisel
