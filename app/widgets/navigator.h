#pragma once

// Navigation: a C++ `Navigator` owns the stack of routes and a `StackView`
// (NavigatorView.qml) shows it. Every route (a page, and every open sheet)
// has a `RouteHandle`: its back layers (temporary modes that the next back
// action ends instead of leaving the page, newest first), its leave veto
// (asked before a back action leaves the page, possibly asynchronously) and
// its result, which the opener awaits (a Future in C++, a promise in QML).
//
// A push names its transition: the page transition of the layout (the
// default), none (the page shows at once), or "overlay": the page runs its
// own entrance and exit over the page below (a container transform), so the
// view shows it at once and keeps the page below painted while the route
// `revealsBelow`. A route may have a before-pop hook: a pop waits for it (the
// page's exit) before the view removes the page and the result completes.
//
// The layout's page transition (`PageMotion`): in the mobile layout a
// horizontal shared-axis slide over the theme's surface colour, on the
// desktop a fade. The navigator takes the layout at each push from the
// global state's mobile-view flag (a reader installed by the application)
// or, without one, from the width of its view.

#include "app/common/async/future.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace brisel {

// The pages of the client by name ("views/proxies", "custom/login", ...).
struct RouteEntry {
    const char* name;
    const char* url;  // the page's QML file in its module
};
std::span<const RouteEntry> routeTable();
// The page of a route name; empty for an unknown name.
QUrl routeUrl(const QString& name);

using RouteResult = std::optional<QVariant>;

// How a page comes and goes in one layout, for the page transitions of the
// component library. Durations in milliseconds; the reverse one is the page's
// way back (a pop).
class PageMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // "sharedAxis" (horizontal) or "fade".
    Q_INVOKABLE QString kind(bool mobile) const;
    Q_INVOKABLE int duration(bool mobile) const;
    Q_INVOKABLE int reverseDuration(bool mobile) const;
    // The theme's surface colour fills behind the pages.
    Q_INVOKABLE bool fillsSurface(bool mobile) const;
};

class RouteHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the navigator and the sheet layer")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(int backLayers READ backLayers NOTIFY backLayersChanged)
    // Whether something lies below this route (a back button makes sense).
    Q_PROPERTY(bool impliesBack READ impliesBack NOTIFY impliesBackChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY closed)
    // "" (the layout's page transition), "none" or "overlay".
    Q_PROPERTY(QString transition READ transition CONSTANT)
    // Whether the route was pushed in the mobile layout (its page
    // transition, `pageMotionFor`).
    Q_PROPERTY(bool mobileLayout READ mobileLayout CONSTANT)
    // An overlay page is not opaque yet: the page below stays painted.
    Q_PROPERTY(bool revealsBelow READ revealsBelow WRITE setRevealsBelow NOTIFY revealsBelowChanged)
    // A pop is waiting for the before-pop hook.
    Q_PROPERTY(bool closing READ isClosing NOTIFY closingChanged)
    // A sheet's route: a page pushed after the sheet opened is on top, so
    // the sheet is put away (hidden, not modal) until that page has gone.
    // The route stays open meanwhile. Set by the sheet host.
    Q_PROPERTY(bool aside READ isAside NOTIFY asideChanged)
  public:
    using Closer = std::function<void(RouteResult)>;
    using Veto = std::function<Future<bool>()>;
    using BeforePop = std::function<Future<bool>()>;  // the value is not read

    RouteHandle(QString name, Closer closer, QObject* parent = nullptr);
    void setCloser(Closer closer) { closer_ = std::move(closer); }

    QString name() const { return name_; }
    int backLayers() const { return static_cast<int>(layers_.size()); }
    bool impliesBack() const { return impliesBack_; }
    void setImpliesBack(bool on);
    bool isOpen() const { return open_; }
    Future<RouteResult> result() const { return completer_.future(); }
    QString transition() const { return transition_; }
    void setTransition(QString transition) { transition_ = std::move(transition); }
    bool mobileLayout() const { return mobileLayout_; }
    void setMobileLayout(bool mobile) { mobileLayout_ = mobile; }
    bool revealsBelow() const { return revealsBelow_; }
    void setRevealsBelow(bool on);
    bool isClosing() const { return closing_; }
    bool isAside() const { return aside_; }
    void setAside(bool on);

    // The before-pop hook: a pop (not a replaced stack) runs it once and
    // removes the route when it has ended. QML: a function returning a
    // promise (or nothing: at once).
    void setBeforePop(BeforePop hook) { beforePop_ = std::move(hook); }
    Q_INVOKABLE void setJsBeforePop(const QJSValue& hook);
    bool hasBeforePop() const { return static_cast<bool>(beforePop_) || jsBeforePop_.isCallable(); }
    // Runs the hook (closing from now on); `done` follows its end, also a
    // failed one.
    void runBeforePop(std::function<void()> done);

    // A pop: removes the newest back layer (running its action) when there
    // is one, else closes the route with `result`.
    Q_INVOKABLE void pop(const QVariant& result = QVariant());
    // The back action: the newest back layer first, then the leave veto,
    // then the route closes without a result. `closeable` false (the
    // navigator's first page) keeps the route after layers and veto.
    Q_INVOKABLE void back();
    void back(bool closeable);

    // Back layers. The id is for quiet removal (the action does not run).
    int addBackLayer(std::function<void()> onRemoved);
    void removeBackLayer(int id);

    // The leave veto: true lets the route go. A QML veto returns a bool or
    // a promise of one.
    void setVeto(Veto veto);
    void setJsVeto(const QJSValue& veto);
    void clearVeto();

    // Closes without asking (the navigator replaced the stack, a sheet was
    // dismissed); the result completes once.
    void finish(RouteResult result);

  signals:
    void backLayersChanged();
    void impliesBackChanged();
    void closed();
    void revealsBelowChanged();
    void closingChanged();
    void asideChanged();

  private:
    struct Layer {
        int id;
        std::function<void()> onRemoved;
    };
    QString name_;
    QString transition_;
    Closer closer_;
    BeforePop beforePop_;
    QJSValue jsBeforePop_;
    Completer<RouteResult> completer_;
    std::vector<Layer> layers_;
    Veto veto_;
    QJSValue jsVeto_;
    int nextLayer_ = 1;
    bool impliesBack_ = false;
    bool open_ = true;
    bool asking_ = false;
    bool revealsBelow_ = false;
    bool closing_ = false;
    bool aside_ = false;
    bool mobileLayout_ = false;
};

