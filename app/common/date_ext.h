#pragma once

// Local-time date texts and the "how long ago" phrase.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace brisel {

struct DateTimeExtension {
    // YYYY-MM-DD in local time.
    static QString show(const QDateTime& time) {
        return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    }
    // YYYY-MM-DD HH:MM:SS in local time.
    static QString showFull(const QDateTime& time) {
        return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    static bool isBeforeNow(const QDateTime& time) { return time < QDateTime::currentDateTime(); }

    // How long before `now` the time was, phrased by a catalogue offering
    // yearsAgo(n), monthsAgo(n), daysAgo(n), hoursAgo(n), minutesAgo(n) and
    // justNow(). A time in the future is "just now".
    template <class Texts>
    static QString getLastUpdateTimeDesc(const QDateTime& time, const Texts& texts,
                                         const QDateTime& now = QDateTime::currentDateTime()) {
        const std::int64_t d = (now.toMSecsSinceEpoch() - time.toMSecsSinceEpoch()) * 1000;
        const std::int64_t days = d / 86'400'000'000LL;
        if (days > 364) {
            return texts.yearsAgo(static_cast<int>(days / 365));
        }
        if (days > 29) {
            return texts.monthsAgo(static_cast<int>(days / 30));
        }
        if (days > 0) {
            return texts.daysAgo(static_cast<int>(days));
        }
        const std::int64_t hours = d / 3'600'000'000LL;
        if (hours > 0) {
            return texts.hoursAgo(static_cast<int>(hours));
        }
        const std::int64_t minutes = d / 60'000'000LL;
        if (minutes < 1) {
            return texts.justNow();
        }
        return texts.minutesAgo(static_cast<int>(minutes));
    }
};

}  // namespace brisel
