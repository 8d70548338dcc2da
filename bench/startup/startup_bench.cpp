// Cold start of the whole client: each iteration starts BriselNetStandin and
// the program with a fresh home and XDG folders, times the launch until the
// client logs its first frame, reads its resident memory once it logs the
// end of start-up, and ends it. The offscreen platform stands in for a
// display; no web view is made.

#include "bench/bench_support.h"
#include "tests/support/build_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <stdexcept>

namespace {

// Picks the number out of the VmRSS line, which the kernel gives in kB: "VmRSS:  204800 kB" loses
// its six-character label, leaves "204800" as the first word and returns 200.0. A process that has
// already gone has no status file and yields 0, so call this while it still runs.
double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Waits until `process` has printed `marker` (stdout and stderr merged).
bool waitForLine(QProcess& process, QByteArray& seen, const QByteArray& marker, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // `seen` keeps everything read so far, so a marker split over two reads is still found, and
    // one that came with earlier output is found without waiting. Output read just as the process
    // exits is searched before the state check below gives up.
    while (!seen.contains(marker)) {
        if (timer.elapsed() > timeoutMs || process.state() != QProcess::Running) return false;
        // Returns as soon as output arrives; the 20 ms only bound how late the timeout or an exit
        // is noticed.
        process.waitForReadyRead(20);
        seen += process.readAll();
    }
    return true;
}

// Both times count from the same launch, so startupMs includes firstFrameMs.
struct Figures {
    double firstFrameMs = 0;
    double startupMs = 0;
    double residentMiB = 0;
};

Figures startOnce() {
    // Declared before both processes so that it is destroyed after them, and the folders outlive
    // their users.
    QTemporaryDir home;
    const QString state = home.path();
    for (const char* sub : {"home", "config", "data", "cache", "runtime", "webdav"}) {
        QDir().mkpath(state + u'/' + QLatin1String(sub));
    }
    QFile::setPermissions(state + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess standin;
    standin.start(QString::fromUtf8(brisel::test::netStandinProgram()),
                  {QStringLiteral("--endpoints-file"), state + QStringLiteral("/endpoints.json"),
                   QStringLiteral("--webdav-root"), state + QStringLiteral("/webdav")});
    if (!standin.waitForReadyRead(20000)) throw std::runtime_error("BriselNetStandin did not start");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), state + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), state + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), state + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), state + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), state + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("BRISEL_ENDPOINTS"), state + QStringLiteral("/endpoints.json"));
    // The rest of the environment is inherited, so the desktop session's bus address has to be
    // taken out by name.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    client.start(brisel::test::programPath("/Brisel"), {});
    if (!client.waitForStarted(20000)) throw std::runtime_error("the client did not start");
    QByteArray seen;
    Figures figures;
    if (!waitForLine(client, seen, "first frame", 60000)) {
        std::fprintf(stderr, "%s\n", seen.constData());
        throw std::runtime_error("the client showed no first frame");
    }
    figures.firstFrameMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Passes the same `seen` on: if both markers came in one read, this returns at once and the
    // two times are nearly equal.
    if (!waitForLine(client, seen, "start-up finished", 60000)) {
        std::fprintf(stderr, "%s\n", seen.constData());
        throw std::runtime_error("the client's start-up did not finish");
    }
    figures.startupMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Must come before terminate(), while the process still has its /proc entry.
    figures.residentMiB = residentMiB(client.processId());
    client.terminate();
    if (!client.waitForFinished(10000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    standin.terminate();
    if (!standin.waitForFinished(5000)) {
        standin.kill();
        standin.waitForFinished(5000);
    }
    return figures;
}

void BM_ColdStart(benchmark::State& state) {
    double resident = 0;
    double startup = 0;
    for (auto _ : state) {
        const Figures figures = startOnce();
        // The library wants seconds: a first frame after 850 ms is reported as 0.85.
        state.SetIterationTime(figures.firstFrameMs / 1000.0);
        // The counters keep the worst run, unlike the iteration time, which is averaged.
        resident = std::max(resident, figures.residentMiB);
        startup = std::max(startup, figures.startupMs);
    }
    state.counters["resident_after_attach_MiB"] = resident;
    state.counters["startup_finished_ms"] = startup;
}
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    brisel::bench::reportMachineLoad();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
