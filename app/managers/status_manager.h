#pragma once

// The in-window messages: every notification of the client ends here and is
// shown one at a time, in order of arrival, each for 3 seconds unless the
// user dismisses it earlier. The queue is bounded: a message equal to one
// already waiting is not queued again, and past `maxWaiting` the oldest
// waiting one is dropped (logged), so a burst of core errors cannot hold the
// overlay for minutes.

#include "app/models/view_state.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

class QTimer;

namespace brisel {

class StatusManager : public QObject {
    Q_OBJECT
    // The shown message as {id, text, actionLabel}; empty when none.
    Q_PROPERTY(QVariantMap current READ current NOTIFY currentChanged)

  public:
    static constexpr std::chrono::milliseconds kDuration{3000};
    static constexpr int kMaxWaiting = 20;

    explicit StatusManager(QObject* parent = nullptr);
    ~StatusManager() override;

    void setDuration(std::chrono::milliseconds duration) { duration_ = duration; }
    void setMaxWaiting(int count) { maxWaiting_ = count; }

    // Queues a message and shows it when nothing is shown.
    void message(const QString& text, std::optional<MessageAction> action = std::nullopt);
    // The user swiped the card away or pressed its action.
    Q_INVOKABLE void cancelMessage(const QString& id);
    // The action button: the message goes, then its action runs.
    Q_INVOKABLE void runAction(const QString& id);

    QVariantMap current() const;
    const std::optional<CommonMessage>& shown() const { return shown_; }
    int waiting() const { return static_cast<int>(queue_.size()); }

  signals:
    void currentChanged();

  private:
    void processQueue();
    void removeMessage(const QString& id);

    std::chrono::milliseconds duration_ = kDuration;
    int maxWaiting_ = kMaxWaiting;
    std::deque<CommonMessage> queue_;
    std::optional<CommonMessage> shown_;
    std::map<QString, QTimer*> timers_;
};

}  // namespace brisel
