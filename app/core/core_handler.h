#pragma once

// The one untyped core call behind every typed core operation, and the
// lifecycle operations the controller passes through.

#include "app/core/core_method.h"
#include "app/core/core_rpc_client.h"
#include "app/core/desktop/desktop_core_records.h"
#include "app/models/record_support.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace brisel {

class CoreHandlerInterface {
  public:
    virtual ~CoreHandlerInterface() = default;

    // One core call: the result, absent for a null reply or a time-out;
    // failures are CoreMethodException (see CoreRpcClient::invoke).
    virtual QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                          std::optional<std::chrono::milliseconds> timeout,
                                                          CoreResultKind expect) = 0;
};

// Starting, restarting and closing the core (the core service's lifecycle).
class CoreLifecycleControl {
  public:
    virtual ~CoreLifecycleControl() = default;
    virtual QCoro::Task<CoreLifecycleResult> start() = 0;
    virtual QCoro::Task<CoreLifecycleResult> restart() = 0;
    virtual QCoro::Task<CoreLifecycleResult> close() = 0;
};

}  // namespace brisel
