#pragma once

// The edition's about page: the terms open in the in-app browser at the
// account backend's address followed by "/tos". While that address is not
// known yet, the page waits for the backend's discovery; when discovery
// finds none, it says so instead of opening an address without a host.

#include "app/custom/pages/account_pages.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class EditionAboutPageModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)

  public:
    using AccountPageModel::AccountPageModel;

    bool waiting() const { return waiting_; }

    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void back() { closePage(); }

    // The terms address over a base address; empty without one.
    static QString termsUrl(const QString& baseUrl);
    static QString noAddressText() { return QStringLiteral("获取服务器地址失败，请稍后重试！"); }

  signals:
    void waitingChanged();

  protected:
    void attach(AccountFlows&) override {}

  private:
    void setWaiting(bool waiting);
    bool waiting_ = false;
};

}  // namespace brisel
