/*
 * Turns the text typed into settings fields into error messages, numbers and values to store,
 * keeping no state between calls. Field checks run from the broadest failure to the narrowest and
 * return the first that applies, so an empty field is never also called a bad number. Number
 * fields go through parseWhole, whose missing result means the text is not a number. The edit
 * functions at the end of a dialog return optionals, where none means there is nothing to write
 * for that value.
 */
#include "app/views/config/rules/core_settings_rules.h"

#include "app/common/date_ext.h"
#include "app/common/num_ext.h"
#include "app/common/string_ext.h"
#include "app/l10n/app_localizations.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

#include <limits>

namespace brisel::core_settings {

namespace {

// The label is translated first and then placed into the translated template, so both parts follow
// the current language.
QString named(const char* templateKey, const QString& nameKey) {
    return AppLocalizations::format(QString::fromLatin1(templateKey),
                                    l10n::MessageArgument(AppLocalizations::lookup(nameKey)));
}

// The template still gets an empty argument for its placeholder; trimming removes the blank this
// can leave at either end.
QString nameless(const char* templateKey) {
    return AppLocalizations::format(QString::fromLatin1(templateKey), l10n::MessageArgument(QString()))
        .trimmed();
}

// Indexed by the values of PortField, so the order here must match that enum.
constexpr std::array<const char*, kPortFieldCount> kPortLabels{"mixedPort", "port", "socksPort", "redirPort",
                                                               "tproxyPort"};

}  // namespace

std::optional<std::int64_t> parseWhole(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    qsizetype at = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        at = 1;
    }
    if (at == t.size()) return std::nullopt;
    // Accumulated as a negative number so that the smallest value fits.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; at < t.size(); ++at) {
        const QChar c = t[at];
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, since signed overflow is undefined. With -922337203685477580
        // so far, a digit 8 gives a limit of the same number and passes, landing exactly on the
        // lowest value; a digit 9 gives a limit ending in 579 and is refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // 9223372036854775808 without a minus sign has no positive 64-bit form, and negating the
        // lowest value would overflow.
        if (value == lowest) return std::nullopt;
        value = -value;
    }
    return value;
}

QString portLabelKey(int field) {
    if (field < 0 || field >= kPortFieldCount) return {};
    return QString::fromLatin1(kPortLabels[static_cast<std::size_t>(field)]);
}

PortErrors portErrors(const PortTexts& texts) {
    PortErrors errors;
    std::array<std::optional<std::int64_t>, kPortFieldCount> numbers;
    // All fields are parsed before any is judged, because the conflict check also looks at fields
    // further down the form.
    for (int i = 0; i < kPortFieldCount; ++i)
        numbers[static_cast<std::size_t>(i)] = parseWhole(texts[static_cast<std::size_t>(i)]);
    for (int i = 0; i < kPortFieldCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const QString label = portLabelKey(i);
        // The text is not trimmed here, so a field of blanks gets the number message instead of
        // the empty one.
        if (texts[at].isEmpty()) {
            errors[at] = named("emptyTip", label);
            continue;
        }
        if (!numbers[at]) {
            errors[at] = named("numberTip", label);
            continue;
        }
        const std::int64_t value = *numbers[at];
        // A zero in an extra port skips both the range and the conflict check; in the mixed port
        // it falls through and fails the range check.
        if (value == 0 && i != static_cast<int>(PortField::mixed)) continue;
        if (value < kMinPort || value > kMaxPort) {
            errors[at] = named("portTip", label);
            continue;
        }
        // Each field scans all the others, so both sides of a clash get the message. A field that
        // did not parse holds no number and matches nothing.
        for (int j = 0; j < kPortFieldCount; ++j) {
            if (j != i && numbers[static_cast<std::size_t>(j)] == value) {
                errors[at] = AppLocalizations::lookup(QStringLiteral("portConflictTip"));
                break;
            }
        }
    }
    return errors;
}

bool portsValid(const PortErrors& errors) {
    for (const QString& error : errors)
        if (!error.isEmpty()) return false;
    return true;
}

QString keepAliveError(const QString& text) {
    if (text.isEmpty()) return named("emptyTip", QStringLiteral("interval"));
    if (!parseWhole(text)) return named("numberTip", QStringLiteral("interval"));
    return {};
}

