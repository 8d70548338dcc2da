/*
 * Keeps the state behind sheets, dialogs and transient texts, while the QML layers draw it and
 * report back. A sheet request picks its form from the view, gets a route handle and is announced
 * by a signal; the caller's future completes through that handle. Dialogs wait in a queue whose
 * front is the only one shown: finishing it removes it, completes its future and lets the next one
 * in from the event loop. Broker requests travel through the same queue, with their answers routed
 * back to the broker. The message bar is a plain queue driven by one single-shot timer.
 */
#include "app/widgets/hosts.h"

#include "app/widgets/js_promise.h"
#include "app/widgets/scopes.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <algorithm>
#include <limits>

namespace brisel {

namespace {

// Bridges a future to a JavaScript promise. A failed future settles with an empty value just as a
// dismissal does, so QML callers see no rejection from here. The owner must belong to a QML
// engine, since the promise is made in that engine.
QJSValue promiseFor(QObject* owner, const Future<RouteResult>& future) {
    const JsDeferred deferred = JsDeferred::make(qjsEngine(owner));
    future.onCompleted([future, deferred] {
        const RouteResult r = future.isFailed() ? std::nullopt : future.result();
        deferred.settle(r ? *r : QVariant());
    });
    return deferred.promise;
}

// Reads an optional width: missing, null, non-numeric, zero and negative values all count as not
// given, so the caller's default applies. 480 stays 480, while 0 gives none and later becomes the
// 360 of a side sheet.
std::optional<double> widthOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || d <= 0) return std::nullopt;
    return d;
}

// A content given as a route name becomes its page's URL.
QVariant resolveContent(const QVariant& content) {
    if (content.typeId() == QMetaType::QString) {
        const QString s = content.toString();
        const QUrl url = routeUrl(s);
        // A string that names no route is taken as a URL itself; content that is not a string,
        // such as a component, passes through unchanged.
        return url.isEmpty() ? QVariant(QUrl(s)) : QVariant(url);
    }
    return content;
}

// Names a route handle: a component gives the URL it was loaded from, anything else its text form.
QString contentName(const QVariant& content) {
    if (auto* c = qobject_cast<QQmlComponent*>(content.value<QObject*>())) return c->url().toString();
    return content.toString();
}

}  // namespace

// ---------------------------------------------------------------------------
// Sheets

SheetOptions SheetOptions::fromMap(const QVariantMap& map) {
    SheetOptions o;
    o.maxWidth = widthOf(map.value(QStringLiteral("maxWidth")));
    o.isScrollControlled = map.value(QStringLiteral("isScrollControlled")).toBool();
    // The colour stays unset unless the key is present, so showSheet can leave it out of the
    // layer's options instead of passing an invalid colour.
    if (map.contains(QStringLiteral("backgroundColor"))) {
        o.backgroundColor = map.value(QStringLiteral("backgroundColor")).value<QColor>();
    }
    return o;
}

ExtendOptions ExtendOptions::fromMap(const QVariantMap& map) {
    ExtendOptions o;
    o.maxWidth = widthOf(map.value(QStringLiteral("maxWidth")));
    o.blur = map.value(QStringLiteral("blur"), true).toBool();
    o.forceFull = map.value(QStringLiteral("forceFull")).toBool();
    return o;
}

int sheetKind(bool mobile) { return mobile ? SheetTypes::bottomSheet : SheetTypes::sideSheet; }

// Only a wide view without forceFull gives a side sheet; the other three combinations give a page.
int extendKind(bool mobile, bool forceFull) {
    return mobile || forceFull ? SheetTypes::page : SheetTypes::sideSheet;
}

// Sizes are clamped at zero, so a negative size or a panel larger than the barrier never yields a
// negative region. With a 1000 by 800 barrier, a side sheet 360 wide leaves 640 by 800 from the
// left edge, and a bottom sheet 300 high leaves 1000 by 500 from the top. Other types get the
// whole barrier.
QRectF sheetBarrierRegion(int type, const QSizeF& barrier, const QSizeF& panel) {
    const double w = std::max(0.0, barrier.width());
    const double h = std::max(0.0, barrier.height());
    if (type == SheetTypes::sideSheet) {
        return {0, 0, std::max(0.0, w - std::max(0.0, panel.width())), h};
    }
    if (type == SheetTypes::bottomSheet) {
        return {0, 0, w, std::max(0.0, h - std::max(0.0, panel.height()))};
    }
    return {0, 0, w, h};
}

