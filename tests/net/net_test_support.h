#pragma once

// Shared parts of the HTTP tests: the client's log lines, captured.

#include "app/common/common_print.h"
#include "tests/common/qt_print.h"
#include "tests/common/task_util.h"

#include <QStringList>

#include <gtest/gtest.h>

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

    int count(LogLevel level, const QString& prefix) const {
        int n = 0;
        for (const auto& [lineLevel, text] : lines) {
            n += lineLevel == level && text.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
    bool anyContains(const QString& part) const {
        for (const auto& line : lines) {
            if (line.second.contains(part)) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::pair<LogLevel, QString>> lines;
};

}  // namespace brisel::test
