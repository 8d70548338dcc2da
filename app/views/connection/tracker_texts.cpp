/*
 * Turns one tracked connection into display strings, as a single summary line or as labelled
 * detail rows. The overloads that take a time work out the age first and pass it to the ones that
 * take it ready-made, so a caller can compute an age once and reuse it. Detail rows carry
 * catalogue keys; trackerDetailVariant() translates them when called and adds the chains. Nothing
 * is cached here.
 */
#include "app/views/connection/tracker_texts.h"

#include "app/common/date_ext.h"
#include "app/enum/enum.h"
#include "app/enum/enum_support.h"
#include "app/l10n/app_localizations.h"

#include <QVariantMap>

namespace brisel {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The "how long ago" phrases of the catalogue.
struct AgoTexts {
    // Each phrase differs only in its catalogue key; the number is widened to the integer type the
    // formatter is given.
    static QString count(const char* key, int n) {
        return AppLocalizations::format(QLatin1String(key), qint64{n});
    }
    QString yearsAgo(int n) const { return count("yearsAgo", n); }
    QString monthsAgo(int n) const { return count("monthsAgo", n); }
    QString daysAgo(int n) const { return count("daysAgo", n); }
    QString hoursAgo(int n) const { return count("hoursAgo", n); }
    QString minutesAgo(int n) const { return count("minutesAgo", n); }
    QString justNow() const { return AppLocalizations::lookup(QStringLiteral("justNow")); }
};

QString address(const std::string& ip, const std::string& port) {
    return port.empty() ? text(ip) : text(ip) + QLatin1Char(':') + text(port);
}

QString amount(std::int64_t bytes) { return text(TrafficShow::fromBytes(static_cast<double>(bytes)).show()); }

}  // namespace

QString trackerAgeText(const TrackerInfo& info, const QDateTime& now) {
    // Integer division drops the started minute: 119,999 ms counts as 1 minute, 120,000 ms as 2.
    return trackerAgeText((now.toMSecsSinceEpoch() - info.start.millisecondsSinceEpoch()) / 60000);
}

QString trackerAgeText(qint64 elapsedMinutes) {
    // Only the difference counts, and within it only the whole minutes:
    // days, hours and minutes are all cut from the same count.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // A made-up pair of times stands in for the real ones: 90 minutes becomes the epoch and the
    // epoch plus 5,400,000 ms.
    return DateTimeExtension::getLastUpdateTimeDesc(start, AgoTexts{},
                                                    start.addMSecs(elapsedMinutes * 60000));
}

QString trackerSourceText(const TrackerInfo& info, const QDateTime& now) {
    return trackerSourceText(info, trackerAgeText(info, now));
}

QString trackerSourceText(const TrackerInfo& info, const QString& age) {
    // The separator after the age is always written because the traffic text always follows. The
    // process brings its own separator, so leaving it out leaves no doubled dot.
    QString out = age + QStringLiteral(" \u00B7 ");
    const std::string process = info.progressText();
    if (!process.empty()) {
        out += text(process) + QStringLiteral(" \u00B7 ");
    }
    Traffic traffic;
    traffic.up = Number(info.upload);
    traffic.down = Number(info.download);
    return out + text(traffic.desc());
}

std::vector<TrackerDetailRow> trackerDetailRows(const TrackerInfo& info) {
    const Metadata& m = info.metadata;
    std::vector<TrackerDetailRow> rows;
    // The key is stored untranslated, so the rows do not depend on the current language.
    auto add = [&rows](const char* key, QString value) {
        rows.push_back({QLatin1String(key), std::move(value)});
    };
    // Without a time specification Qt makes this a local time, so the row shows the user's own
    // clock.
    add("creationTime",
        DateTimeExtension::showFull(QDateTime::fromMSecsSinceEpoch(info.start.millisecondsSinceEpoch())));
    if (const std::string process = info.progressText(); !process.empty()) {
        add("process", text(process));
    }
    add("networkType", text(m.network));
    // A payload goes in brackets after the rule: "Domain" with "example.org" reads
    // "Domain(example.org)". Without one there are no empty brackets.
    add("rule", info.rulePayload.empty()
                    ? text(info.rule)
                    : text(info.rule) + QLatin1Char('(') + text(info.rulePayload) + QLatin1Char(')'));
    if (!m.host.empty()) {
        add("host", text(m.host));
    }
    // The address decides whether the row exists; a port without an address shows nothing.
    if (!m.sourceIP.empty()) {
        add("source", address(m.sourceIP, m.sourcePort));
    }
    if (!m.destinationIP.empty()) {
        add("destination", address(m.destinationIP, m.destinationPort));
    }
    // Both byte rows are added even at zero.
    add("upload", amount(info.upload));
    add("download", amount(info.download));
    // Several entries share one row, joined by spaces: {"a", "b"} reads "a b".
    if (!m.destinationGeoIP.empty()) {
        QStringList parts;
        for (const auto& entry : m.destinationGeoIP) {
            parts.append(text(entry));
        }
        add("destinationGeoIP", parts.join(QLatin1Char(' ')));
    }
    if (!m.destinationIPASN.empty()) {
        add("destinationIPASN", text(m.destinationIPASN));
    }
    if (m.dnsMode) {
        const std::string_view mode = enumName(*m.dnsMode);
        // The length is passed because a string_view need not end in a null character.
        add("dnsMode", QString::fromLatin1(mode.data(), static_cast<qsizetype>(mode.size())));
    }
    if (!m.specialProxy.empty()) {
        add("specialProxy", text(m.specialProxy));
    }
    if (!m.specialRules.empty()) {
        add("specialRules", text(m.specialRules));
    }
    if (!m.remoteDestination.empty()) {
        add("remoteDestination", text(m.remoteDestination));
    }
    return rows;
}

QStringList trackerChains(const TrackerInfo& info) {
    QStringList chains;
    chains.reserve(static_cast<qsizetype>(info.chains.size()));
    for (const auto& chain : info.chains) {
        chains.append(text(chain));
    }
    return chains;
}

QVariantList trackerDetailVariant(const TrackerInfo& info) {
    QVariantList out;
    for (const auto& row : trackerDetailRows(info)) {
        out.append(QVariantMap{{QStringLiteral("label"), AppLocalizations::lookup(row.labelKey)},
                               {QStringLiteral("value"), row.value}});
    }
    // Added last even when there are no chains. It has a "chains" key in place of "value", which
    // lets a reader tell it from the text rows.
    out.append(QVariantMap{{QStringLiteral("label"), AppLocalizations::lookup(QStringLiteral("proxyChains"))},
                           {QStringLiteral("chains"), trackerChains(info)}});
    return out;
}

}  // namespace brisel
