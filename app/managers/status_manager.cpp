/*
 * Shows messages one at a time from a bounded queue. message() appends and trims, processQueue
 * moves the front entry into shown_ and starts its timer, and removeMessage clears it on timeout
 * or dismissal and calls processQueue again, which brings up the next one. timers_ has an entry
 * just for the shown message, so a missing entry tells removeMessage that the id is already gone.
 */
#include "app/managers/status_manager.h"

#include "app/common/common_print.h"
#include "app/common/utils.h"

#include <QTimer>

#include <algorithm>

namespace brisel {

StatusManager::StatusManager(QObject* parent) : QObject(parent) {}

StatusManager::~StatusManager() {
    for (auto& [id, timer] : timers_) {
        timer->stop();
        delete timer;
    }
}

void StatusManager::message(const QString& text, std::optional<MessageAction> action) {
    if (text.isEmpty()) {
        return;
    }
    commonPrint().log(QStringLiteral("message: ") + text);
    const std::string body = text.toStdString();
    // Compares with the waiting messages alone, so a repeat of the one on screen is still queued.
    // Actions count as equal by label; their callbacks are not compared.
    const bool alreadyWaiting = std::any_of(queue_.begin(), queue_.end(), [&](const CommonMessage& waiting) {
        return waiting.text == body && waiting.actionState.has_value() == action.has_value() &&
               (!action || waiting.actionState->label == action->label);
    });
    if (alreadyWaiting) {
        return;
    }
    CommonMessage next;
    next.id = utils().uuidV4().toStdString();
    next.text = body;
    next.duration = duration_;
    next.actionState = std::move(action);
    queue_.push_back(std::move(next));
    // The new message is already in the queue here: with a limit of 20 and 20 waiting, the size is
    // 21 and the oldest goes.
    while (static_cast<int>(queue_.size()) > maxWaiting_) {
        commonPrint().log(QStringLiteral("message dropped, too many waiting: ") +
                              QString::fromStdString(queue_.front().text),
                          LogLevel::warning);
        queue_.pop_front();
    }
    processQueue();
}

void StatusManager::processQueue() {
    if (shown_ || queue_.empty()) {
        return;
    }
    shown_ = std::move(queue_.front());
    queue_.pop_front();
    const QString id = QString::fromStdString(shown_->id);
    // Has no parent: timers_ owns it, and the destructor deletes what is left.
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] { removeMessage(id); });
    timer->start(shown_->duration);
    timers_[id] = timer;
    emit currentChanged();
}

void StatusManager::removeMessage(const QString& id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) {
        return;
    }
    QTimer* timer = found->second;
    timers_.erase(found);
    timer->stop();
    // The call may come from this timer's own timeout signal, so deletion waits for the event
    // loop.
    timer->deleteLater();
    if (shown_ && QString::fromStdString(shown_->id) == id) {
        shown_.reset();
    }
    emit currentChanged();
    processQueue();
}

void StatusManager::cancelMessage(const QString& id) {
    const std::string key = id.toStdString();
    std::erase_if(queue_, [&](const CommonMessage& waiting) { return waiting.id == key; });
    if (timers_.count(id) != 0) {
        removeMessage(id);
    }
}

void StatusManager::runAction(const QString& id) {
    if (!shown_ || QString::fromStdString(shown_->id) != id || !shown_->actionState) {
        return;
    }
    // Copied first, since cancelMessage resets shown_ and with it the stored callback.
    const Callback<> run = shown_->actionState->onPressed;
    cancelMessage(id);
    run();
}

QVariantMap StatusManager::current() const {
    if (!shown_) {
        return {};
    }
    return {{QStringLiteral("id"), QString::fromStdString(shown_->id)},
            {QStringLiteral("text"), QString::fromStdString(shown_->text)},
            {QStringLiteral("actionLabel"),
             shown_->actionState ? QString::fromStdString(shown_->actionState->label) : QString()}};
}

}  // namespace brisel
