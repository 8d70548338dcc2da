#pragma once

// Dialogs asked for by code that is not a view. A request (title, message,
// buttons, ...) goes to whoever presents dialogs: the root view in the
// program, a scripted host in tests. The asking coroutine waits until the
// presenter answers true or false (a button) or none (dismissed).

#include "app/common/async/future.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace brisel {

// true or false for a button, none for a dismissal.
using DialogAnswer = std::optional<bool>;

enum class DialogKind {
    message,     // a title, a message and its buttons
    disclaimer,  // the terms of use, never dismissible
    list,        // rows of a title and a subtitle (per-item failures)
};

struct DialogButton {
    QString text;
    bool value = true;  // the answer of a press
    friend bool operator==(const DialogButton&, const DialogButton&) = default;
};

struct DialogRow {
    QString title;
    QString subtitle;
    friend bool operator==(const DialogRow&, const DialogRow&) = default;
};

struct DialogRequest {
    int id = 0;  // given by the broker
    DialogKind kind = DialogKind::message;
    QString title;
    // Simple rich text (bold, italic, line breaks). Text from outside goes
    // through plainToRich first, so it shows as typed and loads nothing.
    QString message;
    std::vector<DialogButton> buttons;  // in the order shown
    std::vector<DialogRow> rows;        // for DialogKind::list
    bool dismissible = true;            // a tap beside it or Escape answers none
    bool blur = true;                   // the window behind is blurred

    // The form the views read: id, kind ("message", "disclaimer", "list"),
    // title, message, buttons [{text, value}], rows [{title, subtitle}],
    // dismissible, blur.
    QVariantMap toVariant() const;
    // Escapes markup and turns line breaks into <br>.
    static QString plainToRich(const QString& text);
};

QString dialogKindName(DialogKind kind);

class DialogBroker : public QObject {
    Q_OBJECT
    // Open requests, oldest first; the view shows the newest on top.
    Q_PROPERTY(QVariantList pending READ pendingVariant NOTIFY pendingChanged)

  public:
    explicit DialogBroker(QObject* parent = nullptr);
    // Requests still open are answered none.
    ~DialogBroker() override;

    // Opens the request and waits for its answer.
    QCoro::Task<DialogAnswer> ask(DialogRequest request);
    // Opens the request; the future completes with its answer.
    Future<DialogAnswer> open(DialogRequest request);

    // From the presenter: true or false (a button), null or undefined (a
    // dismissal, refused for a request that is not dismissible). An unknown
    // or already answered id is ignored. Answers whether it was taken.
    Q_INVOKABLE bool answer(int id, const QVariant& value);
    Q_INVOKABLE bool dismiss(int id) { return answer(id, QVariant()); }

    std::vector<DialogRequest> pending() const;

  signals:
    void requested(const brisel::DialogRequest& request);
    void answered(int id, const brisel::DialogAnswer& answer);
    void pendingChanged();

  private:
    QVariantList pendingVariant() const;
    bool settle(int id, DialogAnswer answer);

    struct Open {
        DialogRequest request;
        Completer<DialogAnswer> completer;
    };
    int nextId_ = 1;
    std::map<int, Open> open_;
};

}  // namespace brisel

Q_DECLARE_METATYPE(brisel::DialogRequest)
Q_DECLARE_METATYPE(brisel::DialogAnswer)
