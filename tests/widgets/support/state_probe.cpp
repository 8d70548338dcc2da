#include "tests/widgets/support/state_probe.h"

#include "app/common/app_path.h"
#include "app/common/async/future.h"
#include "app/store/global_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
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

void StateProbe::setUpdating(const QString& key, bool updating) {
    const std::string name = key.toStdString();
    auto& held = updating_[name];
    if (!held) held = GlobalState::instance().container().transient().isUpdating.watch(name);
    held->set(updating);
}

bool StateProbe::writeHomeFile(const QString& name, qint64 size, double modifiedMs) {
    // Only plain names the tests choose: the file stays in the home folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) return false;
    QFile file(QDir(appPath().homeDirPath()).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (!file.resize(size)) return false;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(modifiedMs), Qt::UTC);
    return file.setFileTime(when, QFileDevice::FileModificationTime);
}

}  // namespace brisel::test
