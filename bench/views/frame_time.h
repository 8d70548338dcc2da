#pragma once

// Frame times of a Qt Quick window: records the intervals between
// frameSwapped signals while the caller drives the view, and reports the
// time to the first frame, p50/p95/p99/max frame time, frames over 16.7 ms,
// the peak resident memory and the OpenGL renderer (Mesa's software
// rasteriser under Xvfb).

#include <QElapsedTimer>
#include <QObject>
#include <QString>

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
    QString text() const;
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
};

}  // namespace brisel::bench