SheetHost::SheetHost(QObject* parent) : QObject(parent) {}

QRectF SheetHost::barrierRegion(int type, double barrierWidth, double barrierHeight, double panelWidth,
                                double panelHeight) const {
    return sheetBarrierRegion(type, {barrierWidth, barrierHeight}, {panelWidth, panelHeight});
}

void SheetHost::setViewWidth(double width) {
    if (width == viewWidth_) return;
    viewWidth_ = width;
    emit viewWidthChanged();
}

void SheetHost::setNavigator(Navigator* navigator) {
    if (navigator == navigator_) return;
    disconnect(depthChanged_);
    navigator_ = navigator;
    const int depth = navigator ? navigator->depth() : 0;
    // Depths counted on the former navigator mean nothing on the new one. Each open sheet is
    // rebased to the current depth, so followStack brings back those that were aside.
    for (OpenSheet& s : sheets_) s.depth = depth;
    if (navigator)
        depthChanged_ = connect(navigator, &Navigator::depthChanged, this, &SheetHost::followStack);
    followStack();
    emit navigatorChanged();
}

void SheetHost::followStack() {
    const int depth = navigator_ ? navigator_->depth() : 0;
    for (OpenSheet& s : sheets_) {
        // A stack cut below the sheet's page (a replaced stack) leaves the
        // pages pushed from then on above it.
        s.depth = std::min(s.depth, depth);
        // A sheet is aside while the stack is deeper than its own depth. Opened at depth 2, it
        // goes aside when a push makes 3 and returns at 2. If the stack is cut to 1, its depth
        // drops to 1 as well, so the next push, to 2, puts it aside again.
        if (s.route) s.route->setAside(depth > s.depth);
    }
}

int SheetHost::shownCount() const {
    return static_cast<int>(std::count_if(sheets_.begin(), sheets_.end(),
                                          [](const OpenSheet& s) { return s.route && !s.route->isAside(); }));
}

// Sheets put aside beneath a page don't count, so a row on a page that covers a sheet can still
// open in place.
bool SheetHost::opensInPlace() const { return isMobile() && shownCount() == 0; }

// An installed reader overrides the width completely. Without one, a width of exactly 600 is still
// mobile, and so is the initial width of 0 before the view reports its size.
bool SheetHost::isMobile() const {
    if (mobileReader_) return mobileReader_();
    return viewWidth_ <= kMobileMaxWidth;
}

// Registers a sheet and asks the layer to show it. The entry and its count are in place before
// openRequested goes out, so a layer that reacts at once already finds the sheet counted.
Future<RouteResult> SheetHost::open(int type, const QVariant& content, const QVariantMap& properties,
                                    const QVariantMap& options) {
    auto* route = new RouteHandle(contentName(content), nullptr, this);
    // The closer belongs to the handle, so it holds the handle weakly. The result is set before
    // the layer is asked to close, so it is already there when the popup reports its end through
    // sheetClosed with no value.
    route->setCloser([this, weak = QPointer<RouteHandle>(route)](RouteResult result) {
        if (!weak) return;
        weak->finish(std::move(result));
        emit closeRequested(weak);
    });
    connect(route, &RouteHandle::closed, this, [this, route] {
        // Also sweeps out entries whose handle has been destroyed; the count signal goes out once
        // however many entries leave.
        if (std::erase_if(sheets_, [route](const OpenSheet& s) { return !s.route || s.route == route; }) > 0)
            emit openCountChanged();
        // Deletion is deferred because the closer still passes the handle to closeRequested after
        // finish returns, and open reads its result after emitting openRequested.
        route->deleteLater();
    });
    sheets_.push_back({route, navigator_ ? navigator_->depth() : 0});
    emit openCountChanged();
    emit openRequested(route, type, resolveContent(content), properties, options);
    return route->result();
}

