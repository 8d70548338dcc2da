/*
 * Lets QML tests act on the shared GlobalState and read back what came of it. Requests go in
 * through the singleton; dialog answers come back through future callbacks into record(), and
 * notices through a signal connection, each ending in a change signal that refreshes QML bindings.
 * The file writers work apart from that state, in the folders appPath() names.
 */
#include "tests/widgets/support/state_probe.h"

#include "app/common/app_path.h"
#include "app/common/async/future.h"
#include "app/store/global_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace brisel::test {

namespace {

// Only plain names the tests choose: the file stays in its folder.
bool plainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.startsWith(u'.');
}

bool writeAged(const QString& path, qint64 size, double modifiedMs) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (!file.resize(size)) return false;
    // The time is set last, on the still open file: setFileTime needs it open, and a later resize
    // could move the time again.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(modifiedMs), Qt::UTC);
    return file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Emptiness is tested before the dereference, so an answer holding false gives "false", not
// "none".
QString answerText(const DialogAnswer& answer) {
    return !answer ? QStringLiteral("none") : *answer ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

StateProbe::StateProbe(QObject* parent) : QObject(parent) {
    connect(&GlobalState::instance(), &GlobalState::notified, this, [this](const QString& text) {
        notices_.append(text);
        emit noticesChanged();
    });
}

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
    // The QPointer turns null if the probe is destroyed before the answer comes, and the callback
    // then records nothing.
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
    // A new key starts as a null pointer and is watched once; setting one key to true and then
    // false calls watch once and set twice.
    auto& held = updating_[name];
    if (!held) held = GlobalState::instance().container().transient().isUpdating.watch(name);
    held->set(updating);
}

bool StateProbe::writeHomeFile(const QString& name, qint64 size, double modifiedMs) {
    if (!plainName(name)) return false;
    return writeAged(QDir(appPath().homeDirPath()).filePath(name), size, modifiedMs);
}

bool StateProbe::writeScriptFile(const QString& name, double modifiedMs) {
    // The name is checked first, so a refused one creates no folder; mkpath also succeeds when the
    // folder exists.
    if (!plainName(name) || !QDir().mkpath(appPath().scriptsDirPath())) return false;
    return writeAged(QDir(appPath().scriptsDirPath()).filePath(name), 1, modifiedMs);
}

bool StateProbe::scriptFileExists(const QString& name) const {
    return plainName(name) && QFileInfo::exists(QDir(appPath().scriptsDirPath()).filePath(name));
}

}  // namespace brisel::test
