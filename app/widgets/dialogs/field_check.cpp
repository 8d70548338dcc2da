/*
 * Computes the errors and button choices of dialog fields. A DialogField holds the text and works
 * its error out afresh on each read, asking its validator first and the empty check second.
 * Changing the text, validator or name key therefore only has to emit errorChanged for readers to
 * ask again. UniqueValidator is one such validator, and DialogRules offers QML the reset decision
 * and an option lookup.
 */
#include "app/widgets/dialogs/field_check.h"

#include "app/l10n/app_localizations.h"
#include "app/theme/view_utils.h"

#include <QJSEngine>
#include <QtQml/qqml.h>

#include <utility>

namespace brisel {

namespace {

QString named(const QString& templateKey, const QString& nameKey) {
    return AppLocalizations::format(templateKey, l10n::MessageArgument(AppLocalizations::lookup(nameKey)));
}

std::optional<QString> optionalText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    // A script's undefined or null arrives as a valid variant holding a QJSValue, which the test
    // above lets through, so it is unwrapped and tested again.
    if (value.canConvert<QJSValue>()) {
        const QJSValue js = value.value<QJSValue>();
        if (js.isUndefined() || js.isNull()) return std::nullopt;
        return js.toString();
    }
    return value.toString();
}

}  // namespace

QString emptyFieldError(const QString& text, const QString& nameKey) {
    if (!text.isEmpty() || nameKey.isEmpty()) return {};
    return named(QStringLiteral("emptyTip"), nameKey);
}

QString uniqueFieldError(const QStringList& taken, const QString& text, const std::optional<QString>& own,
                         const QString& nameKey) {
    // This comes before the lookup because `taken` may hold the edited entry itself. With taken
    // {a, b} and own a, the text a passes, b is refused and c passes. Case counts, so A passes
    // too.
    if (own && *own == text) return {};
    if (!taken.contains(text)) return {};
    return named(QStringLiteral("existsTip"), nameKey);
}

InputFirstAction inputFirstAction(const QString& value, const std::optional<QString>& resetValue) {
    if (!resetValue || *resetValue == value) return InputFirstAction::Cancel;
    return InputFirstAction::Reset;
}

// ---------------------------------------------------------------------------

QString FieldValidator::check(const QString&) const { return {}; }

UniqueValidator::UniqueValidator(QObject* parent) : FieldValidator(parent) {}

UniqueValidator::UniqueValidator(QStringList taken, std::optional<QString> own, QString nameKey,
                                 QObject* parent)
    : FieldValidator(parent), taken_(std::move(taken)), own_(std::move(own)), nameKey_(std::move(nameKey)) {}

void UniqueValidator::setOwn(const QString& own) {
    // An empty text still counts as an own text: editing() is true from here on.
    own_ = own;
    emit changed();
}

QString UniqueValidator::check(const QString& text) const {
    return uniqueFieldError(taken_, text, own_, nameKey_);
}

// ---------------------------------------------------------------------------

DialogField::DialogField(QObject* parent) : QObject(parent) {}

void DialogField::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged();
    emit errorChanged();
}

void DialogField::setValidator(const QJSValue& validator) {
    // Values are not compared, so assigning the same validator again signals again.
    validator_ = validator;
    emit validatorChanged();
    emit errorChanged();
}

void DialogField::setEmptyNameKey(const QString& key) {
    if (key == emptyNameKey_) return;
    emptyNameKey_ = key;
    emit validatorChanged();
    emit errorChanged();
}

QString DialogField::error() const {
    QString own;
    if (validator_.isQObject()) {
        if (auto* check = qobject_cast<FieldValidator*>(validator_.toQObject())) own = check->check(text_);
    } else if (validator_.isCallable()) {
        QJSValue fn = validator_;
        const QJSValue answer = fn.call({QJSValue(text_)});
        if (answer.isError()) {
            // A check that throws is logged and counts as no objection; the empty check below
            // still runs.
            qWarning().noquote() << "[APP] field check failed:" << answer.toString();
        } else if (!answer.isUndefined() && !answer.isNull()) {
            // Without the test above, a function returning nothing would show the word "undefined"
            // as its error.
            own = answer.toString();
        }
    }
    if (!own.isEmpty()) return own;
    return emptyFieldError(text_, emptyNameKey_);
}

void DialogField::edit(const QString& text) {
    const bool wasShown = shown_;
    // Set before any signal, since listeners read shownError at once and would still get an empty
    // text. An unchanged text signals only when this call is what made the error visible.
    shown_ = true;
    if (text != text_) {
        setText(text);
    } else if (!wasShown) {
        emit errorChanged();
    }
}

bool DialogField::validate() {
    if (!shown_) {
        shown_ = true;
        emit errorChanged();
    }
    return error().isEmpty();
}

QString DialogField::limited(const QString& text, int maxLength) const {
    if (maxLength < 0) return text;
    TextInputFormatter limit;
    limit.setMaxLength(maxLength);
    return limit.format(text);
}

// ---------------------------------------------------------------------------

bool DialogRules::showsReset(const QString& value, const QVariant& resetValue) const {
    return inputFirstAction(value, optionalText(resetValue)) == InputFirstAction::Reset;
}

int DialogRules::indexOf(const QVariantList& options, const QVariant& value) const {
    for (qsizetype i = 0; i < options.size(); ++i) {
        // Variants of different number types compare by value, so 2 finds 2.0. With duplicates the
        // first index wins.
        if (options.at(i) == value) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace brisel
