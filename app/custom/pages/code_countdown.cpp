/*
 * Derives a whole-second countdown from an optional deadline. start() sets the deadline, update()
 * turns it into remaining_, and schedule() arms a single-shot timer whose timeout runs update()
 * again until the deadline is reset.
 */
#include "app/custom/pages/code_countdown.h"

namespace brisel {

using namespace std::chrono;

CodeCountdown::CodeCountdown(QObject* parent)
    : QObject(parent), clock_([] { return steady_clock::now(); }), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CodeCountdown::update);
}

void CodeCountdown::setClock(Clock clock) { clock_ = std::move(clock); }

QString CodeCountdown::label() const {
    return running() ? QString::number(remaining_) + QStringLiteral("s") : QStringLiteral("获取验证码");
}

void CodeCountdown::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
    if (shown_) {
        // Catches up on the time spent hidden before a timer is armed again.
        update();
    } else {
        timer_.stop();
    }
}

void CodeCountdown::start() {
    deadline_ = clock_() + kLength;
    timer_.stop();
    update();
}

void CodeCountdown::update() {
    int next = 0;
    if (deadline_) {
        const auto left = *deadline_ - clock_();
        // Whole seconds rounded up: 60 at the start, 0 at the deadline.
        next = left <= steady_clock::duration::zero() ? 0 : static_cast<int>(ceil<seconds>(left).count());
        if (next == 0) deadline_.reset();
    }
    if (next != remaining_) {
        remaining_ = next;
        emit remainingChanged();
    }
    schedule();
}

void CodeCountdown::schedule() {
    if (!shown_ || !deadline_) {
        timer_.stop();
        return;
    }
    // Until the shown number next changes.
    const auto left = *deadline_ - clock_();
    // With 59.4 s left remaining_ is 60, so the wait is 59.4 - 59 = 0.4 s, when 59 falls due.
    const auto untilNext = left - duration_cast<steady_clock::duration>(seconds(remaining_ - 1));
    // The clock is read again after update(), so the wait may already be zero or negative; at
    // least 1 ms keeps the timer argument positive.
    const auto ms = std::max<milliseconds::rep>(1, ceil<milliseconds>(untilNext).count());
    timer_.start(static_cast<int>(std::min<milliseconds::rep>(ms, maxTick_.count())));
}

}  // namespace brisel
