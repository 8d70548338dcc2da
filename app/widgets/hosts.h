#pragma once

// The hosts of the window's overlay layer: sheets (bottom and side sheets,
// or pushed pages), dialogs (one at a time, in order of request) and the
// message bar (transient texts, one at a time, in order of arrival). Each is
// a C++ queue or decision that C++ and QML callers share; the QML layers
// (SheetLayer, DialogLayer, MessageBar) only show what the host holds and
// report how it ended.

#include "app/common/async/future.h"
#include "app/state/dialog_broker.h"
#include "app/widgets/navigator.h"

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace brisel {

// ---------------------------------------------------------------------------
// Sheets

// Views up to this width are mobile: bottom sheets and pushed pages.
inline constexpr double kMobileMaxWidth = 600;
inline constexpr double kSideSheetMaxWidth = 360;

struct SheetOptions {
    std::optional<double> maxWidth;  // side sheet; 360 when absent
    bool isScrollControlled = false;
    std::optional<QColor> backgroundColor;
    static SheetOptions fromMap(const QVariantMap& map);
};

struct ExtendOptions {
    std::optional<double> maxWidth;
    bool blur = true;
    bool forceFull = false;
    static ExtendOptions fromMap(const QVariantMap& map);
};

// Where content goes: 0 page, 1 bottom sheet, 2 side sheet (SheetType).
int sheetKind(bool mobile);
int extendKind(bool mobile, bool forceFull);

// The part of a sheet's barrier that accessibility tools see (and activate
// to close the sheet): the barrier less the panel's strip along its edge,
// the bottom edge for a bottom sheet, the right edge for a side sheet. It
// follows the panel's reported size, not its animated place.
QRectF sheetBarrierRegion(int type, const QSizeF& barrier, const QSizeF& panel);

class SheetHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The width of the application's view; the mobile flag follows it
    // unless a reader of the global state is installed.
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)
    Q_PROPERTY(brisel::Navigator* navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)
  public:
    explicit SheetHost(QObject* parent = nullptr);

    double viewWidth() const { return viewWidth_; }
    void setViewWidth(double width);
    Navigator* navigator() const { return navigator_; }
    void setNavigator(Navigator* navigator);
    int openCount() const { return static_cast<int>(sheets_.size()); }

    // The global state's mobile flag, read once per call.
    void setMobileReader(std::function<bool()> reader) { mobileReader_ = std::move(reader); }
    bool isMobile() const;
    Q_INVOKABLE bool mobileNow() const { return isMobile(); }

    // Whether an "open" row grows into its page where it stands (the
    // container transform): in the mobile view, on a page, that is when no
    // sheet is showing. A row inside a sheet, or any row in a wider view,
    // goes through showExtend instead.
    Q_INVOKABLE bool opensInPlace() const;
    // Sheets that are open and not put away beneath a page.
    int shownCount() const;

    // content: a URL or route name (C++ and QML) or a Component (QML).
    Future<RouteResult> showSheet(const QVariant& content, const QVariantMap& properties,
                                  const SheetOptions& options);
    Future<RouteResult> showExtend(const QVariant& content, const QVariantMap& properties,
                                   const ExtendOptions& options);

    Q_INVOKABLE QJSValue sheet(const QVariant& content, const QVariantMap& properties = {},
                               const QVariantMap& options = {});
    Q_INVOKABLE QJSValue extend(const QVariant& content, const QVariantMap& properties = {},
                                const QVariantMap& options = {});

    // SheetLayer: the sheet's popup closed (a result set by the content, or
    // none when it was dismissed).
    Q_INVOKABLE void sheetClosed(brisel::RouteHandle* route);
    // sheetBarrierRegion for the sheet layer.
    Q_INVOKABLE QRectF barrierRegion(int type, double barrierWidth, double barrierHeight, double panelWidth,
                                     double panelHeight) const;

  signals:
    void viewWidthChanged();
    void navigatorChanged();
    void openCountChanged();
    // type: SheetType; options: maxWidth, isScrollControlled,
    // backgroundColor, blur.
    void openRequested(brisel::RouteHandle* route, int type, const QVariant& content,
                       const QVariantMap& properties, const QVariantMap& options);
    void closeRequested(brisel::RouteHandle* route);

  private:
    Future<RouteResult> open(int type, const QVariant& content, const QVariantMap& properties,
                             const QVariantMap& options);
    QJSValue promiseOf(const Future<RouteResult>& future);
    // Puts a sheet aside while a page pushed after it is on the stack, and
    // brings it back when that page has gone.
    void followStack();

    // Every open sheet, put aside or not, in the order they opened.
    struct OpenSheet {
        QPointer<RouteHandle> route;
        int depth = 0;  // the navigator's depth when the sheet opened
    };
    std::vector<OpenSheet> sheets_;
    std::function<bool()> mobileReader_;
    QPointer<Navigator> navigator_;
    QMetaObject::Connection depthChanged_;
    double viewWidth_ = 0;
};

// ---------------------------------------------------------------------------
// Dialogs

struct MessageBoxOptions {
    QString message;
    QString title;        // empty: the text of "tip"
    QString confirmText;  // empty: the text of "confirm"
    QString cancelText;   // empty: the text of "cancel"
    bool cancelable = true;
    bool dismissible = true;
};

