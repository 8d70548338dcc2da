#pragma once

// A core handler that hands every call to an RPC client unchanged: a
// controller over a client the test (or bench) connected itself, without the
// core service's lifecycle.

#include "app/core/core_handler.h"
#include "app/core/core_rpc_client.h"

#include <chrono>
#include <optional>
#include <utility>

namespace brisel::test {

class CoreRpcHandler final : public CoreHandlerInterface {
  public:
    explicit CoreRpcHandler(CoreRpcClient& client) : client_(client) {}
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultKind expect) override {
        return client_.invoke(method, std::move(arguments), timeout, expect);
    }

  private:
    CoreRpcClient& client_;
};

}  // namespace brisel::test
