#pragma once

// Small operations on texts.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

struct StringExtension {
    // A URI with scheme http or https and a non-empty host: what the
    // download client can fetch.
    static bool isUrl(const QString& text);
    // MD5 of the text's UTF-8 bytes, 32 lower-case hex digits.
    static std::string toMd5(std::string_view utf8);
    // The bytes of the Base64 text after the first "base64,"; none when it is
    // missing, empty or not valid Base64.
    static std::optional<QByteArray> getBase64(const QString& text);
    static bool isSvg(const QString& text);
};

struct StringNullExt {
    // `text` trimmed when it has non-blank content, else the first present,
    // non-blank entry of `others` trimmed, else "".
    static QString takeFirstValid(const std::optional<QString>& text,
                                  const std::vector<std::optional<QString>>& others = {});
};

}  // namespace brisel
