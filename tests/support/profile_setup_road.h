#pragma once

// The setup road in one step, for tests and benches that need a running
// core with a stored profile loaded: the core reads the profile's file, the
// generation runs on a worker, the text is written to config.yaml and
// `setupConfig` tells the core to load it. (The client's own setup takes the
// same steps one by one, with the script overwrite and the digest check
// between them.)

#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/core/profile_setup.h"
#include "app/tasks/real_profile.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent>

#include <stdexcept>
#include <string>
#include <utility>

namespace brisel::test {

// Answers the generated text and its digest. The core's reply passes when
// it is empty or ends in "is empty"; any other reply fails as a
// ProfileSetupError, a failed write or call with its own error.
inline QCoro::Task<RealProfile> setupProfile(CoreController& controller, const AppPath& paths,
                                             ProfileSetupInput input) {
    SetupParams params = input.params;
    auto building = makeRealProfileState(controller, paths, std::move(input));
    MakeRealProfileState state = co_await building;
    auto generating = makeRealProfileTask(std::move(state));
    RealProfile generated = co_await generating;
    auto writing = QtConcurrent::run(writeConfigFile, paths.configFilePath(), generated.text);
    if (const QString failure = co_await writing; !failure.isEmpty()) {
        throw std::runtime_error(failure.toStdString());
    }
    auto pushing = controller.setupConfig(std::move(params));
    const std::string reply = co_await pushing;
    if (!configReplyAccepted(reply)) {
        throw ProfileSetupError(reply);
    }
    co_return generated;
}

}  // namespace brisel::test
