/*
 * Runs the ways out of an editor sheet, with storeItem and dirty supplied by the derived session.
 * The steps are coroutines that may wait for an answer or a save while the session is deleted, so
 * they hold it by QPointer and test it after waiting. They all end in finish.
 */
#include "app/features/overwrite/sheet_session.h"

#include "app/common/async/future.h"
#include "app/l10n/app_localizations.h"

#include <QPointer>

namespace brisel::overwrite {

SheetSession::SheetSession(Ask ask, QObject* parent) : QObject(parent), ask_(std::move(ask)) {}

void SheetSession::setChoiceOpen(bool open) {
    if (open == choiceOpen_) return;
    choiceOpen_ = open;
    emit choiceOpenChanged();
}

void SheetSession::finish() {
    if (closed_) return;
    // Set before the signal, so a slot that calls back in cannot emit it twice.
    closed_ = true;
    emit closeRequested();
}

void SheetSession::save() {
    // The pointer is a parameter, not a capture: parameters live in the coroutine's frame, while
    // captures would go with the temporary lambda.
    futureOf([](QPointer<SheetSession> self) -> QCoro::Task<void> {
        const bool saved = co_await self->storeItem();
        if (self && saved) self->finish();
    }(QPointer<SheetSession>(this)));
}

QCoro::Task<void> SheetSession::exit() {
    QPointer<SheetSession> self(this);
    if (dirty()) {
        const DialogAnswer answer =
            co_await ask_(AppLocalizations::lookup(QStringLiteral("dataChangedSave")));
        // closeNow may have finished the sheet while the question was open; nothing is stored
        // then.
        if (!self || self->closed_) co_return;
        if (answer == DialogAnswer(true)) {
            const bool saved = co_await self->storeItem();
            if (!self || !saved) co_return;
        }
    }
    if (!self) co_return;
    self->finish();
}

QCoro::Task<void> SheetSession::close() {
    QPointer<SheetSession> self(this);
    if (choiceOpen_) {
        const DialogAnswer answer =
            co_await ask_(AppLocalizations::lookup(QStringLiteral("confirmExitWindow")));
        if (!self || answer != DialogAnswer(true)) co_return;
    }
    co_await self->exit();
}

void SheetSession::back() {
    if (choiceOpen_) {
        emit popChoiceRequested();
        return;
    }
    futureOf(exit());
}

void SheetSession::tapOutside() { futureOf(close()); }

}  // namespace brisel::overwrite
