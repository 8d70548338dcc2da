#pragma once

// Items a page puts in its tree to shape back actions and the keyboard:
// `BackLayerScope` (a temporary mode the next back action ends),
// `CommonPopScope` (a leave veto), and `FocusTraversal.inDirection` (arrow
// keys that pass the focus on at the page's edges). `Hosts` is the engine's
// handle on the window's hosts (navigator, sheets, dialogs, message bar).

#include "app/widgets/file_dialogs.h"
#include "app/widgets/hosts.h"
#include "app/widgets/navigator.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace brisel {

class RouteScope;

// While `active`, the page's route holds a back layer; the back action that
// removes it emits `back` and leaves the page in place. Turning inactive or
// going away removes the layer quietly (no `back`). The layer is registered
// after the frame in which the scope became active; a back action before
// that goes to the page.
class BackLayerScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool registered READ registered NOTIFY registeredChanged)
  public:
    explicit BackLayerScope(QQuickItem* parent = nullptr);
    ~BackLayerScope() override;

    bool active() const { return active_; }
    void setActive(bool on);
    bool registered() const { return layer_ != 0; }

  signals:
    void activeChanged();
    void registeredChanged();
    void back();

  protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void sync();
    void detach();
    RouteHandle* currentRoute() const;

    QPointer<RouteHandle> route_;
    QPointer<RouteScope> scope_;
    int layer_ = 0;
    int generation_ = 0;
    bool active_ = true;
    bool detaching_ = false;
    bool complete_ = false;
};

// The page's leave veto: `onPop` is a function answering true (leave) or
// false, or a promise of that.
class CommonPopScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJSValue onPop READ onPop WRITE setOnPop NOTIFY onPopChanged)
  public:
    explicit CommonPopScope(QQuickItem* parent = nullptr);
    ~CommonPopScope() override;
    QJSValue onPop() const { return onPop_; }
    void setOnPop(const QJSValue& fn);

  signals:
    void onPopChanged();

  protected:
    void componentComplete() override;

  private:
    void sync();
    QJSValue onPop_;
    QPointer<RouteHandle> route_;
    QPointer<RouteScope> scope_;
};

class FocusTraversal : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // Moves the focus from the item holding it inside `scope` one step in
    // reading order (Qt.Key_Down/Right forward, Up/Left back). At the
    // page's edge the step goes to the enclosing scope's next or previous
    // item, unless that scope is the window's root; answers whether the
    // focus moved.
    Q_INVOKABLE bool inDirection(QQuickItem* scope, int key);
    // Scrolls the nearest Flickable holding `item` as little as it takes to
    // show the item whole (its top when it is taller than the view), so a
    // control reached by keyboard is on screen.
    Q_INVOKABLE void reveal(QQuickItem* item);
};

class Hosts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(brisel::Navigator* navigator READ navigator WRITE setNavigator NOTIFY changed)
    Q_PROPERTY(brisel::SheetHost* sheets READ sheets WRITE setSheets NOTIFY changed)
    Q_PROPERTY(brisel::DialogHost* dialogs READ dialogs WRITE setDialogs NOTIFY changed)
    Q_PROPERTY(brisel::MessageBarHost* messages READ messages WRITE setMessages NOTIFY changed)
    Q_PROPERTY(brisel::FileDialogHost* files READ files WRITE setFiles NOTIFY changed)
  public:
    using QObject::QObject;
    static Hosts* of(QQmlEngine* engine);

    Navigator* navigator() const { return navigator_; }
    void setNavigator(Navigator* n);
    SheetHost* sheets() const { return sheets_; }
    void setSheets(SheetHost* s);
    DialogHost* dialogs() const { return dialogs_; }
    void setDialogs(DialogHost* d);
    MessageBarHost* messages() const { return messages_; }
    void setMessages(MessageBarHost* m);
    FileDialogHost* files() const { return files_; }
    void setFiles(FileDialogHost* f);

    // Makes a dialog's or sheet's content (a Component, a URL or a route
    // name) as a child of `parent` with initial properties, on `route`.
    // Nothing (and a warning) when it cannot be made.
    Q_INVOKABLE QQuickItem* createContent(const QVariant& content, QQuickItem* parent,
                                          const QVariantMap& properties, brisel::RouteHandle* route);

  signals:
    void changed();

  private:
    QPointer<Navigator> navigator_;
    QPointer<SheetHost> sheets_;
    QPointer<DialogHost> dialogs_;
    QPointer<MessageBarHost> messages_;
    QPointer<FileDialogHost> files_;
};

}  // namespace brisel
