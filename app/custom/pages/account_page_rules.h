#pragma once

// The account pages' small rules, kept apart from the pages so they can be
// checked as tables: the e-mail form check of the code buttons, the delay
// label of a node row and the node line of the home page.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace brisel {

// The whole address is word characters (ASCII letters, digits, underscore),
// hyphens and dots, an at sign, one or more labels each ending in a dot, and
// a last label of 2 to 4 word characters or hyphens. Case-sensitive.
bool isValidEmail(const QString& address);

struct DelayLabel {
    QString text;  // empty: nothing is shown
    QColor color;
};

inline constexpr std::int64_t kDelayFailure = 32767;

// The delay label of a node row: the shown delay (the notifier's display
// value) first, then, once a test has completed, the measured one.
DelayLabel delayLabel(std::optional<std::int64_t> shown, bool testDone, std::optional<std::int64_t> measured);

// The home page's node line: "未选中节点" without a name, "自动选择：" before
// it while automatic selection is on.
QString nodeLineText(const std::optional<QString>& name, bool autoSelect);

}  // namespace brisel
