/*
 * Scales sizes by the shared text scale and turns numbers into short texts; trafficText joins the
 * two parts that traffic computes.
 */
#include "app/common/num_ext.h"

#include "app/common/service_slot.h"

#include <algorithm>

namespace brisel {

double currentTextScale() { return ServiceSlot<CurrentTextScale>::require("currentTextScale()").value(); }
void setCurrentTextScale(double scale) {
    ServiceSlot<CurrentTextScale>::require("setCurrentTextScale()").set(scale);
}

double NumExt::ap(double n, double scale) { return n * ((scale - 1) * 0.5 + 1); }

// For n = 10, a scale of 0.8 gives 9, while 1.2 gives 10, where ap gives 11.
double NumExt::mAp(double n, double scale) { return n * std::min(1.0, (scale - 1) * 0.5 + 1); }

QString NumExt::fixed(double n) {
    QString text = QString::number(n, 'f', 1);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) {
            text.chop(1);
        }
        if (text.endsWith(u'.')) {
            text.chop(1);
        }
    }
    // A small negative number such as -0.04 is rounded to "-0.0" and trimmed to "-0".
    if (text == QLatin1String("-0")) {
        text = QStringLiteral("0");
    }
    return text;
}

}  // namespace brisel

namespace brisel {

TrafficShowParts NumExt::traffic(double bytes) {
    int divisions = 0;
    // 1536 becomes 1.5 after one division. The count doubles as the TrafficUnit value, so the
    // enumerators must stay in ascending order of size.
    while (bytes >= 1024 && divisions < 4) {
        bytes /= 1024;
        ++divisions;
    }
    return {fixed(bytes), static_cast<TrafficUnit>(divisions)};
}

QString NumExt::trafficText(double bytes) {
    const TrafficShowParts parts = traffic(bytes);
    const std::string_view unit = EnumTraits<TrafficUnit>::names[static_cast<std::size_t>(parts.unit)];
    return parts.value + QLatin1String(unit.data(), static_cast<qsizetype>(unit.size()));
}

}  // namespace brisel
