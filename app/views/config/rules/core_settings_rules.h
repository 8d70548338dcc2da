#pragma once

// The checks and formats of the core settings pages, as plain functions:
// whole numbers read as 64-bit, the five listener ports, the keep-alive,
// test-URL, geo-interval and geo-address fields, the excluded Wi-Fi names,
// the user-agent dialog's choice, the geo file's details line, the DNS
// listener's all-interfaces check.
// Every error is the catalogue's text in the current language; an empty text
// means valid.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace brisel::core_settings {

// A whole number: an optional sign and decimal digits, blanks around it
// ignored, within 64 bits.
std::optional<std::int64_t> parseWhole(const QString& text);

// The five listener ports in the form's order.
enum class PortField { mixed, port, socks, redir, tproxy };
inline constexpr int kPortFieldCount = 5;
using PortTexts = std::array<QString, kPortFieldCount>;
using PortErrors = std::array<QString, kPortFieldCount>;
inline constexpr std::int64_t kMinPort = 1024;
inline constexpr std::int64_t kMaxPort = 49151;
inline constexpr std::int64_t kDefaultMixedPort = 7890;

// The catalogue key of a field's label.
QString portLabelKey(int field);
// Every field's error, all five checked whether shown or not: empty, not a
// number, out of range (0 turns an extra port off; the mixed port needs a
// value), then the same number as another field (numbers compared, so
// "07890" conflicts with "7890"; two ports turned off never conflict).
PortErrors portErrors(const PortTexts& texts);
bool portsValid(const PortErrors& errors);

// Keep-alive interval: empty, then not a number; zero and negative pass.
QString keepAliveError(const QString& text);
// Test URL: empty, then not an http, https or ftp URL with a host.
QString testUrlError(const QString& text);
bool isTestUrl(const QString& text);
// Geo update interval in hours: empty, not a number, not above zero.
QString geoIntervalError(const QString& text);
// A geo download address: "cannot be empty" or "must be a url" without a
// name; only http and https with a host pass.
QString geoUrlError(const QString& text);
// An excluded Wi-Fi name: empty ("SSID"), then already on `list` unless it
// is the edited name `own`.
QString ssidError(const QStringList& list, const QString& text, const std::optional<QString>& own);
// The list after adding `result` (own: none) or renaming `own` to it:
// duplicates dropped (first kept), `own` removed, `result` appended. None
// when nothing changes (no result, or the name unchanged).
std::optional<QStringList> ssidsAfterEdit(const QStringList& list, const std::optional<QString>& own,
                                          const std::optional<QString>& result);

// The user-agent dialog.
inline constexpr auto kCustomUa = "__custom_ua__";
QStringList uaPresets();
struct UaOpening {
    QString group;       // "", a preset, or kCustomUa
    QString customText;  // the custom field's text
};
UaOpening uaOpening(const std::optional<QString>& globalUa, const QString& customUserAgent);
// What a closed dialog stores: a custom entry's text (trimmed) goes into
// the remembered custom agent too; an empty text stores none.
struct UaWrite {
    std::optional<QString> customUserAgent;  // none: left as it is
    std::optional<QString> globalUa;         // none: no agent (Default)
};
UaWrite uaWrite(const QString& text, bool custom);
// The custom field's check while the custom row is chosen.
QString uaCustomError(const QString& group, const QString& text);

// "1.5MB  ·  3 minutes ago": the size in steps of 1024 with at most one
// decimal, then the relative time of `modified`, "Unknown" without a valid
// one (a time before 1971 counts as none).
QString sizeText(std::int64_t bytes);
QString fileDetails(std::int64_t bytes, const QDateTime& modified, const QDateTime& now);
// The details of a file on disk; empty when it does not exist.
QString fileDetailsAt(const QString& path, const QDateTime& now = QDateTime::currentDateTime());

// Whether a DNS listen address binds every interface (0.0.0.0 or ::).
bool listenBindsAll(const QString& listen);

}  // namespace brisel::core_settings