class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(brisel::RouteHandle* current READ current NOTIFY depthChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY depthChanged)
    // The width of the view; the layout follows it unless a reader of the
    // global state is installed.
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)
  public:
    explicit Navigator(QObject* parent = nullptr);
    ~Navigator() override;

    double viewWidth() const { return viewWidth_; }
    void setViewWidth(double width);
    // The global state's mobile-view flag, read at each push.
    void setMobileReader(std::function<bool()> reader) { mobileReader_ = std::move(reader); }
    bool isMobile() const;

    int depth() const { return static_cast<int>(routes_.size()); }
    RouteHandle* current() const { return routes_.empty() ? nullptr : routes_.back().data(); }
    QString currentName() const { return current() ? current()->name() : QString(); }

    // Pushes a named route (or a QML file's URL) with initial properties;
    // the future completes with the page's result (none when it closed
    // without one).
    Future<RouteResult> pushRoute(const QString& route, const QVariantMap& properties = {},
                                  const QString& transition = {});
    // Replaces the whole stack with this page ("open alone").
    Future<RouteResult> openAlone(const QString& route, const QVariantMap& properties = {});

    // QML: a promise of the page's result (undefined for none).
    Q_INVOKABLE QJSValue push(const QString& route, const QVariantMap& properties = {},
                              const QString& transition = {});
    Q_INVOKABLE QJSValue replaceAll(const QString& route, const QVariantMap& properties = {});
    // Pushes a Component (a page built by the caller).
    Q_INVOKABLE QJSValue pushComponent(QObject* component, const QVariantMap& properties = {},
                                       const QString& transition = {});
    // Pops the top page (its newest back layer first).
    Q_INVOKABLE void pop(const QVariant& result = QVariant());
    // The back action (Escape, Alt+Left, the mouse's back button).
    Q_INVOKABLE void back();

    Q_INVOKABLE QStringList routeNames() const;
    Q_INVOKABLE QUrl urlOf(const QString& route) const { return routeUrl(route); }

    // NavigatorView: the item made for a route.
    Q_INVOKABLE void attachItem(brisel::RouteHandle* route, QQuickItem* item);

  signals:
    void depthChanged();
    void viewWidthChanged();
    // For NavigatorView: show a page (url or component) for `route`.
    void pushRequested(brisel::RouteHandle* route, const QVariant& page, const QVariantMap& properties);
    void popRequested(brisel::RouteHandle* route);
    void replaceRequested(brisel::RouteHandle* route, const QVariant& page, const QVariantMap& properties);

  private:
    RouteHandle* makeRoute(const QString& name, const QString& transition = {});
    void remove(RouteHandle* route, RouteResult result);
    void removeNow(RouteHandle* route, RouteResult result);
    QVariant pageOf(const QString& route) const;
    QJSValue promiseOf(const Future<RouteResult>& future);

    std::vector<QPointer<RouteHandle>> routes_;
    std::function<bool()> mobileReader_;
    double viewWidth_ = 0;
};

}  // namespace brisel
