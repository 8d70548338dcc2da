#pragma once

// Number helpers: sizes that follow the text scale, short decimal texts.

#include "app/enum/enum.h"

#include <QString>

#include <atomic>

namespace brisel {

// The text scale of the current theme: 1 until the theme manager sets it.
// One per run, installed by CommonServices.
class CurrentTextScale {
  public:
    double value() const { return value_.load(); }
    void set(double scale) { value_.store(scale); }

  private:
    std::atomic<double> value_{1.0};
};

// The installed CurrentTextScale's value (see app/common/service_slot.h).
double currentTextScale();
void setCurrentTextScale(double scale);

// A byte count ready for display (the parts of a TrafficShow record).
struct TrafficShowParts {
    QString value;
    TrafficUnit unit = TrafficUnit::B;
    bool operator==(const TrafficShowParts&) const = default;
};

struct NumExt {
    // n x (1 + (s - 1) / 2): sizes grow with half the text scaling.
    static double ap(double n, double scale = currentTextScale());
    // n x min(1, 1 + (s - 1) / 2): sizes shrink with a small scale, never grow.
    static double mAp(double n, double scale = currentTextScale());
    // One decimal, then trailing zeros and a trailing point removed.
    static QString fixed(double n);
    // A byte count as a value text and its unit: divided by 1024 while at
    // least 1024, at most four times.
    static TrafficShowParts traffic(double bytes);
    // A byte count as one text, the value followed directly by its unit
    // ("0B", "1.5KB", "235.8MB"): the one written form of sizes and traffic
    // amounts (a speed adds "/s").
    static QString trafficText(double bytes);
};

}  // namespace brisel