Future<RouteResult> SheetHost::showSheet(const QVariant& content, const QVariantMap& properties,
                                         const SheetOptions& options) {
    const int type = sheetKind(isMobile());
    QVariantMap o;
    o.insert(QStringLiteral("maxWidth"), options.maxWidth.value_or(kSideSheetMaxWidth));
    o.insert(QStringLiteral("isScrollControlled"), options.isScrollControlled);
    // Inserted only when given, so the layer can tell a missing colour from a chosen one.
    if (options.backgroundColor) o.insert(QStringLiteral("backgroundColor"), *options.backgroundColor);
    o.insert(QStringLiteral("blur"), true);
    return open(type, content, properties, o);
}

Future<RouteResult> SheetHost::showExtend(const QVariant& content, const QVariantMap& properties,
                                          const ExtendOptions& options) {
    // A page pushed over open sheets puts them aside until it goes.
    const int type = extendKind(isMobile(), options.forceFull);
    if (type == SheetTypes::page) {
        // A page can't be shown without a navigator. The caller gets a completed future with no
        // value, which looks the same as a dismissal.
        if (!navigator_) {
            qWarning("[APP] no navigator for a page");
            return Future<RouteResult>::ready(std::nullopt);
        }
        const QVariantMap& props = properties;
        // pushRoute takes text, and a component has no usable text form here, so it is turned down
        // before the push.
        if (auto* c = qobject_cast<QQmlComponent*>(content.value<QObject*>())) {
            Q_UNUSED(c);
            qWarning("[APP] a page pushed from a sheet request needs a URL or route");
            return Future<RouteResult>::ready(std::nullopt);
        }
        // The content goes to the navigator as written, without resolveContent. The width and blur
        // options have no effect on a page.
        return navigator_->pushRoute(content.toString(), props);
    }
    QVariantMap o;
    o.insert(QStringLiteral("maxWidth"), options.maxWidth.value_or(kSideSheetMaxWidth));
    o.insert(QStringLiteral("isScrollControlled"), false);
    o.insert(QStringLiteral("blur"), options.blur);
    return open(type, content, properties, o);
}

QJSValue SheetHost::sheet(const QVariant& content, const QVariantMap& properties,
                          const QVariantMap& options) {
    return promiseFor(this, showSheet(content, properties, SheetOptions::fromMap(options)));
}

QJSValue SheetHost::extend(const QVariant& content, const QVariantMap& properties,
                           const QVariantMap& options) {
    return promiseFor(this, showExtend(content, properties, ExtendOptions::fromMap(options)));
}

void SheetHost::sheetClosed(RouteHandle* route) {
    if (route) route->finish(std::nullopt);
}

// ---------------------------------------------------------------------------
// Dialogs

DialogHost::DialogHost(QObject* parent) : QObject(parent) {}

DialogHost::~DialogHost() {
    // The broker's requests stay open for whoever presents them next.
    setBroker(nullptr);
    // Only the host's own requests are left at this point, because the broker's were removed
    // above. Completing them with no value keeps their callers from waiting on a host that is
    // gone.
    for (Request& r : queue_) r.done.complete(std::nullopt);
}

// Swaps the source of broker requests. The old connections are cut first, so nothing from the old
// broker can join or leave the queue while its requests are being dropped.
void DialogHost::setBroker(DialogBroker* broker) {
    if (broker == broker_) return;
    disconnect(brokerRequested_);
    disconnect(brokerAnswered_);
    disconnect(brokerGone_);
    dropBrokerRequests();
    broker_ = broker;
    if (broker) {
        brokerRequested_ = connect(broker, &DialogBroker::requested, this, &DialogHost::enqueueBrokerRequest);
        brokerAnswered_ = connect(broker, &DialogBroker::answered, this,
                                  [this](int id, const DialogAnswer&) { dropBrokerRequest(id); });
        brokerGone_ = connect(broker, &QObject::destroyed, this, [this] {
            dropBrokerRequests();
            emit brokerChanged();
        });
        // Requests made before this host was attached sent their signal without it, so they are
        // fetched here.
        for (const DialogRequest& r : broker->pending()) enqueueBrokerRequest(r);
    }
    emit brokerChanged();
}

