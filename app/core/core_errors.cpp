/*
 * Gets the text by rethrowing the stored exception and catching it again; a null pointer returns
 * early, since it cannot be rethrown.
 */
#include "app/core/core_errors.h"

namespace brisel {

QString errorText(const std::exception_ptr& error) {
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace brisel
