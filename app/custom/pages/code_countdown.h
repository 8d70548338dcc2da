#pragma once

// The code button's countdown: 60 s from a monotonic deadline. The shown
// seconds tick only while the page is shown (one timer, stopped when the
// page is covered and gone with the countdown); showing the page again
// recomputes them from the deadline, so a covered page still ends on time.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace brisel {

class CodeCountdown : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int remaining READ remaining NOTIFY remainingChanged)
    Q_PROPERTY(bool running READ running NOTIFY remainingChanged)
    // "获取验证码" when idle, else the seconds followed by "s".
    Q_PROPERTY(QString label READ label NOTIFY remainingChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds kLength{60};

    explicit CodeCountdown(QObject* parent = nullptr);

    // Tests: the clock read for the deadline and each tick.
    void setClock(Clock clock);
    // Tests: the longest wait between two looks at the clock (1 s).
    void setMaxTick(std::chrono::milliseconds tick) { maxTick_ = tick; }

    int remaining() const { return remaining_; }
    bool running() const { return remaining_ >= 1; }
    QString label() const;
    bool shown() const { return shown_; }
    void setShown(bool shown);
    bool ticking() const { return timer_.isActive(); }

    Q_INVOKABLE void start();

  signals:
    void remainingChanged();
    void shownChanged();

  private:
    void update();
    void schedule();

    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    QTimer timer_;
    std::chrono::milliseconds maxTick_{1000};
    int remaining_ = 0;
    bool shown_ = true;
};

}  // namespace brisel
