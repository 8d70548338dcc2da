#pragma once

// Frame times of a Qt Quick window: records the intervals between
// frameSwapped signals while the caller drives the view, and reports the
// time to the first frame, p50/p95/p99/max frame time, frames over 16.7 ms,
// the peak resident memory and the OpenGL renderer (Mesa's software
// rasteriser under Xvfb).
//
// The intervals are what the display shows, its pacing included: without
// vsync (Xvfb) Qt paces frames by a timer, and a view that costs nothing
// still shows intervals over 16.7 ms. Each frame's own work is reported
// apart, for the render loop in use:
//   - the UI thread's processor time since the previous frame was swapped
//     (animation ticks, the lists' layout and new rows, polish, the wait
//     for sync aside, and whatever else the view did on that thread);
//   - the frame's sync, render and swap, from beforeSynchronizing to
//     frameSwapped, on the thread that renders (the render thread with the
//     threaded loop, the UI thread with the basic one), as the clock runs;
//   - the larger of the two: with the threaded loop the threads work side
//     by side, and a frame is late when either is over its budget.
// Processor time does not count waiting for a processor, so the first
// figure holds up on a loaded machine; the second one does not.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <pthread.h>

#include <mutex>
#include <vector>

class QQuickWindow;

namespace brisel::bench {

// Frames are measured on X11: without a display the program starts itself
// again under xvfb-run (once) and this returns only when that fails (false);
// with one it selects the xcb platform and returns true.
bool runOnADisplay(int argc, char** argv);

struct FrameReport {
    double firstFrameMs = 0;
    double p50 = 0, p95 = 0, p99 = 0, max = 0;
    int frames = 0;
    int slowFrames = 0;  // over 16.7 ms
    long peakRssKb = 0;
    QString renderer;
    // Each frame's own work (see above), p50/p99/max in ms.
    struct Spread {
        double p50 = 0, p99 = 0, max = 0;
    };
    QString renderLoop;  // "threaded" or "basic"
    Spread uiCpu, render, work;
    QString text() const;
    // The frame's own work as one line (without a trailing newline).
    QString workText() const;
};

class FrameRecorder : public QObject {
  public:
    // Starts the clock now (call before the window is shown).
    explicit FrameRecorder(QQuickWindow* window);
    // Forgets the frames so far (after loading, before driving the view).
    void restart();
    FrameReport report() const;

  private:
    QQuickWindow* window_;
    QElapsedTimer clock_;
    double firstFrame_ = -1;
    double last_ = -1;
    std::vector<double> intervals_;
    QString renderer_;

    // Written on the thread that renders, read on the UI thread.
    mutable std::mutex mutex_;
    pthread_t uiThread_;
    bool renderThreaded_ = false;
    double syncStart_ = -1;
    double uiCpuAtSwap_ = -1;
    std::vector<double> uiCpu_, render_, work_;
};

}  // namespace brisel::bench
