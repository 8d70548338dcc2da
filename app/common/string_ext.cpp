/*
 * Stateless text helpers that judge or convert just what they are given and report unusable input
 * through the return value (false, no value or an empty text).
 */
#include "app/common/string_ext.h"

#include <QCryptographicHash>
#include <QUrl>

namespace brisel {

bool StringExtension::isUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::string StringExtension::toMd5(std::string_view utf8) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())), QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}

std::optional<QByteArray> StringExtension::getBase64(const QString& text) {
    const QLatin1String marker("base64,");
    const qsizetype at = text.indexOf(marker);
    if (at < 0) {
        return std::nullopt;
    }
    const QString payload = text.mid(at + marker.size());
    if (payload.isEmpty()) {
        return std::nullopt;
    }
    // Aborting on errors makes one stray character reject the whole payload; the default decoding
    // would skip it and return other bytes.
    auto decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

bool StringExtension::isSvg(const QString& text) { return text.endsWith(QLatin1String(".svg")); }

QString StringNullExt::takeFirstValid(const std::optional<QString>& text,
                                      const std::vector<std::optional<QString>>& others) {
    if (text && !text->trimmed().isEmpty()) {
        return text->trimmed();
    }
    // The order of `others` is the priority: "  " with {none, " a ", "b"} gives "a".
    for (const auto& other : others) {
        if (other && !other->trimmed().isEmpty()) {
            return other->trimmed();
        }
    }
    return {};
}

}  // namespace brisel
