/*
 * Stateless helpers that make ids and random texts, read version, locale and header strings,
 * format durations and dated file names, and choose a local address. The harder parsing sits in
 * the unnamed namespace: compareVersions builds on parseVersion, and getFileNameForDisposition on
 * headerParameters. A malformed version throws std::invalid_argument, whereas absent optional
 * input gives an empty or default value. Randomness comes from Qt's global generator, which is
 * thread-safe and seeded by Qt, so callers need no lock or seed.
 */
#include "app/common/utils.h"

#include "app/common/network_interface_ext.h"
#include "app/common/service_slot.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace brisel {
namespace {

QRandomGenerator& random() { return *QRandomGenerator::global(); }

// Adds 1 to a decimal digit string of any length.
QString incrementDecimal(QString digits) {
    // Working on digits keeps a counter of any length from overflowing: "129" turns its 9 to 0 and
    // carries to "130", while "99" runs out of digits as "00" and gets a 1 in front.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return u'1' + digits;
}

std::int64_t parseVersionPart(const QString& part, const QString& version) {
    bool ok = false;
    const qint64 value = part.toLongLong(&ok, 10);
    // toLongLong accepts blanks around a number, hence the trimmed comparison; a part beyond 64
    // bits leaves ok false and throws too.
    if (!ok || part.isEmpty() || part.trimmed() != part) {
        throw std::invalid_argument("Invalid version: " + version.toStdString());
    }
    return value;
}

// The defaulted comparison goes through the fields in declaration order, so their order is the
// precedence. Parts left out stay 0: "1.2" equals "1.2.0", and "1.2.0+1" is newer than both.
struct Version {
    std::int64_t major = 0, minor = 0, patch = 0, build = 0;
    auto operator<=>(const Version&) const = default;
};

Version parseVersion(const QString& text) {
    const qsizetype plus = text.indexOf(u'+');
    const QString main = plus < 0 ? text : text.left(plus);
    const QStringList parts = main.split(u'.');
    Version v;
    v.major = parseVersionPart(parts.value(0), text);
    if (parts.size() > 1) {
        v.minor = parseVersionPart(parts[1], text);
    }
    if (parts.size() > 2) {
        v.patch = parseVersionPart(parts[2], text);
    }
    if (parts.size() > 3) {
        // A fourth part takes no part in the order but must still be a number.
        for (qsizetype i = 3; i < parts.size(); ++i) {
            parseVersionPart(parts[i], text);
        }
    }
    if (plus >= 0) {
        v.build = parseVersionPart(text.mid(plus + 1), text);
    }
    return v;
}

// Splits a header value's parameters on ";" outside quoted strings.
QList<std::pair<QString, QString>> headerParameters(const QString& header) {
    QList<std::pair<QString, QString>> result;
    QStringList pieces;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QChar c = header[i];
        // An escaped character is copied together with its backslash, so an escaped quote does not
        // end the quoted string. The backslash is removed when the value is unquoted below:
        // x="b;\"c" stays one piece and yields b;"c.
        if (quoted && c == u'\\' && i + 1 < header.size()) {
            current += c;
            current += header[++i];
            continue;
        }
        if (c == u'"') {
            quoted = !quoted;
        }
        if (c == u';' && !quoted) {
            pieces.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    pieces.push_back(current);
    // The first piece is the value itself (e.g. "attachment").
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString piece = pieces[i].trimmed();
        const qsizetype eq = piece.indexOf(u'=');
        if (eq <= 0) {
            continue;
        }
        const QString name = piece.left(eq).trimmed().toLower();
        QString value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
            QString unquoted;
            for (qsizetype k = 1; k + 1 < value.size(); ++k) {
                // A backslash right before the closing quote has nothing left to escape and is
                // kept.
                if (value[k] == u'\\' && k + 2 < value.size()) {
                    ++k;
                }
                unquoted += value[k];
            }
            value = unquoted;
        }
        result.push_back({name, value});
    }
    return result;
}

}  // namespace

