#pragma once

// Applying a stored profile to the core, the road the setup takes: the core
// reads the profile's file (`getConfig`), the generation merges the overwrite
// and the user's core options into it on a worker, the YAML text is written
// to config.yaml in the home folder, and `setupConfig` tells the core to load
// it.

#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/models/core_messages.h"
#include "app/models/core_options.h"
#include "app/models/profile_config.h"
#include "app/models/rule.h"
#include "app/tasks/real_profile.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel {

// What one profile setup needs besides the profile's file.
struct ProfileSetupInput {
    std::int64_t profileId = 0;
    // The user's core options, with the TUN switch as it may apply; the TUN
    // block goes to the core in its effective form (Tun::getRealTun).
    PatchTandrelConfig options;
    RouteMode routeMode = RouteMode::config;
    bool overrideDns = false;
    bool appendSystemDns = false;
    std::vector<ProxyGroup> proxyGroups;  // custom overwrite
    std::vector<Rule> rules;              // custom overwrite
    std::vector<Rule> addedRules;         // standard overwrite
    std::string defaultUA;
    // The selections per group and the test URL sent with setupConfig.
    SetupParams params;
};

// The core refused the configuration; what() is its reply.
class ProfileSetupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Replaces config.yaml (or any file the core reads) atomically with a file
// only this user may read, since it holds the nodes' credentials; makes the
// folder when missing. Answers the reason of a failure, else "".
QString writeConfigFile(const QString& path, const std::string& text);

// The core's reply to setupConfig passes when it is empty or ends in
// "is empty".
bool configReplyAccepted(const std::string& reply);

// The generation input: the core's reading of the profile's file with the
// input's overwrite and options.
QCoro::Task<MakeRealProfileState> makeRealProfileState(CoreController& controller, const AppPath& paths,
                                                       ProfileSetupInput input);

}  // namespace brisel
