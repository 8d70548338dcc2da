#pragma once

// The checks of the one-value dialogs: a field's error for its text (the
// caller's check first, then the empty check), the unique-entry check of the
// editors, and the button set of the input dialog. Texts are never trimmed.

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisel {

// "emptyTip" with the field's name (the text of `nameKey`) when `text` is
// empty; blanks are not empty.
QString emptyFieldError(const QString& text, const QString& nameKey);

// The error of an editor's unique check: none when no entry of `taken` is
// `text`, or when `text` is the edited entry's own text (`own`, absent when
// adding); else "existsTip" with the field's name.
QString uniqueFieldError(const QStringList& taken, const QString& text, const std::optional<QString>& own,
                         const QString& nameKey);

// The input dialog's first button, decided once when it opens: Cancel when
// there is no reset value or the text equals it, else Reset.
enum class InputFirstAction { Cancel, Reset };
InputFirstAction inputFirstAction(const QString& value, const std::optional<QString>& resetValue);

// A check of one text in C++: an error text, or an empty text when valid.
class FieldValidator : public QObject {
    Q_OBJECT
    QML_ELEMENT
  public:
    using QObject::QObject;
    Q_INVOKABLE virtual QString check(const QString& text) const;
};

// The editors' check that an entry (a list text, or a map key) is new.
class UniqueValidator : public FieldValidator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList taken MEMBER taken_ NOTIFY changed)
    Q_PROPERTY(QString own READ own WRITE setOwn NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString nameKey MEMBER nameKey_ NOTIFY changed)
  public:
    explicit UniqueValidator(QObject* parent = nullptr);
    UniqueValidator(QStringList taken, std::optional<QString> own, QString nameKey,
                    QObject* parent = nullptr);

    QString own() const { return own_.value_or(QString()); }
    void setOwn(const QString& own);
    bool editing() const { return own_.has_value(); }
    QString check(const QString& text) const override;

  signals:
    void changed();

  private:
    QStringList taken_;
    std::optional<QString> own_;
    QString nameKey_ = QStringLiteral("value");
};

// One text field of a dialog. The error follows the text; it is shown once
// the user has edited the field or a submit has checked it, and from then on
// as the user types.
class DialogField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // A FieldValidator, a function from the text to an error text, or
    // nothing.
    Q_PROPERTY(QJSValue validator READ validator WRITE setValidator NOTIFY validatorChanged)
    // The catalogue key of the field's name ("key", "value"): an empty text
    // is refused with "emptyTip". Empty: any text passes this check.
    Q_PROPERTY(QString emptyNameKey READ emptyNameKey WRITE setEmptyNameKey NOTIFY validatorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY errorChanged)
    Q_PROPERTY(QString shownError READ shownError NOTIFY errorChanged)
  public:
    explicit DialogField(QObject* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QJSValue validator() const { return validator_; }
    void setValidator(const QJSValue& validator);
    QString emptyNameKey() const { return emptyNameKey_; }
    void setEmptyNameKey(const QString& key);

    QString error() const;
    bool errorShown() const { return shown_; }
    QString shownError() const { return shown_ ? error() : QString(); }

    // The user changed the text (TextField.textEdited).
    Q_INVOKABLE void edit(const QString& text);
    // Shows the error from now on; answers whether the text is valid.
    Q_INVOKABLE bool validate();
    // The text cut to `maxLength` (no limit below 0), as the input limits do.
    Q_INVOKABLE QString limited(const QString& text, int maxLength) const;

  signals:
    void textChanged();
    void validatorChanged();
    void errorChanged();

  private:
    QString text_;
    QJSValue validator_;
    QString emptyNameKey_;
    bool shown_ = false;
};

class DialogRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // resetValue: undefined or null when the dialog has none.
    Q_INVOKABLE bool showsReset(const QString& value, const QVariant& resetValue) const;
    // The index of `value` in `options`, -1 when it is not there.
    Q_INVOKABLE int indexOf(const QVariantList& options, const QVariant& value) const;
};

}  // namespace brisel