QString Utils::id() const {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    QString text = QString::number(micros);
    // The random letters tell apart ids made within the same microsecond.
    for (int i = 0; i < 8; ++i) {
        text += QChar(u'a' + random().bounded(26));
    }
    return text;
}

QString Utils::uuidV4() const {
    quint8 bytes[16];
    for (auto& b : bytes) {
        b = static_cast<quint8>(random().bounded(256));
    }
    // Sets the version digit to 4 (0xAB becomes 0x4B) and the top two bits of byte 8 to binary 10
    // (0xFF becomes 0xBF), as a version 4 UUID requires.
    bytes[6] = static_cast<quint8>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<quint8>((bytes[8] & 0x3F) | 0x80);
    QString text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += u'-';
        }
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QChar(u'0'));
    }
    return text;
}

QString Utils::generateRandomString() const {
    constexpr QStringView ascii = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // bounded() excludes its argument, so the length runs from 20 to 200. Each pick below is a
    // single UTF-16 unit, so the text ends at exactly that size.
    const int length = 20 + static_cast<int>(random().bounded(181));
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        if (random().bounded(2) == 0) {
            text += ascii[random().bounded(static_cast<int>(ascii.size()))];
        } else {
            text += QChar(static_cast<char16_t>(0x4E00 + random().bounded(0x9FA5 - 0x4E00 + 1)));
        }
    }
    return text;
}

QString Utils::getOverwriteLabel(const QString& label) const {
    const QRegularExpression counter(QStringLiteral("\\(([0-9]+)\\)$"));
    const auto match = counter.match(label);
    if (match.hasMatch()) {
        return label.left(match.capturedStart(1)) + incrementDecimal(match.captured(1)) + u')';
    }
    return label + QStringLiteral("(1)");
}

std::optional<LocaleCode> Utils::getLocaleForString(const std::optional<QString>& text) const {
    if (!text) {
        return std::nullopt;
    }
    // With two parts the second fills the third field: "zh_CN" leaves the middle one empty,
    // "zh_Hans_CN" fills all three. An empty text is one empty part, not a missing locale.
    const QStringList parts = text->split(u'_');
    switch (parts.size()) {
        case 1:
            return LocaleCode{parts[0], std::nullopt, std::nullopt};
        case 2:
            return LocaleCode{parts[0], std::nullopt, parts[1]};
        case 3:
            return LocaleCode{parts[0], parts[1], parts[2]};
        default:
            return std::nullopt;
    }
}

std::optional<QString> Utils::getFileNameForDisposition(const std::optional<QString>& header) const {
    if (!header) {
        return std::nullopt;
    }
    const auto parameters = headerParameters(*header);
    const auto find = [&](const QString& name) -> std::optional<QString> {
        for (const auto& [key, value] : parameters) {
            if (key == name) {
                return value;
            }
        }
        return std::nullopt;
    };
    // The extended form wins over the plain one: UTF-8''a%20b.zip is cut at the two quotes and
    // decodes to "a b.zip". A value without them falls back to filename.
    if (const auto extended = find(QStringLiteral("filename*"))) {
        const QStringList parts = extended->split(QStringLiteral("''"));
        if (parts.size() > 1) {
            return QUrl::fromPercentEncoding(parts[1].toUtf8());
        }
    }
    return find(QStringLiteral("filename"));
}

QStringList Utils::parseReleaseBody(const std::optional<QString>& body) const {
    QStringList items;
    if (!body) {
        return items;
    }
    // The dash may stand anywhere in a line, and the capture takes the rest of it: "- a - b" gives
    // the one item "a - b". An item of blanks alone captures nothing and is dropped below.
    const QRegularExpression item(QStringLiteral("- [ \\t]*([^\\r\\n]*)"));
    auto it = item.globalMatch(*body);
    while (it.hasNext()) {
        const QString text = it.next().captured(1);
        if (!text.isEmpty()) {
            items.push_back(text);
        }
    }
    return items;
}

