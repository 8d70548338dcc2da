#include "tests/widgets/support/state_probe.h"

#include "app/common/async/future.h"
#include "app/store/global_state.h"

#include <QPointer>

namespace brisel::test {

namespace {

QString answerText(const DialogAnswer& answer) {
    return !answer ? QStringLiteral("none") : *answer ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

StateProbe::StateProbe(QObject* parent) : QObject(parent) {}

void StateProbe::record(const QString& answer) {
    answers_.append(answer);
    emit answersChanged();
}

void StateProbe::setViewSize(double width, double height) {
    GlobalState::instance().container().transient().viewSize.set(ViewSize{width, height});
}

void StateProbe::showMessage(const QString& message, bool dismissible) {
    MessageOptions options;
    options.dismissible = dismissible;
    const Future<DialogAnswer> answer = futureOf(GlobalState::instance().showMessage(message, options));
    answer.onCompleted([self = QPointer<StateProbe>(this), answer] {
        if (self) self->record(answer.isFailed() ? QStringLiteral("failed") : answerText(answer.result()));
    });
}

void StateProbe::showDisclaimer() {
    const Future<bool> accepted = futureOf(GlobalState::instance().showDisclaimer());
    accepted.onCompleted([self = QPointer<StateProbe>(this), accepted] {
        if (self) {
            self->record(accepted.isFailed() ? QStringLiteral("failed")
                         : accepted.result() ? QStringLiteral("true")
                                             : QStringLiteral("false"));
        }
    });
}

}  // namespace brisel::test
