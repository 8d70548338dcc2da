/*
 * Turns the exception that ended a core read into one log line, and leaves the choice of level to
 * CoreRpcClient, which sorts failures by exception type.
 */
#include "app/core/core_read.h"

#include "app/common/common_print.h"
#include "app/common/service_slot.h"
#include "app/core/core_errors.h"
#include "app/core/core_rpc_client.h"

namespace brisel {

void logCoreReadFailure(const QString& what, const std::exception_ptr& error) {
    if (ServiceSlot<CommonPrint>::get() == nullptr) {
        return;  // nothing to log to in this process
    }
    commonPrint().log(what + QStringLiteral(" error: ") + errorText(error),
                      CoreRpcClient::coreFailureLogLevel(error));
}

}  // namespace brisel