int Utils::compareVersions(const QString& a, const QString& b) const {
    // Both are parsed before comparing, so a malformed one throws whatever the other holds.
    const Version va = parseVersion(a);
    const Version vb = parseVersion(b);
    if (va < vb) {
        return -1;
    }
    return va == vb ? 0 : 1;
}

QString Utils::getTimeText(std::optional<std::int64_t> milliseconds) const {
    if (!milliseconds) {
        return QStringLiteral("00:00:00");
    }
    // 3725900 ms is 3725.9 s: 1 hour, 62.09 minutes modulo 60 is 2, and 5.9 seconds round down to
    // 5, giving "01:02:05". The width of 2 is a minimum, so hours up to 999 print in full.
    const double s = static_cast<double>(*milliseconds) / 1000.0;
    const auto hours = static_cast<std::int64_t>(std::floor(s / 3600.0));
    if (hours > 999) {
        return QStringLiteral("999:59:59");
    }
    const auto minutes = static_cast<std::int64_t>(std::floor(std::fmod(s / 60.0, 60.0)));
    const auto seconds = static_cast<std::int64_t>(std::floor(std::fmod(s, 60.0)));
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QChar(u'0'))
        .arg(minutes, 2, 10, QChar(u'0'))
        .arg(seconds, 2, 10, QChar(u'0'));
}

// The date is the only varying part, so calls on the same day give the same name.
QString Utils::getBackupFileName(const QDateTime& now) const {
    return QStringLiteral("BriselVPN_backup_") + now.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".zip");
}

QString Utils::logFile(const QDateTime& now) const {
    return QStringLiteral("BriselVPN_") + now.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

QString Utils::pickLocalIpAddress(std::vector<InterfaceAddresses> interfaces) {
    const auto hasIPv4 = [](const InterfaceAddresses& i) {
        return NetworkInterfaceExt::includesIPv4(i.addresses);
    };
    // Wi-Fi outranks IPv4: a Wi-Fi interface with just an IPv6 address goes before a wired one
    // with IPv4. Equal ones keep their given order, since the sort is stable.
    std::stable_sort(interfaces.begin(), interfaces.end(), [&](const auto& x, const auto& y) {
        const bool wx = NetworkInterfaceExt::isWifi(x.name);
        const bool wy = NetworkInterfaceExt::isWifi(y.name);
        if (wx != wy) {
            return wx;
        }
        return hasIPv4(x) && !hasIPv4(y);
    });
    for (auto& interface : interfaces) {
        // A Wi-Fi interface without addresses may have sorted to the front, and front() below
        // needs an entry.
        if (interface.addresses.empty()) {
            continue;
        }
        std::stable_sort(interface.addresses.begin(), interface.addresses.end(),
                         [](const auto& x, const auto& y) {
                             const bool vx = x.protocol() == QAbstractSocket::IPv4Protocol;
                             const bool vy = y.protocol() == QAbstractSocket::IPv4Protocol;
                             return vx && !vy;
                         });
        return interface.addresses.front().toString();
    }
    return {};
}

QString Utils::getLocalIpAddress() const {
    std::vector<InterfaceAddresses> interfaces;
    for (const auto& interface : QNetworkInterface::allInterfaces()) {
        InterfaceAddresses entry{interface.humanReadableName(), {}};
        for (const auto& address : interface.addressEntries()) {
            entry.addresses.push_back(address.ip());
        }
        interfaces.push_back(std::move(entry));
    }
    return pickLocalIpAddress(std::move(interfaces));
}

QKeyCombination Utils::controlSingleActivator() const {
    return QKeyCombination(Qt::ControlModifier, Qt::Key_W);
}

Utils& utils() { return ServiceSlot<Utils>::require("utils()"); }

}  // namespace brisel