void DialogHost::enqueueBrokerRequest(const DialogRequest& request) {
    // The same request can arrive by signal, from the pending list or by being shown again; its id
    // keeps it in the queue only once.
    for (const Request& r : queue_) {
        if (r.brokerId == request.id) return;
    }
    Request r;
    r.brokerId = request.id;
    r.request = request.toVariant();
    // showNext uses this text as the handle's name; what the dialog displays comes from the
    // request map.
    r.content = QStringLiteral("request");
    r.filter = request.blur;
    r.message.title = request.title;
    r.message.message = request.message;
    r.message.dismissible = request.dismissible;
    // The presenter's answer goes back to the broker; a request the broker
    // has already settled (or a broker that is gone) takes none.
    // A request that may not be dismissed and ended without a value is
    // still open: it shows again.
    r.done.future().onCompleted([host = QPointer<DialogHost>(this), weak = QPointer<DialogBroker>(broker_),
                                 id = request.id, future = r.done.future()] {
        // dropBrokerRequests clears broker_ before it ends its requests, so this test stops those
        // empty results from being sent as answers.
        if (!host || !weak || host->broker_ != weak) return;
        const RouteResult result = future.isFailed() ? std::nullopt : future.result();
        if (weak->answer(id, result ? QVariant(result->toBool()) : QVariant())) return;
        for (const DialogRequest& open : weak->pending()) {
            if (open.id == id) host->enqueueBrokerRequest(open);
        }
    });
    enqueue(std::move(r));
}

void DialogHost::dropBrokerRequest(int id) {
    // Id 0 marks the host's own requests, which a broker must not remove.
    if (id == 0) return;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->brokerId != id) continue;
        // The front entry counts as shown only while shown_ is set. Between one dialog closing and
        // the next appearing it is merely waiting, and complete would ignore it, so it is erased
        // directly like those further back.
        if (it == queue_.begin() && shown_) {
            complete(std::nullopt);
        } else {
            it->done.complete(std::nullopt);
            queue_.erase(it);
            emit pendingChanged();
        }
        return;
    }
}

void DialogHost::dropBrokerRequests() {
    // The ids are collected first because each drop changes the queue, which would invalidate a
    // loop running over it.
    std::vector<int> ids;
    for (const Request& r : queue_) {
        if (r.brokerId != 0) ids.push_back(r.brokerId);
    }
    // Unanswered: nothing reaches a broker that is gone or replaced.
    broker_ = nullptr;
    for (int id : ids) dropBrokerRequest(id);
}

void DialogHost::enqueue(Request request) {
    queue_.push_back(std::move(request));
    emit pendingChanged();
    // While a dialog is up, the new request just waits; complete brings it on later.
    if (!shown_) showNext();
}

void DialogHost::showNext() {
    if (queue_.empty()) {
        if (shown_) {
            shown_ = false;
            emit currentChanged();
        }
        return;
    }
    Request& r = queue_.front();
    auto* route =
        new RouteHandle(r.isMessage ? QStringLiteral("message") : contentName(r.content), nullptr, this);
    route->setCloser([this, weak = QPointer<RouteHandle>(route)](RouteResult result) {
        // Only the handle of the dialog now showing may end it. A late close from an earlier
        // dialog finds a different current route, or none, and is ignored.
        if (weak && weak == this->route()) complete(std::move(result));
    });
    r.route = route;
    shown_ = true;
    emit currentChanged();
}

// Ends the shown dialog. Does nothing when none is shown, so a second close arriving before the
// next dialog appears can't consume a waiting request.
void DialogHost::complete(RouteResult result) {
    if (!active()) return;
    // The request leaves the queue before its future completes. A broker request that is still
    // open may then be queued again by its completion callback; with the old entry still present,
    // the duplicate check would refuse it.
    Request r = std::move(queue_.front());
    queue_.pop_front();
    shown_ = false;
    if (r.route) {
        r.route->finish(result);
        r.route->deleteLater();
    }
    emit pendingChanged();
    emit currentChanged();
    r.done.complete(std::move(result));
    // The next request shows after the layer has taken the change.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A completion callback may have queued a request and shown the front one already.
            // Showing again would replace that dialog's handle.
            if (!shown_) showNext();
        },
        Qt::QueuedConnection);
}

