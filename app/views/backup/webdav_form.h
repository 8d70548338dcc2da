#pragma once

// The WebDAV target form: address, account and password, checked only when
// saved. A plain-http address is saved only after the user agreed that the
// account, the password and every backup would cross the network
// unencrypted; schemes other than http and https are refused.

#include "app/models/dav_props.h"
#include "app/state/cell.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace brisel {

struct WebDavFormErrors {
    QString address;
    QString account;
    QString password;
    bool ok() const { return address.isEmpty() && account.isEmpty() && password.isEmpty(); }
};

// The field limits.
inline constexpr int kDavAddressLimit = 2048;
inline constexpr int kDavAccountLimit = 128;
inline constexpr int kDavPasswordLimit = 512;

// The checks of the three fields, with their messages.
WebDavFormErrors checkWebDavForm(const QString& address, const QString& account, const QString& password);
// Whether saving `address` needs the unencrypted-transfer question.
bool isPlainHttp(const QString& address);

class WebDavFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY passwordHiddenChanged)
    // Editing a stored target (Delete is offered) rather than a new one.
    Q_PROPERTY(bool editing READ editing NOTIFY fieldsChanged)
    Q_PROPERTY(QString addressError READ addressError NOTIFY errorsChanged)
    Q_PROPERTY(QString accountError READ accountError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int addressLimit READ addressLimit CONSTANT)
    Q_PROPERTY(int accountLimit READ accountLimit CONSTANT)
    Q_PROPERTY(int passwordLimit READ passwordLimit CONSTANT)

  public:
    // Starts from the running client's stored target.
    explicit WebDavFormModel(QObject* parent = nullptr);
    WebDavFormModel(Cell<std::optional<DAVProps>>& cell, QObject* parent = nullptr);
    ~WebDavFormModel() override;

    // The form edits `target` (none: a new one).
    void load(std::optional<DAVProps> target);
    // Starts again from the stored target (the dialog's Edit), or empty
    // (Bind) when `fresh`.
    Q_INVOKABLE void start(bool fresh);

    QString address() const { return address_; }
    void setAddress(const QString& text);
    QString account() const { return account_; }
    void setAccount(const QString& text);
    QString password() const { return password_; }
    void setPassword(const QString& text);
    bool passwordHidden() const { return passwordHidden_; }
    void setPasswordHidden(bool hidden);
    bool editing() const { return original_.has_value(); }
    QString addressError() const { return errors_.address; }
    QString accountError() const { return errors_.account; }
    QString passwordError() const { return errors_.password; }
    bool busy() const { return busy_; }
    int addressLimit() const { return kDavAddressLimit; }
    int accountLimit() const { return kDavAccountLimit; }
    int passwordLimit() const { return kDavPasswordLimit; }

    // The address field's message for `text`, empty when it passes.
    Q_INVOKABLE QString addressProblem(const QString& text) const {
        return checkWebDavForm(text, QStringLiteral("-"), QStringLiteral("-")).address;
    }

    // Checks and stores; `done` when the form may close.
    Q_INVOKABLE void submit();
    // Stores no target; `done`.
    Q_INVOKABLE void remove();
    // True when stored, false when refused or declined.
    QCoro::Task<bool> submitTask();

  signals:
    void fieldsChanged();
    void passwordHiddenChanged();
    void errorsChanged();
    void busyChanged();
    void done();

  private:
    void setErrors(WebDavFormErrors errors);
    void setBusy(bool busy);

    Cell<std::optional<DAVProps>>* cell_ = nullptr;
    std::optional<DAVProps> original_;
    QString address_;
    QString account_;
    QString password_;
    bool passwordHidden_ = true;
    bool busy_ = false;
    WebDavFormErrors errors_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
