#pragma once

// What the rule editor and the group editor share as sessions of the nested
// editor sheet: whether a choice page lies over the form, and the ways out.
//
// `back` closes the open choice page, else leaves; a tap outside asks
// `confirmExitWindow` first while a choice page is open; leaving a changed
// item asks `dataChangedSave`, and Confirm saves (a refused save keeps the
// sheet). A successful save, a leave or a delete emits `closeRequested`
// once.

#include "app/features/overwrite/rule_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace brisel::overwrite {

class SheetSession : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // Set by the sheet while a choice page lies over the form.
    Q_PROPERTY(bool choiceOpen READ choiceOpen WRITE setChoiceOpen NOTIFY choiceOpenChanged)

  public:
    explicit SheetSession(Ask ask, QObject* parent = nullptr);

    bool choiceOpen() const { return choiceOpen_; }
    void setChoiceOpen(bool open);
    // The item differs from the one the sheet opened with.
    virtual bool dirty() const = 0;

    // The form's check action.
    Q_INVOKABLE void save();
    // The back action of the sheet.
    Q_INVOKABLE void back();
    // A tap outside the sheet.
    Q_INVOKABLE void tapOutside();
    // Leaves at once, asking nothing.
    Q_INVOKABLE void closeNow() { finish(); }
    // The sheet has closed: the session goes.
    Q_INVOKABLE void release() { deleteLater(); }

    // The steps, for callers that wait.
    QCoro::Task<void> exit();
    QCoro::Task<void> close();
    // Stores the item; false when refused (the reason has been told).
    virtual QCoro::Task<bool> storeItem() = 0;

  signals:
    void choiceOpenChanged();
    // The sheet closes the open choice page.
    void popChoiceRequested();
    // The sheet closes as a whole.
    void closeRequested();

  protected:
    bool closed() const { return closed_; }
    // Closes the sheet, once.
    void finish();

  private:
    Ask ask_;
    bool choiceOpen_ = false;
    bool closed_ = false;
};

}  // namespace brisel::overwrite
