/*
 * Turns a QML map into a DialogRequest, opens it with the broker and records the answer as text
 * when its future completes.
 */
#include "tests/widgets/support/broker_probe.h"

namespace brisel::test {

BrokerProbe::BrokerProbe(QObject* parent) : QObject(parent) {}

int BrokerProbe::ask(const QVariantMap& request) {
    DialogRequest r;
    const QString kind = request.value(QStringLiteral("kind")).toString();
    // A kind that is missing or unknown becomes a message.
    r.kind = kind == QLatin1String("disclaimer") ? DialogKind::disclaimer
             : kind == QLatin1String("list")     ? DialogKind::list
                                                 : DialogKind::message;
    r.title = request.value(QStringLiteral("title")).toString();
    r.message = DialogRequest::plainToRich(request.value(QStringLiteral("message")).toString());
    for (const QVariant& b : request.value(QStringLiteral("buttons")).toList()) {
        const QVariantMap m = b.toMap();
        r.buttons.push_back(
            {m.value(QStringLiteral("text")).toString(), m.value(QStringLiteral("value")).toBool()});
    }
    for (const QVariant& row : request.value(QStringLiteral("rows")).toList()) {
        const QVariantMap m = row.toMap();
        r.rows.push_back(
            {m.value(QStringLiteral("title")).toString(), m.value(QStringLiteral("subtitle")).toString()});
    }
    // The default is given because a missing entry would otherwise read as false.
    r.dismissible = request.value(QStringLiteral("dismissible"), true).toBool();
    r.blur = request.value(QStringLiteral("blur"), true).toBool();
    const Future<DialogAnswer> answer = broker_.open(std::move(r));
    answer.onCompleted([this, answer] {
        // A failed future counts as no answer. The answer has three states, so having no value has
        // to be tested before its true or false is read.
        const DialogAnswer a = answer.isFailed() ? std::nullopt : answer.result();
        answers_.append(!a ? QStringLiteral("none") : *a ? QStringLiteral("true") : QStringLiteral("false"));
        emit answersChanged();
    });
    // The request just opened is the last one pending, so the id is taken from there; this relies
    // on it not having been answered yet.
    return broker_.pending().back().id;
}

}  // namespace brisel::test
