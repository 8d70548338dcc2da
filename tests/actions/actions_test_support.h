#pragma once

// Shared parts of the action tests: running coroutines, a settings document
// held in the test (and the log capture of tests/support).

#include "app/common/async/future.h"
#include "app/common/common_print.h"
#include "app/providers/actions/settings_port.h"
#include "tests/support/log_capture.h"
#include "tests/support/task_await.h"
#include "tests/support/test_util.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace brisel::test {

// A settings document held by the test, standing for the settings cells.
struct HeldSettings {
    Config config;
    int writes = 0;

    SettingsPort port() {
        return SettingsPort{[this] { return config; },
                            [this](const Config& next) {
                                config = next;
                                ++writes;
                            }};
    }
};

}  // namespace brisel::test
