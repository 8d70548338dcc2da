#pragma once

// Process-wide helpers: throw-away ids, duplicate labels, version comparison,
// durations, file names of downloads and backups, the local address.

#include <QDateTime>
#include <QHostAddress>
#include <QKeyCombination>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace brisel {

// A locale named by its codes, as the saved interface language holds it.
struct LocaleCode {
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;
    bool operator==(const LocaleCode&) const = default;
};

// What the local-address choice needs to know of one network interface.
struct InterfaceAddresses {
    QString name;
    std::vector<QHostAddress> addresses;
};

class Utils {
  public:
    // Current time in microseconds since the epoch, then 8 random letters a-z.
    QString id() const;
    // A version-4 UUID, lower-case, grouped 8-4-4-4-12.
    QString uuidV4() const;
    // 20 to 200 characters, each either an ASCII letter or digit or a CJK
    // ideograph (U+4E00 to U+9FA5), with equal odds.
    QString generateRandomString() const;
    // "Name" -> "Name(1)", "Name(7)" -> "Name(8)", "Name(99)" -> "Name(100)".
    QString getOverwriteLabel(const QString& label) const;
    std::optional<LocaleCode> getLocaleForString(const std::optional<QString>& text) const;
    // The file name a Content-Disposition header gives, preferring "filename*".
    std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header) const;
    // The "- item" lines of a release note.
    QStringList parseReleaseBody(const std::optional<QString>& body) const;
    // -1, 0 or 1 for versions major.minor.patch+build; throws
    // std::invalid_argument when a part is not a decimal integer.
    int compareVersions(const QString& a, const QString& b) const;
    // HH:MM:SS, hours at least two digits, capped at 999:59:59.
    QString getTimeText(std::optional<std::int64_t> milliseconds) const;
    QString getBackupFileName(const QDateTime& now = QDateTime::currentDateTime()) const;
    QString logFile(const QDateTime& now = QDateTime::currentDateTime()) const;
    // The first address of the best interface: Wi-Fi first, then interfaces
    // with an IPv4 address; IPv4 addresses before others. Empty when none.
    QString getLocalIpAddress() const;
    static QString pickLocalIpAddress(std::vector<InterfaceAddresses> interfaces);
    // Control + W.
    QKeyCombination controlSingleActivator() const;

    // Awaits `function()` and answers its result unchanged.
    template <class Fn>
    auto handleWatch(Fn function) const -> decltype(function()) {
        co_return co_await function();
    }
};

Utils& utils();

}  // namespace brisel
