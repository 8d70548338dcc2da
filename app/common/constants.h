#pragma once

// Constants of the shared utilities: the core pipe name, text-scale defaults,
// paddings and heights of the view components, the client's user agent.

#include <QString>

#include <mutex>

namespace brisel {

// "\\.\pipe\BriselCore_" followed by 32 lower-case hex digits from a secure
// random source: the installed RunConstants' name.
QString corePipeName();

// The platform's text scale factor when first asked. Linux desktops offer no
// such setting to Qt programs, so it is 1 there.
double defaultTextScaleFactor();

// The blurred backdrop of dialogs and side sheets.
struct BlurFilter {
    double sigmaX;
    double sigmaY;
    bool clampEdges;
};
inline constexpr BlurFilter commonFilter{5, 5, true};

struct EdgeInsets {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// Inner padding of cards and card headers: 16.mAp on all sides.
EdgeInsets makeBaseInfoEdgeInsets(double textScale);
// Padding of list section headers: left 16.mAp, top 24.mAp, right and bottom 8.mAp.
EdgeInsets makeListHeaderPadding(double textScale);
// The two above at the text scale of their first use, then kept (by the
// installed RunConstants).
const EdgeInsets& baseInfoEdgeInsets();
const EdgeInsets& listHeaderPadding();

// What stays fixed for one run: the core's pipe name, made with the object,
// and the two paddings, taken at their first use. One per run, installed by
// CommonServices (see app/common/service_slot.h).
class RunConstants {
  public:
    RunConstants();

    RunConstants(const RunConstants&) = delete;
    RunConstants& operator=(const RunConstants&) = delete;

    const QString& corePipeName() const { return corePipeName_; }
    const EdgeInsets& baseInfoEdgeInsets();
    const EdgeInsets& listHeaderPadding();

  private:
    QString corePipeName_;
    std::once_flag baseInfoOnce_;
    std::once_flag listHeaderOnce_;
    EdgeInsets baseInfo_;
    EdgeInsets listHeader_;
};

// Height of the window's own title bar, in logical pixels.
inline constexpr double kHeaderHeight = 40;

// Height of `n` rows of the dashboard grid: n x (80.ap + 14.mAp) - 14.mAp,
// never below 0.
double getWidgetHeight(double n, double textScale);
double getWidgetHeight(double n);

struct PackageInfoExtension {
    // "BriselVPN/v<version> tandrel-verge Platform/windows".
    static QString ua(const QString& version);
};

}  // namespace brisel
