/*
 * Computes the dashboard's layout figures and small texts from plain arguments. Saved cards are
 * filtered into the shown list, and the shown list in turn decides which cards can still be added.
 * No state is kept between calls; residentBytes() alone reads from the system itself.
 */
#include "app/views/dashboard/dashboard_layout.h"

#include "app/common/utils.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace brisel {

// A card type not named here takes one row.
int dashboardWidgetRows(DashboardWidget widget) {
    switch (widget) {
        case DashboardWidget::networkSpeed:
        case DashboardWidget::outboundMode:
        case DashboardWidget::trafficUsage:
            return 2;
        default:
            return 1;
    }
}

int dashboardColumns(double width) {
    // Written as a negation so that NaN takes this path too, along with zero and negative widths.
    if (!(width > 0)) return 8;
    // A width of 600 is 2.14 steps, rounded up to 3, so 12 columns. Widths up to 560 stay at 8 and
    // those above 840 get 16.
    return std::clamp(4 * static_cast<int>(std::ceil(width / 280.0)), 8, 16);
}

double dashboardWidgetHeight(int rows, double unit, double spacing) {
    // Spacing lies only between rows, so one is taken off: 2 rows of 80 with spacing 16 make 176.
    return rows * (unit + spacing) - spacing;
}

std::vector<DashboardWidget> shownDashboardWidgets(const std::vector<DashboardWidget>& saved,
                                                   SupportPlatform platform) {
    std::vector<DashboardWidget> out;
    for (DashboardWidget widget : saved) {
        if (isDashboardWidgetOffered(widget, platform) &&
            std::find(out.begin(), out.end(), widget) == out.end()) {
            out.push_back(widget);
        }
    }
    return out;
}

std::vector<DashboardWidget> addableDashboardWidgets(const std::vector<DashboardWidget>& shown,
                                                     SupportPlatform platform) {
    std::vector<DashboardWidget> out;
    // Casting the index relies on the enumerators running from 0 without gaps, in the order of the
    // names table.
    for (std::size_t i = 0; i < EnumTraits<DashboardWidget>::names.size(); ++i) {
        const auto widget = static_cast<DashboardWidget>(i);
        if (isDashboardWidgetOffered(widget, platform) &&
            std::find(shown.begin(), shown.end(), widget) == shown.end()) {
            out.push_back(widget);
        }
    }
    return out;
}

QString runTimeText(std::optional<std::int64_t> milliseconds) { return utils().getTimeText(milliseconds); }

QString countryCodeToEmoji(const QString& code) {
    const QString upper = code.toUpper();
    if (upper.size() != 2) return code;
    QString out;
    for (QChar c : upper) {
        // 'A' maps to U+1F1E6 and later letters follow in order, so "de" becomes U+1F1E9 U+1F1EA.
        // These lie beyond 16 bits, hence the UCS-4 conversion.
        const char32_t point = 0x1F1E6 + static_cast<char32_t>(c.unicode() - u'A');
        out += QString::fromUcs4(&point, 1);
    }
    return out;
}

std::int64_t residentBytes() {
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    if (fields.size() < 2) return 0;
    bool ok = false;
    // The second field of statm is the resident size in pages: 1000 pages of 4096 bytes give
    // 4,096,000.
    const std::int64_t pages = fields[1].trimmed().toLongLong(&ok);
    return ok ? pages * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace brisel
