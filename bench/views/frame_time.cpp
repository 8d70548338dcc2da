#include "bench/views/frame_time.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace brisel::bench {

bool runOnADisplay(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("BRISEL_FRAMES_UNDER_XVFB")) {
        setenv("BRISEL_FRAMES_UNDER_XVFB", "1", 1);
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"), const_cast<char*>("-screen 0 1600x1000x24")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

QString FrameReport::text() const {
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

FrameRecorder::FrameRecorder(QQuickWindow* window) : window_(window) {
    clock_.start();
    connect(window_, &QQuickWindow::frameSwapped, this, [this] {
        const double now = clock_.nsecsElapsed() / 1e6;
        if (firstFrame_ < 0) firstFrame_ = now;
        if (last_ >= 0) intervals_.push_back(now - last_);
        last_ = now;
    });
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

void FrameRecorder::restart() {
    intervals_.clear();
    last_ = -1;
}

FrameReport FrameRecorder::report() const {
    FrameReport r;
    r.firstFrameMs = firstFrame_;
    r.renderer = renderer_;
    std::vector<double> sorted = intervals_;
    std::sort(sorted.begin(), sorted.end());
    r.frames = static_cast<int>(sorted.size());
    auto pct = [&](double p) {
        if (sorted.empty()) return 0.0;
        const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(std::ceil(p * sorted.size())) - 1);
        return sorted[i];
    };
    r.p50 = pct(0.50);
    r.p95 = pct(0.95);
    r.p99 = pct(0.99);
    r.max = sorted.empty() ? 0 : sorted.back();
    r.slowFrames =
        static_cast<int>(std::count_if(sorted.begin(), sorted.end(), [](double d) { return d > 16.7; }));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    r.peakRssKb = usage.ru_maxrss;
    return r;
}

}  // namespace brisel::bench