Future<RouteResult> DialogHost::showCommonDialog(const QVariant& content, const QVariantMap& properties,
                                                 bool dismissible, bool filter) {
    Request r;
    r.content = resolveContent(content);
    r.properties = properties;
    r.filter = filter;
    r.message.dismissible = dismissible;
    // The future is taken before the request is moved into the queue.
    Future<RouteResult> f = r.done.future();
    enqueue(std::move(r));
    return f;
}

Future<std::optional<bool>> DialogHost::showMessage(const MessageBoxOptions& options) {
    Request r;
    r.isMessage = true;
    r.message = options;
    r.filter = true;
    Completer<std::optional<bool>> answer;
    Future<RouteResult> f = r.done.future();
    // Translates the generic result into three outcomes: a value becomes true or false, while no
    // value or a failure becomes none. So Cancel, which gives false, stays distinct from a
    // dismissal.
    f.onCompleted([f, answer] {
        const RouteResult v = f.isFailed() ? std::nullopt : f.result();
        answer.complete(v ? std::optional<bool>(v->toBool()) : std::nullopt);
    });
    enqueue(std::move(r));
    return answer.future();
}

QJSValue DialogHost::dialog(const QVariant& content, const QVariantMap& properties, bool dismissible,
                            bool filter) {
    return promiseFor(this, showCommonDialog(content, properties, dismissible, filter));
}

QJSValue DialogHost::messageBox(const QString& message, const QVariantMap& options) {
    MessageBoxOptions o;
    o.message = message;
    o.title = options.value(QStringLiteral("title")).toString();
    o.confirmText = options.value(QStringLiteral("confirmText")).toString();
    o.cancelText = options.value(QStringLiteral("cancelText")).toString();
    // Both flags default to true when the key is missing, whereas a missing text stays empty.
    o.cancelable = options.value(QStringLiteral("cancelable"), true).toBool();
    o.dismissible = options.value(QStringLiteral("dismissible"), true).toBool();
    const Future<std::optional<bool>> answer = showMessage(o);
    const JsDeferred deferred = JsDeferred::make(qjsEngine(this));
    answer.onCompleted([answer, deferred] {
        const std::optional<bool> v = answer.isFailed() ? std::nullopt : answer.result();
        deferred.settle(v ? QVariant(*v) : QVariant());
    });
    return deferred.promise;
}

void DialogHost::finish(const QVariant& result) {
    // Only an invalid value means no result; a valid false is kept as an answer.
    complete(result.isValid() ? RouteResult(result) : RouteResult());
}

void DialogHost::dismiss() {
    // Activity is tested first because reading the front of an empty queue is undefined.
    if (!active() || !queue_.front().message.dismissible) return;
    complete(std::nullopt);
}

// ---------------------------------------------------------------------------
// Message bar

MessageBarHost::MessageBarHost(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(4000);
    connect(&timer_, &QTimer::timeout, this, &MessageBarHost::next);
}

void MessageBarHost::setDuration(int ms) {
    if (ms == timer_.interval()) return;
    // Setting the interval of a running timer restarts it, so the text on show gets the whole new
    // duration from now. The equality test above keeps an unchanged value from extending it.
    timer_.setInterval(ms);
    emit durationChanged();
}

void MessageBarHost::show(const QString& text) {
    queue_.push_back(text);
    // The timer starts only when the bar was idle, so a new text doesn't prolong the current one.
    // With 4 seconds each, A at 0 s and B at 1 s show from 0 to 4 s and from 4 to 8 s.
    if (!showing_) {
        showing_ = true;
        timer_.start();
    }
    // Sent even when the visible text stays the same, because the pending count shares this
    // signal.
    emit currentChanged();
}

void MessageBarHost::next() {
    // Closing the last text early leaves the timer running. Its timeout then lands here with
    // nothing showing, and without this test it would pop an empty queue.
    if (!showing_) return;
    queue_.pop_front();
    showing_ = !queue_.empty();
    // Restarting gives the next text its full time, even when the previous one was closed early.
    if (showing_) timer_.start();
    emit currentChanged();
}

}  // namespace brisel
