/*
 * Keeps each dialog request in a map from open until it is settled, and completes the asker's
 * future with the answer. ask is a coroutine wrapped around open; the presenter's reply enters
 * through answer, which checks it and passes it to settle. Settling takes the entry out first,
 * then signals, then completes, so an id is settled at most once.
 */
#include "app/state/dialog_broker.h"

namespace brisel {

QString dialogKindName(DialogKind kind) {
    switch (kind) {
        case DialogKind::message:
            return QStringLiteral("message");
        case DialogKind::disclaimer:
            return QStringLiteral("disclaimer");
        case DialogKind::list:
            return QStringLiteral("list");
    }
    return QStringLiteral("message");
}

QVariantMap DialogRequest::toVariant() const {
    QVariantList buttonList;
    for (const DialogButton& button : buttons) {
        buttonList.append(
            QVariantMap{{QStringLiteral("text"), button.text}, {QStringLiteral("value"), button.value}});
    }
    QVariantList rowList;
    for (const DialogRow& row : rows) {
        rowList.append(
            QVariantMap{{QStringLiteral("title"), row.title}, {QStringLiteral("subtitle"), row.subtitle}});
    }
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), dialogKindName(kind)},
        {QStringLiteral("title"), title},
        {QStringLiteral("message"), message},
        {QStringLiteral("buttons"), buttonList},
        {QStringLiteral("rows"), rowList},
        {QStringLiteral("dismissible"), dismissible},
        {QStringLiteral("blur"), blur},
    };
}

QString DialogRequest::plainToRich(const QString& text) {
    // Escaping comes first, or the inserted break tags would be escaped too.
    QString rich = text.toHtmlEscaped();
    // The pair is replaced before the lone newline; otherwise a carriage return would be left in
    // front of the break.
    rich.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    rich.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return rich;
}

DialogBroker::DialogBroker(QObject* parent) : QObject(parent) {
    qRegisterMetaType<DialogRequest>();
    qRegisterMetaType<DialogAnswer>();
}

DialogBroker::~DialogBroker() {
    // Waiters resume later, from the event loop, with a dismissal.
    std::map<int, Open> open;
    open.swap(open_);
    for (auto& [id, entry] : open) {
        entry.completer.complete(std::nullopt);
    }
}

Future<DialogAnswer> DialogBroker::open(DialogRequest request) {
    request.id = nextId_++;
    Completer<DialogAnswer> completer;
    Future<DialogAnswer> future = completer.future();
    // A copy for the signal: the original moves into the map, and a slot that answers during the
    // signals erases that entry.
    const DialogRequest shown = request;
    // Stored before either signal, so a presenter answering from inside its slot finds the id.
    open_.emplace(request.id, Open{std::move(request), std::move(completer)});
    emit pendingChanged();
    emit requested(shown);
    return future;
}

QCoro::Task<DialogAnswer> DialogBroker::ask(DialogRequest request) {
    Future<DialogAnswer> answer = open(std::move(request));
    const DialogAnswer result = co_await answer;
    co_return result;
}

bool DialogBroker::answer(int id, const QVariant& value) {
    const auto found = open_.find(id);
    if (found == open_.end()) {
        return false;
    }
    // QML undefined arrives as an invalid variant and null as a null one; both mean a dismissal.
    if (!value.isValid() || value.isNull()) {
        if (!found->second.request.dismissible) {
            return false;
        }
        return settle(id, std::nullopt);
    }
    return settle(id, value.toBool());
}

bool DialogBroker::settle(int id, DialogAnswer answer) {
    // The node keeps the completer alive while the id is already gone, so a slot answering the
    // same id again gets false.
    auto node = open_.extract(id);
    if (node.empty()) {
        return false;
    }
    emit pendingChanged();
    emit answered(id, answer);
    node.mapped().completer.complete(answer);
    return true;
}

std::vector<DialogRequest> DialogBroker::pending() const {
    std::vector<DialogRequest> requests;
    requests.reserve(open_.size());
    // Ids are handed out in rising order, so key order is opening order.
    for (const auto& [id, entry] : open_) {
        requests.push_back(entry.request);
    }
    return requests;
}

QVariantList DialogBroker::pendingVariant() const {
    QVariantList list;
    for (const auto& [id, entry] : open_) {
        list.append(entry.request.toVariant());
    }
    return list;
}

}  // namespace brisel
