#pragma once

// The texts of one connection or request as its row and its detail sheet
// show them.

#include "app/models/core_data.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <vector>

namespace brisel {

struct TrackerDetailRow {
    QString labelKey;  // the catalogue key of the label
    QString value;
};

// "3 minutes ago · chrome(1000) · 1.5KB ↑ 20KB ↓": the age, the process when
// there is one, then the byte counts.
QString trackerSourceText(const TrackerInfo& info, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The same with the age text already made.
QString trackerSourceText(const TrackerInfo& info, const QString& age);

// How long ago the connection started, in the current language.
QString trackerAgeText(const TrackerInfo& info, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The same for a connection that started this many whole minutes ago.
QString trackerAgeText(qint64 elapsedMinutes);

// The detail rows in order, each only when its value is worth showing.
std::vector<TrackerDetailRow> trackerDetailRows(const TrackerInfo& info);

// The same as {label, value} maps with the labels in the current language,
// followed by one {label, chains} entry.
QVariantList trackerDetailVariant(const TrackerInfo& info);

QStringList trackerChains(const TrackerInfo& info);

}  // namespace brisel
