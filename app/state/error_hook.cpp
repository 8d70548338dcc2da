/*
 * Turns a caught failure into text and passes it to the installed hook, whose report calls its
 * handler; the log is the fallback both without a hook and without a handler.
 */
#include "app/state/error_hook.h"

#include "app/common/common_print.h"
#include "app/common/service_slot.h"

namespace brisel {

void ErrorHook::report(const QString& context, const QString& message) const {
    if (handler_) {
        handler_(context, message);
    } else if (ServiceSlot<CommonPrint>::get() != nullptr) {
        commonPrint().log(context + QStringLiteral(": ") + message, LogLevel::warning);
    }
}

QString failureText(const std::exception_ptr& error) {
    try {
        // Rethrowing a null pointer is undefined, so null skips to the fallback text, which a
        // thrown non-exception such as an int also gets.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void reportUnhandledError(const QString& context, const std::exception_ptr& error) {
    const QString message = failureText(error);
    if (ErrorHook* hook = ServiceSlot<ErrorHook>::get()) {
        hook->report(context, message);
    } else if (ServiceSlot<CommonPrint>::get() != nullptr) {
        commonPrint().log(context + QStringLiteral(": ") + message, LogLevel::warning);
    }
}

}  // namespace brisel
