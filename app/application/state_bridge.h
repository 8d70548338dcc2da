#pragma once

// Joins the window's hosts to the global state. The sheet host and the
// navigator (its page transitions) take the mobile decision from the global
// state's isMobileView cell, read once per call; until the window has
// reported its size to the state (or when no global state runs), the width
// the host itself sees decides.

#include "app/widgets/hosts.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class GlobalState;

// Whether sheets open for a mobile view: `state`'s isMobileView once the
// view size is known there, else whether `hostWidth` is a mobile width.
bool isMobileViewNow(const GlobalState* state, double hostWidth);

class StateBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::SheetHost* sheets READ sheets WRITE setSheets NOTIFY sheetsChanged)
    Q_PROPERTY(brisel::Navigator* navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
  public:
    explicit StateBridge(QObject* parent = nullptr);

    SheetHost* sheets() const { return sheets_; }
    void setSheets(SheetHost* sheets);
    Navigator* navigator() const { return navigator_; }
    void setNavigator(Navigator* navigator);

  signals:
    void sheetsChanged();
    void navigatorChanged();

  private:
    QPointer<SheetHost> sheets_;
    QPointer<Navigator> navigator_;
};

}  // namespace brisel
