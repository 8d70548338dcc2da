#pragma once

// Real outside parts for the setup road's tests: the helper program of the
// program folder run as a plain process on a free port, and an elevation
// command of the test's own that either declines, or "installs" the helper
// by starting it, or does nothing.

#include "app/common/common_print.h"
#include "tests/support/build_paths.h"
#include "tests/support/free_port.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <signal.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace brisel::test {

inline const QString kProgramDir = brisel::test::programPath("");

inline QString helperProgramPath() { return kProgramDir + QStringLiteral("/BriselHelperService"); }

// A secret file for this user, as the helper's install command writes it.
inline QString writeHelperSecret(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(
        QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0').repeated(4) +
        "\n");
    return path;
}

// The helper program as a plain process on the port, for the user whose
// secret file is given.
class HelperProcess {
  public:
    HelperProcess(quint16 port, const QString& secretFile) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRISEL_HELPER_PORT"), QString::number(port));
        env.insert(QStringLiteral("BRISEL_HELPER_SECRET_FILE"), secretFile);
        env.remove(QStringLiteral("NOTIFY_SOCKET"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(helperProgramPath(), {});
        EXPECT_TRUE(process.waitForStarted(10000));
    }
    ~HelperProcess() {
        process.terminate();
        if (!waitForExit(process, std::chrono::seconds(10))) {
            process.kill();
            waitForExit(process);
        }
    }
    QProcess process;
};

// The parent process of a process, 0 when it is gone.
inline pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 ? static_cast<pid_t>(fields[1].toLong()) : 0;
}

// The lines the client logs while it lives.
class CommonLog {
  public:
    CommonLog() {
        commonPrint().attach([this](LogLevel level, const QString& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, line.toStdString()});
        });
    }
    ~CommonLog() { commonPrint().attach({}); }

    // The lines without the "[APP] " prefix, at `level` when given.
    std::vector<std::string> lines(std::optional<LogLevel> level = std::nullopt) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [l, text] : lines_) {
            if (level && *level != l) continue;
            out.push_back(text.rfind("[APP] ", 0) == 0 ? text.substr(6) : text);
        }
        return out;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
};

// The elevation command of a test, with the helper it may start: its port,
// secret and what the script does when asked to run the helper's install.
class TestElevation {
  public:
    enum class Mode {
        decline,      // exits 126, as pkexec does when the prompt is dismissed
        startHelper,  // starts the helper program as a service on the port
        doNothing,    // exits 0 and starts nothing
    };

    explicit TestElevation(Mode mode) : port(freePort()) {
        // The helper the script starts outlives the script: as its new
        // parent, this process collects its end.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        secretFile = writeHelperSecret(dir.filePath(QStringLiteral("secret")));
        QString action;
        switch (mode) {
            case Mode::decline:
                action = QStringLiteral("exit 126\n");
                break;
            case Mode::startHelper:
                action =
                    QStringLiteral(
                        "env -u NOTIFY_SOCKET BRISEL_HELPER_PORT=%1 BRISEL_HELPER_SECRET_FILE='%2' \"$1\" "
                        "</dev/null >/dev/null 2>&1 &\n"
                        "echo $! > '%3'\n"
                        "exit 0\n")
                        .arg(port)
                        .arg(secretFile, pidFile());
                break;
            case Mode::doNothing:
                action = QStringLiteral("exit 0\n");
                break;
        }
        script = dir.filePath(QStringLiteral("elevate"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(callsFile()).toUtf8() +
                   action.toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    ~TestElevation() { stopHelper(); }

    // Each run of the command: its arguments joined by spaces.
    QStringList calls() const {
        QFile file(callsFile());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The helper process the command started, 0 when none.
    pid_t helperPid() const {
        QFile file(pidFile());
        if (!file.open(QIODevice::ReadOnly)) return 0;
        return static_cast<pid_t>(file.readAll().trimmed().toLong());
    }

    void stopHelper() {
        const pid_t pid = helperPid();
        if (pid <= 0 || stopped_) return;
        stopped_ = true;
        ::kill(pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper status " << status;
    }

    QString callsFile() const { return dir.filePath(QStringLiteral("calls")); }
    QString pidFile() const { return dir.filePath(QStringLiteral("helper.pid")); }

    QTemporaryDir dir;
    quint16 port;
    QString secretFile;
    QString script;

  private:
    bool stopped_ = false;
};

}  // namespace brisel::test
