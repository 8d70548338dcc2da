#pragma once

// The one polling loop of the views. An owner gives a poll (an asynchronous
// fetch that checks `isCurrent` after each wait and before it shows
// anything) and a period; the loop polls while its view is mounted, shown and
// the application is active, waiting one period after each poll has finished
// (fixed delay, never overlapping). Every start and stop begins a new
// generation; a poll of an older generation drops its result and schedules
// nothing. A poll that throws is logged as "<owner> poll error: <error>" and
// the loop goes on one period later.
//
// `TickBuilder` rides on it: its `tick` counts up once after the first frame
// and then once per `duration` while the view is shown and active.

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace brisel {

class ViewLifecycle;
class ViewEnvironment;

class ActivePolling : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
  public:
    using IsCurrent = std::function<bool()>;
    using Poll = std::function<QCoro::Task<>(IsCurrent isCurrent)>;

    // `owner` names the view state in the log line.
    ActivePolling(QString owner, std::chrono::milliseconds interval, Poll poll, QObject* parent = nullptr);
    ~ActivePolling() override;

    // Follows `item`: shown from its ViewLifecycle, the application's state
    // from the engine's ViewEnvironment, and the first frame of its window.
    void follow(QQuickItem* item);

    // The same inputs given directly (owners without an item, tests).
    void setApplicationState(Qt::ApplicationState state);
    void setShown(bool shown);
    // The view's first frame is on screen: the loop may start from now on.
    void firstFrameShown();
    // The view goes away: the loop stops for good; a poll in flight drops its
    // result.
    void dispose();

    void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }
    std::chrono::milliseconds interval() const { return interval_; }

    bool canPoll() const { return mounted_ && appResumed_ && shown_; }
    bool polling() const { return polling_; }
    int generation() const { return generation_; }
    bool timerPending() const { return timer_.isActive(); }

    void startPolling();
    void stopPolling();

  signals:
    void pollingChanged();

  private:
    void syncPolling();
    void runPoll(int generation);
    void schedulePoll(int generation);
    bool isCurrentPoll(int generation) const;
    void readFollowed();
    void watchFirstFrame();
    static QCoro::Task<> pollTask(QPointer<ActivePolling> self, int generation, Poll poll, QString owner);

    QString owner_;
    std::chrono::milliseconds interval_;
    Poll poll_;
    QTimer timer_;
    int timerGeneration_ = 0;
    bool mounted_ = true;
    bool appResumed_ = true;
    bool shown_ = true;
    bool firstFrame_ = false;
    bool polling_ = false;
    int generation_ = 0;

    QPointer<QQuickItem> item_;
    QPointer<ViewLifecycle> lifecycle_;
    QPointer<ViewEnvironment> environment_;
    QMetaObject::Connection frameConnection_;
};

class TickBuilder : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The period in milliseconds.
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(int tick READ tick NOTIFY tickChanged)
    // Whether the loop runs now (shown, active, after the first frame).
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
  public:
    explicit TickBuilder(QQuickItem* parent = nullptr);
    // The item's own teardown hides it, which stops the loop: that must not
    // reach this part of the object any more.
    ~TickBuilder() override;

    int duration() const { return duration_; }
    void setDuration(int ms);
    int tick() const { return tick_; }
    bool running() const { return polling_->polling(); }
    ActivePolling* polling() const { return polling_; }

  signals:
    void durationChanged();
    void tickChanged();
    void runningChanged();

  protected:
    void componentComplete() override;

  private:
    ActivePolling* polling_ = nullptr;
    int duration_ = 60000;
    int tick_ = 0;
};

}  // namespace brisel
