#pragma once

// Answers the dialogs of a DialogBroker the way a user would, from a script:
// each request is recorded and, on the next turn of the event loop, answered
// with the next scripted answer (or by the responder). Without an answer
// left, a request stays open.

#include "app/state/dialog_broker.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace brisel::test {

class ScriptedDialogHost : public QObject {
  public:
    using Responder = std::function<std::optional<DialogAnswer>(const DialogRequest&)>;

    explicit ScriptedDialogHost(DialogBroker& broker, std::deque<DialogAnswer> answers = {})
        : broker_(&broker), answers_(std::move(answers)) {
        connect(&broker, &DialogBroker::requested, this, [this](const DialogRequest& request) {
            seen_.push_back(request);
            std::optional<DialogAnswer> answer;
            if (responder_) {
                answer = responder_(request);
            } else if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            if (!answer) {
                return;
            }
            QPointer<DialogBroker> broker = broker_;
            const int id = request.id;
            const DialogAnswer value = *answer;
            QMetaObject::invokeMethod(
                this,
                [broker, id, value] {
                    if (broker) {
                        broker->answer(id, value ? QVariant(*value) : QVariant());
                    }
                },
                Qt::QueuedConnection);
        });
    }

    void push(DialogAnswer answer) { answers_.push_back(answer); }
    // Decides each answer instead of the script; none leaves the request open.
    void setResponder(Responder responder) { responder_ = std::move(responder); }
    const std::vector<DialogRequest>& seen() const { return seen_; }

  private:
    QPointer<DialogBroker> broker_;
    std::deque<DialogAnswer> answers_;
    Responder responder_;
    std::vector<DialogRequest> seen_;
};

}  // namespace brisel::test
