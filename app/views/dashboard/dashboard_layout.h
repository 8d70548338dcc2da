#pragma once

// The dashboard's pure parts: the card catalogue's heights, the grid's
// columns for a width, the run-time text, the flag of a country code and
// this process's resident memory.

#include "app/enum/enum.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace brisel {

// The height of a card in grid rows.
int dashboardWidgetRows(DashboardWidget widget);
// Columns of the card grid for the width it has: 4 per started 280, from 8
// to 16.
int dashboardColumns(double width);
// The height of a card of `rows` rows, given the scaled row unit and the
// scaled spacing.
double dashboardWidgetHeight(int rows, double unit, double spacing);

// The cards of a saved list shown on `platform`, in saved order, each once.
std::vector<DashboardWidget> shownDashboardWidgets(const std::vector<DashboardWidget>& saved,
                                                   SupportPlatform platform = currentPlatform());
// The offered cards not shown, in catalogue order.
std::vector<DashboardWidget> addableDashboardWidgets(const std::vector<DashboardWidget>& shown,
                                                     SupportPlatform platform = currentPlatform());

// "HH:MM:SS" with at least two digits of hours, "00:00:00" for none,
// capped at "999:59:59".
QString runTimeText(std::optional<std::int64_t> milliseconds);

// A two-letter country code as its pair of regional indicator symbols (a
// flag); any other code as it came.
QString countryCodeToEmoji(const QString& code);

// This process's resident set in bytes (/proc/self/statm), 0 when unreadable.
std::int64_t residentBytes();

}  // namespace brisel