bool isTestUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https" || scheme == u"ftp") && !url.host().isEmpty();
}

QString testUrlError(const QString& text) {
    if (text.isEmpty()) return named("emptyTip", QStringLiteral("testUrl"));
    if (!isTestUrl(text)) return named("urlTip", QStringLiteral("testUrl"));
    return {};
}

QString geoIntervalError(const QString& text) {
    const QString title = QStringLiteral("geoAutoUpdateInterval");
    if (text.isEmpty()) return named("emptyTip", title);
    const auto value = parseWhole(text);
    if (!value) return named("numberTip", title);
    if (*value <= 0) return AppLocalizations::lookup(QStringLiteral("geoAutoUpdateIntervalTip"));
    return {};
}

QString geoUrlError(const QString& text) {
    if (text.isEmpty()) return nameless("emptyTip");
    if (!StringExtension::isUrl(text)) return nameless("urlTip");
    return {};
}

QString ssidError(const QStringList& list, const QString& text, const std::optional<QString>& own) {
    const l10n::MessageArgument ssid(QStringLiteral("SSID"));
    if (text.isEmpty()) return AppLocalizations::format(QStringLiteral("emptyTip"), ssid).trimmed();
    if (list.contains(text) && (!own || *own != text))
        return AppLocalizations::format(QStringLiteral("existsTip"), ssid).trimmed();
    return {};
}

// A renamed entry moves to the end: a, b, c with b renamed to d becomes a, c, d.
std::optional<QStringList> ssidsAfterEdit(const QStringList& list, const std::optional<QString>& own,
                                          const std::optional<QString>& result) {
    if (!result || (own && *own == *result)) return std::nullopt;
    QStringList next;
    for (const QString& name : list) {
        if (next.contains(name) || (own && name == *own)) continue;
        next.append(name);
    }
    next.append(*result);
    return next;
}

QStringList uaPresets() {
    return {QStringLiteral("tandrel-verge/v2.4.2"), QStringLiteral("TandrelforWindows/0.19.23")};
}

UaOpening uaOpening(const std::optional<QString>& globalUa, const QString& customUserAgent) {
    const QString v = globalUa.value_or(QString());
    // An agent that is neither empty nor a preset opens as the custom choice with itself as the
    // text, in place of the remembered one.
    if (v.isEmpty() || uaPresets().contains(v)) return {v, customUserAgent};
    return {QString::fromLatin1(kCustomUa), v};
}

UaWrite uaWrite(const QString& text, bool custom) {
    const QString trimmed = text.trimmed();
    UaWrite write;
    // A preset leaves the remembered custom text alone, while a blank custom entry stores an empty
    // one and sets no global agent.
    if (custom) write.customUserAgent = trimmed;
    if (!trimmed.isEmpty()) write.globalUa = trimmed;
    return write;
}

QString uaCustomError(const QString& group, const QString& text) {
    if (group == QLatin1String(kCustomUa) && text.trimmed().isEmpty())
        return named("emptyTip", QStringLiteral("userAgent"));
    return {};
}

QString sizeText(std::int64_t bytes) {
    return NumExt::trafficText(static_cast<double>(bytes < 0 ? 0 : bytes));
}

QString fileDetails(std::int64_t bytes, const QDateTime& modified, const QDateTime& now) {
    QString time;
    if (modified.isValid() && modified.date().year() >= 1971)
        time = DateTimeExtension::getLastUpdateTimeDesc(modified, AppLocalizations(), now);
    else
        time = AppLocalizations::lookup(QStringLiteral("unknown"));
    return sizeText(bytes) + QStringLiteral("  \u00b7  ") + time;
}

QString fileDetailsAt(const QString& path, const QDateTime& now) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return {};
    return fileDetails(info.size(), info.lastModified(), now);
}

bool listenBindsAll(const QString& listen) {
    QString host = listen.trimmed();
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        host = close > 0 ? host.mid(1, close - 1) : host.mid(1);
    } else if (host.count(u':') == 1) {
        host = host.left(host.indexOf(u':'));
    }
    if (host.isEmpty()) return true;  // ":1053" listens everywhere
    // A host name such as "localhost" is not an address literal, so it parses to a null address
    // and equals neither wildcard.
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6);
}

}  // namespace brisel::core_settings
