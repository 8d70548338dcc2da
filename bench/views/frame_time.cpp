/*
 * Measures how a Qt Quick window draws, and puts the process on an X11 display first. A recorder
 * listens to the window's signals in two ways: one slot runs on the UI thread and gathers the gaps
 * between frames, the others run directly on the rendering thread and gather each frame's work
 * under a mutex. The report sorts copies of those lists, so it can be taken repeatedly. The
 * display step has to come before the QGuiApplication, which reads the platform choice when
 * constructed.
 */
#include "bench/views/frame_time.h"

#include "app/theme/view_setup.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QThread>

#include <sys/resource.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace brisel::bench {

namespace {

// The processor time a thread of this process has used, in ms (-1 when the
// clock cannot be read).
double threadCpuMs(pthread_t thread) {
    // A per-thread clock can be read from another thread, which lets the render thread sample the
    // UI thread's time.
    clockid_t clock{};
    timespec now{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0) return -1;
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The value at rank `p` (0..1] of sorted values (0 when there are none).
double rankOf(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    // Nearest rank, with no interpolation: for 50 values p = 0.95 gives ceil(47.5) - 1 = index 47,
    // and p = 0.99 gives index 49, the largest.
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(std::ceil(p * sorted.size())) - 1)];
}

template <class T>
T spreadOf(std::vector<double> values) {
    T s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.p50 = rankOf(values, 0.50);
    s.p99 = rankOf(values, 0.99);
    s.max = values.back();
    return s;
}

}  // namespace

bool runOnADisplay(int argc, char** argv) {
    // The marker variable survives the exec, so a second run that still finds no DISPLAY goes on
    // instead of starting itself again.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("BRISEL_FRAMES_UNDER_XVFB")) {
        setenv("BRISEL_FRAMES_UNDER_XVFB", "1", 1);
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"), const_cast<char*>("-screen 0 1600x1000x24")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        // On success this never returns, as the process image is replaced; the lines below run
        // only on failure.
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Frames follow changes as in the client.
    brisel::prepareViewProcess();
    return true;
}

QString FrameReport::text() const {
    // Each arg() fills the lowest marker left, so the calls must keep this order.
    return QStringLiteral(
               "first frame %1 ms; frames %2; p50 %3 ms, p95 %4 ms, p99 %5 ms, max %6 ms; over 16.7 ms: %7; "
               "peak RSS %8 MiB; renderer: %9")
        .arg(firstFrameMs, 0, 'f', 1)
        .arg(frames)
        .arg(p50, 0, 'f', 2)
        .arg(p95, 0, 'f', 2)
        .arg(p99, 0, 'f', 2)
        .arg(max, 0, 'f', 2)
        .arg(slowFrames)
        .arg(peakRssKb / 1024.0, 0, 'f', 1)
        .arg(renderer.isEmpty() ? QStringLiteral("unknown") : renderer);
}

QString FrameReport::workText() const {
    auto spread = [](const Spread& s) {
        return QStringLiteral("p50 %1, p99 %2, max %3 ms")
            .arg(s.p50, 0, 'f', 2)
            .arg(s.p99, 0, 'f', 2)
            .arg(s.max, 0, 'f', 2);
    };
    return QStringLiteral(
               "frame work (%1 loop): UI thread's processor time %2; sync to swap %3; the larger %4")
        .arg(renderLoop.isEmpty() ? QStringLiteral("unknown") : renderLoop, spread(uiCpu), spread(render),
             spread(work));
}

FrameRecorder::FrameRecorder(QQuickWindow* window) : window_(window) {
    clock_.start();
    // With no connection type given, a swap signalled on a render thread is queued to the UI
    // thread, so these fields need no lock.
    connect(window_, &QQuickWindow::frameSwapped, this, [this] {
        const double now = clock_.nsecsElapsed() / 1e6;
        if (firstFrame_ < 0) firstFrame_ = now;
        if (last_ >= 0) intervals_.push_back(now - last_);
        last_ = now;
    });
    // The constructor must run on the UI thread, since its caller is taken to be that thread.
    uiThread_ = pthread_self();
    // Each frame's own work, taken on the thread that syncs and renders.
    connect(
        window_, &QQuickWindow::beforeSynchronizing, this,
        [this] {
            const std::lock_guard lock(mutex_);
            syncStart_ = clock_.nsecsElapsed() / 1e6;
        },
        Qt::DirectConnection);
    connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            const double cpu = threadCpuMs(uiThread_);
            const std::lock_guard lock(mutex_);
            renderThreaded_ = !pthread_equal(pthread_self(), uiThread_);
            // The first swap only sets the processor time baseline. After that, sync at 20 ms,
            // swap at 29 ms and a UI time going from 100 to 104 ms record render 9, UI 4 and work
            // 9.
            if (syncStart_ >= 0 && uiCpuAtSwap_ >= 0 && cpu >= 0) {
                const double render = now - syncStart_;
                const double ui = cpu - uiCpuAtSwap_;
                render_.push_back(render);
                uiCpu_.push_back(ui);
                work_.push_back(std::max(render, ui));
            }
            syncStart_ = -1;
            uiCpuAtSwap_ = cpu;
        },
        Qt::DirectConnection);
    // The renderer's name, read on the render thread once a context exists.
    connect(
        window_, &QQuickWindow::afterRendering, this,
        [this] {
            if (!renderer_.isEmpty()) return;
            if (QOpenGLContext* gl = QOpenGLContext::currentContext()) {
                renderer_ = QString::fromLatin1(
                    reinterpret_cast<const char*>(gl->functions()->glGetString(GL_RENDERER)));
            } else {
                renderer_ = QStringLiteral("no OpenGL context (software)");
            }
        },
        Qt::DirectConnection);
}

// The first frame's time stays. Clearing both baselines keeps the gap across the restart out of
// the figures.
void FrameRecorder::restart() {
    intervals_.clear();
    last_ = -1;
    const std::lock_guard lock(mutex_);
    uiCpu_.clear();
    render_.clear();
    work_.clear();
    uiCpuAtSwap_ = -1;
}

FrameReport FrameRecorder::report() const {
    FrameReport r;
    r.firstFrameMs = firstFrame_;
    r.renderer = renderer_;
    std::vector<double> sorted = intervals_;
    std::sort(sorted.begin(), sorted.end());
    // Counts intervals, one fewer than the swaps seen.
    r.frames = static_cast<int>(sorted.size());
    r.p50 = rankOf(sorted, 0.50);
    r.p95 = rankOf(sorted, 0.95);
    r.p99 = rankOf(sorted, 0.99);
    r.max = sorted.empty() ? 0 : sorted.back();
    r.slowFrames =
        static_cast<int>(std::count_if(sorted.begin(), sorted.end(), [](double d) { return d > 16.7; }));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in KiB, as the whole process's peak, which a restart does not lower.
    r.peakRssKb = usage.ru_maxrss;
    const std::lock_guard lock(mutex_);
    r.renderLoop = render_.empty()   ? QString()
                   : renderThreaded_ ? QStringLiteral("threaded")
                                     : QStringLiteral("basic");
    r.uiCpu = spreadOf<FrameReport::Spread>(uiCpu_);
    r.render = spreadOf<FrameReport::Spread>(render_);
    // Taken over per-frame maxima, so its p50 can exceed both others: UI 2 and 8 with render 9 and
    // 3 give work 9 and 8, p50 8 against 2 and 3.
    r.work = spreadOf<FrameReport::Spread>(work_);
    return r;
}

}  // namespace brisel::bench
