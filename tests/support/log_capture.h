#pragma once

// Collects log lines while it lives, for tests that check what was logged
// (or that something never was).
//
// From `client`, the client's own log (`commonPrint()`'s in-app list): each
// line with its level, "[APP] " removed; the list is detached again at the
// end. From `process`, every message of the process through Qt's message
// handler, as written, its type as a level (critical and fatal as error);
// each is also passed on to the handler installed before, which is back at
// the end. Lines may come from any thread.

#include "app/common/common_print.h"
#include "app/enum/enum.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <utility>
#include <vector>

namespace brisel::test {

class LogCapture {
  public:
    enum class Source { client, process };
    using Line = std::pair<LogLevel, QString>;

    explicit LogCapture(Source source = Source::client) : source_(source) {
        if (source_ == Source::client) {
            commonPrint().attach([this](LogLevel level, const QString& line) { add(level, line.mid(6)); });
            return;
        }
        outer_ = innermost().load();
        innermost().store(this);
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        if (source_ == Source::client) {
            commonPrint().attach({});
            return;
        }
        qInstallMessageHandler(previous_);
        innermost().store(outer_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines so far, oldest first.
    std::vector<Line> lines() const {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    void clear() {
        QMutexLocker lock(&mutex_);
        lines_.clear();
    }
    // Lines that contain `part` (of `level`).
    int count(const QString& part) const {
        return countIf([&](const Line& line) { return line.second.contains(part); });
    }
    int count(LogLevel level, const QString& part) const {
        return countIf([&](const Line& line) { return line.first == level && line.second.contains(part); });
    }
    // Lines of `level` that start with `prefix`.
    int countStarting(LogLevel level, const QString& prefix) const {
        return countIf(
            [&](const Line& line) { return line.first == level && line.second.startsWith(prefix); });
    }
    bool anyContains(const QString& part) const { return count(part) > 0; }

  private:
    static std::atomic<LogCapture*>& innermost() {
        static std::atomic<LogCapture*> capture{nullptr};
        return capture;
    }
    static LogLevel levelOf(QtMsgType type) {
        switch (type) {
            case QtDebugMsg:
                return LogLevel::debug;
            case QtInfoMsg:
                return LogLevel::info;
            case QtWarningMsg:
                return LogLevel::warning;
            case QtCriticalMsg:
            case QtFatalMsg:
                break;
        }
        return LogLevel::error;
    }
    // Every process capture alive takes the message; the handler from
    // before the outermost one passes it on.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        LogCapture* capture = innermost().load();
        QtMessageHandler passOn = nullptr;
        for (; capture != nullptr; capture = capture->outer_) {
            capture->add(levelOf(type), text);
            passOn = capture->previous_;
        }
        if (passOn != nullptr) {
            passOn(type, context, text);
        }
    }

    void add(LogLevel level, const QString& text) {
        QMutexLocker lock(&mutex_);
        lines_.emplace_back(level, text);
    }
    template <class Test>
    int countIf(const Test& test) const {
        QMutexLocker lock(&mutex_);
        int n = 0;
        for (const Line& line : lines_) {
            n += test(line) ? 1 : 0;
        }
        return n;
    }

    const Source source_;
    LogCapture* outer_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace brisel::test
