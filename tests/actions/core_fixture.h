#pragma once

// The program's own services over a fresh home with the stand-in core
// started and initialised, and a core controller that records the methods
// it sends, for the actions that talk to the core.

#include "app/common/debounce.h"
#include "app/core/core_controller.h"
#include "app/core/profile_setup.h"
#include "app/services/app_services.h"
#include "tests/actions/actions_test_support.h"
#include "tests/core_standin/loopback_servers.h"
#include "tests/support/core_services.h"
#include "tests/support/profile_setup_road.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace brisel::test {

// Hands every call to the core service and notes the method's name.
class RecordingHandler final : public CoreHandlerInterface {
  public:
    explicit RecordingHandler(CoreService& service) : service_(service) {}
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultKind expect) override {
        methods.push_back(method);
        arguments_.push_back(arguments);
        if (answerInstead) {
            if (auto answer = answerInstead(method, count(method))) {
                return
                    [](std::optional<Json> a) -> QCoro::Task<std::optional<Json>> { co_return a; }(*answer);
            }
        }
        if (observeAnswer)
            return observed(method, service_.invokeMethod(method, std::move(arguments), timeout, expect));
        return service_.invokeMethod(method, std::move(arguments), timeout, expect);
    }
    int count(CoreMethod method) const {
        return static_cast<int>(std::count(methods.begin(), methods.end(), method));
    }

    std::vector<CoreMethod> methods;
    std::vector<std::optional<Json>> arguments_;
    // The arguments of the last call of `method`.
    std::optional<Json> lastArguments(CoreMethod method) const {
        for (std::size_t i = methods.size(); i-- > 0;) {
            if (methods[i] == method) {
                return arguments_[i];
            }
        }
        return std::nullopt;
    }
    // Given the method and how often it has been called (this call
    // included): an answer that replaces the core's (none: ask the core).
    // It may throw, as a failed call does.
    std::function<std::optional<std::optional<Json>>(CoreMethod, int)> answerInstead;
    // Set: every call the core answers is also handed here, and the calls
    // still waiting for an answer are counted per method.
    std::function<void(CoreMethod, const std::optional<Json>&)> observeAnswer;
    std::map<CoreMethod, int> outstanding;
    std::map<CoreMethod, int> mostOutstanding;

  private:
    QCoro::Task<std::optional<Json>> observed(CoreMethod method, QCoro::Task<std::optional<Json>> asking) {
        const int now = ++outstanding[method];
        mostOutstanding[method] = std::max(mostOutstanding[method], now);
        std::optional<Json> answer;
        try {
            answer = co_await asking;
        } catch (...) {
            --outstanding[method];
            throw;
        }
        --outstanding[method];
        if (observeAnswer) observeAnswer(method, answer);
        co_return answer;
    }

    CoreService& service_;
};

class CoreFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startCoreServices(services, coreServicesSetup(dir)));
        handler = std::make_unique<RecordingHandler>(services->coreService());
        core = std::make_unique<CoreController>(*handler, appPath());
    }

    void TearDown() override {
        // A test may hand `core` to the state's actions: a debounced proxies
        // action still due would call it after it is gone.
        debouncer().cancel(FunctionTag::updateGroups);
        debouncer().cancel(FunctionTag::changeProxy);
        core.reset();
        handler.reset();
        await(coreController().close());
        services.reset();
    }

    // Writes the profile's file and has the core load it.
    void load(std::int64_t profileId, const QByteArray& yaml) {
        QFile file(appPath().getProfilePath(profileId));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(yaml);
        file.close();
        ProfileSetupInput input;
        input.profileId = profileId;
        input.options.mixedPort = unusedPort();
        await(setupProfile(coreController(), appPath(), std::move(input)));
    }

    QTemporaryDir dir;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<RecordingHandler> handler;
    std::unique_ptr<CoreController> core;
};

// Two proxies and two selectable groups.
inline const char* const kSmallProfile = R"(proxies:
  - {name: "a", type: socks5, server: 127.0.0.1, port: 1}
  - {name: "b", type: http, server: 127.0.0.1, port: 2}
proxy-groups:
  - {name: "Proxy", type: select, proxies: ["a", "b", DIRECT]}
  - {name: "Other", type: select, proxies: ["b", "a"]}
rules:
  - MATCH,Proxy
)";

}  // namespace brisel::test
