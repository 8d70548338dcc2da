#pragma once

// Shared parts of the action tests: running coroutines, the client's log
// lines, a settings document held in the test.

#include "app/common/async/future.h"
#include "app/common/common_print.h"
#include "app/providers/actions/settings_port.h"
#include "tests/support/task_await.h"
#include "tests/support/test_util.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace brisel::test {

// Collects the client's log lines ("[APP] " removed) while it lives.
class LogCapture {
  public:
    LogCapture() {
        commonPrint().attach([this](LogLevel level, const QString& line) {
            lines.push_back({level, line.mid(6)});
        });
    }
    ~LogCapture() { commonPrint().attach({}); }

    int count(LogLevel level, const QString& part) const {
        int n = 0;
        for (const auto& [lineLevel, text] : lines) {
            n += lineLevel == level && text.contains(part) ? 1 : 0;
        }
        return n;
    }
    int count(const QString& part) const {
        int n = 0;
        for (const auto& line : lines) {
            n += line.second.contains(part) ? 1 : 0;
        }
        return n;
    }

    std::vector<std::pair<LogLevel, QString>> lines;
};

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