// Also presents the requests of a DialogBroker (the global state's dialogs
// asked for by code that is not a view): each joins the queue when it is
// asked, and its button's value, or none when dismissed, goes back to the
// broker. A request answered elsewhere leaves the queue.
class DialogHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::DialogBroker* broker READ broker WRITE setBroker NOTIFY brokerChanged)
    Q_PROPERTY(bool active READ active NOTIFY currentChanged)
    Q_PROPERTY(bool isMessage READ isMessage NOTIFY currentChanged)
    // The shown request is the broker's: `request` holds its id, kind,
    // title, message (simple rich text), buttons, rows, dismissible, blur.
    Q_PROPERTY(bool isRequest READ isRequest NOTIFY currentChanged)
    Q_PROPERTY(QVariantMap request READ request NOTIFY currentChanged)
    Q_PROPERTY(QVariant content READ content NOTIFY currentChanged)
    Q_PROPERTY(QVariantMap properties READ properties NOTIFY currentChanged)
    Q_PROPERTY(bool dismissible READ dismissible NOTIFY currentChanged)
    Q_PROPERTY(bool filter READ filter NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY currentChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY currentChanged)
    Q_PROPERTY(bool cancelable READ cancelable NOTIFY currentChanged)
    Q_PROPERTY(brisel::RouteHandle* route READ route NOTIFY currentChanged)
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)
  public:
    explicit DialogHost(QObject* parent = nullptr);
    ~DialogHost() override;

    // Shows a dialog (a URL or a Component) in the dialog frame; completes
    // with what the dialog closes with, none when it was dismissed.
    Future<RouteResult> showCommonDialog(const QVariant& content, const QVariantMap& properties = {},
                                         bool dismissible = true, bool filter = true);
    // A message with Cancel and Confirm: true, false, none when dismissed.
    Future<std::optional<bool>> showMessage(const MessageBoxOptions& options);

    Q_INVOKABLE QJSValue dialog(const QVariant& content, const QVariantMap& properties = {},
                                bool dismissible = true, bool filter = true);
    // options: title, confirmText, cancelText, cancelable, dismissible.
    Q_INVOKABLE QJSValue messageBox(const QString& message, const QVariantMap& options = {});

    DialogBroker* broker() const { return broker_; }
    // Requests the broker already holds join the queue at once, oldest
    // first; those of a previous broker leave it unanswered.
    void setBroker(DialogBroker* broker);

    bool active() const { return !queue_.empty() && shown_; }
    bool isMessage() const { return active() && queue_.front().isMessage; }
    bool isRequest() const { return active() && queue_.front().brokerId != 0; }
    QVariantMap request() const { return isRequest() ? queue_.front().request : QVariantMap(); }
    QVariant content() const { return active() ? queue_.front().content : QVariant(); }
    QVariantMap properties() const { return active() ? queue_.front().properties : QVariantMap(); }
    bool dismissible() const { return active() && queue_.front().message.dismissible; }
    bool filter() const { return active() && queue_.front().filter; }
    QString message() const { return active() ? queue_.front().message.message : QString(); }
    QString title() const { return active() ? queue_.front().message.title : QString(); }
    QString confirmText() const { return active() ? queue_.front().message.confirmText : QString(); }
    QString cancelText() const { return active() ? queue_.front().message.cancelText : QString(); }
    bool cancelable() const { return active() && queue_.front().message.cancelable; }
    RouteHandle* route() const { return active() ? queue_.front().route.data() : nullptr; }
    int pending() const { return static_cast<int>(queue_.size()); }

    // DialogLayer: the shown dialog closed with a result (the content's own
    // close, or a message button).
    Q_INVOKABLE void finish(const QVariant& result);
    // DialogLayer: the barrier or Escape (ignored when not dismissible).
    Q_INVOKABLE void dismiss();

  signals:
    void brokerChanged();
    void currentChanged();
    void pendingChanged();

  private:
    struct Request {
        bool isMessage = false;
        int brokerId = 0;     // a broker's request: its id
        QVariantMap request;  // and its view form
        QVariant content;
        QVariantMap properties;
        bool filter = true;
        MessageBoxOptions message;
        QPointer<RouteHandle> route;
        Completer<RouteResult> done;
    };
    void enqueue(Request request);
    void complete(RouteResult result);
    void showNext();
    void enqueueBrokerRequest(const DialogRequest& request);
    // The broker's request left it (answered elsewhere, or the broker went).
    void dropBrokerRequest(int id);
    void dropBrokerRequests();

    std::deque<Request> queue_;
    bool shown_ = false;
    QPointer<DialogBroker> broker_;
    QMetaObject::Connection brokerRequested_;
    QMetaObject::Connection brokerAnswered_;
    QMetaObject::Connection brokerGone_;
};

// ---------------------------------------------------------------------------
// Message bar

class MessageBarHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(int pending READ pending NOTIFY currentChanged)
  public:
    explicit MessageBarHost(QObject* parent = nullptr);

    QString current() const { return showing_ ? queue_.front() : QString(); }
    bool showing() const { return showing_; }
    int duration() const { return timer_.interval(); }
    void setDuration(int ms);
    int pending() const { return static_cast<int>(queue_.size()); }

    // Queues a text; each shows for `duration` (4 s), one at a time.
    Q_INVOKABLE void show(const QString& text);
    // The bar was closed early (its close action).
    Q_INVOKABLE void next();

  signals:
    void currentChanged();
    void durationChanged();

  private:
    std::deque<QString> queue_;
    QTimer timer_;
    bool showing_ = false;
};

}  // namespace brisel
