/*
 * Settles what the account pages accept and show from plain values alone, keeping no state between
 * calls.
 */
#include "app/custom/pages/account_page_rules.h"

#include <QRegularExpression>

namespace brisel {

bool isValidEmail(const QString& address) {
    // The hyphen stands last in each class so it is a literal; \w stays
    // ASCII (no Unicode-properties option).
    static const QRegularExpression pattern(QStringLiteral(R"(^[\w.-]+@([\w-]+\.)+[\w-]{2,4}$)"));
    return pattern.match(address).hasMatch();
}

DelayLabel delayLabel(std::optional<std::int64_t> shown, bool testDone,
                      std::optional<std::int64_t> measured) {
    static const QColor teal(0xFF009688u);
    static const QColor failure(0xFFFF5722u);
    const DelayLabel timeout{QStringLiteral("超时"), failure};
    if (shown && *shown > 0) {
        return {QString::number(*shown) + QStringLiteral("ms"), teal};
    }
    // -1 is a timeout even before a test is done; a missing delay or 0 goes on to the test result.
    if (shown && *shown == -1) {
        return timeout;
    }
    if (!testDone) {
        return {};
    }
    // With no shown delay and the test done, a measured 120 leaves the label empty, while 0, 32767
    // or no measurement gives the timeout.
    if (measured && *measured > 0 && *measured < kDelayFailure) {
        return {};
    }
    return timeout;
}

QString nodeLineText(const std::optional<QString>& name, bool autoSelect) {
    if (!name || name->isEmpty()) {
        return QStringLiteral("未选中节点");
    }
    return autoSelect ? QStringLiteral("自动选择：") + *name : *name;
}

}  // namespace brisel
