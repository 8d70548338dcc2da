#pragma once

// Presses outside a popup: a modal sheet asks its route's back action (and
// so the page's leave veto) before it goes, instead of letting the popup
// close itself.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace brisel {

// Watches the window of `popupItem` (a popup's own item, a child of the
// window overlay) and emits `pressedOutside` for a mouse press or touch
// that begins outside it while it is the topmost shown item of the
// overlay, so nothing opened above it (a dialog asking a question) makes
// it react. The press itself goes on as before.
class OutsidePressWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* popupItem READ popupItem WRITE setPopupItem NOTIFY popupItemChanged)
  public:
    explicit OutsidePressWatcher(QObject* parent = nullptr);
    ~OutsidePressWatcher() override;

    QQuickItem* popupItem() const { return item_; }
    void setPopupItem(QQuickItem* item);

    // Whether `item` is the topmost shown child of its parent (later
    // siblings of the same z stack above earlier ones).
    static bool isTopmost(const QQuickItem* item);

  signals:
    void popupItemChanged();
    void pressedOutside();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watchWindow(QQuickWindow* window);
    QPointer<QQuickItem> item_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection windowChanged_;
};

}  // namespace brisel
