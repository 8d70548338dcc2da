#pragma once

// The personal page: the header by account kind (guest or e-mail account,
// with or without loaded user information), the plan card by plan class,
// the quick actions and service grid, the update check (one at a time), and
// logout. The guest flag and id are read once when the page opens; the user
// information is followed for the page's whole life. The help site is the
// backend's own: the navigation entry "常见问题" of its client configuration,
// read when the page opens; without one the grid has no help tile.

#include "app/custom/center/rules/center_rules.h"
#include "app/custom/models/user_info.h"
#include "app/custom/pages/account_pages.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace brisel {

class Auth;

class PersonalPageModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(bool olive READ olive NOTIFY changed)
    Q_PROPERTY(bool loggedOutAvatar READ loggedOutAvatar NOTIFY changed)
    Q_PROPERTY(QString accountKind READ accountKind NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString pillText READ pillText NOTIFY changed)
    Q_PROPERTY(bool pillDim READ pillDim NOTIFY changed)
    Q_PROPERTY(bool member READ member NOTIFY changed)
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY changed)
    Q_PROPERTY(QString watermark READ watermark NOTIFY changed)
    Q_PROPERTY(QString renewText READ renewText NOTIFY changed)
    Q_PROPERTY(QString remaining READ remaining NOTIFY changed)
    Q_PROPERTY(bool hidePurchase READ hidePurchase NOTIFY changed)
    Q_PROPERTY(bool checkingUpdate READ checkingUpdate NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    // The service grid in order: {icon, label, action} per tile.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(QUrl helpSite READ helpSite NOTIFY tilesChanged)
    // The configuration has answered (or failed): the grid is final.
    Q_PROPERTY(bool helpSiteKnown READ helpSiteKnown NOTIFY tilesChanged)

  public:
    static constexpr const char* kShopRoute = "custom/shop";
    static constexpr const char* kToolsRoute = "custom/tools";
    static constexpr const char* kAboutRoute = "custom/about";
    // The label of the help tile, and the description of the client
    // configuration's navigation entry that gives its address.
    static constexpr const char* kHelpLabel = "常见问题";
    // The grid's two public sites.
    static constexpr const char* kIpLookupSite = "https://ip.sb/";
    static constexpr const char* kSpeedTestSite = "https://fast.com/";

    explicit PersonalPageModel(QObject* parent = nullptr);
    ~PersonalPageModel() override;

    bool isGuest() const { return isGuest_; }
    bool hasUser() const { return info_.has_value(); }
    bool olive() const { return header_.olive; }
    bool loggedOutAvatar() const { return header_.loggedOutAvatar; }
    QString accountKind() const { return header_.kind; }
    QString displayName() const { return header_.name; }
    QString pillText() const { return header_.pill; }
    bool pillDim() const { return header_.pillDim; }
    bool member() const { return card_.member; }
    QString planTitle() const { return card_.title; }
    QString watermark() const { return card_.watermark; }
    QString renewText() const { return card_.renewText; }
    QString remaining() const { return card_.remaining; }
    bool hidePurchase() const { return false; }
    bool checkingUpdate() const { return checkingUpdate_; }
    QString versionLine() const;
    QVariantList tiles() const;
    QUrl helpSite() const { return helpSite_; }
    bool helpSiteKnown() const { return helpSiteKnown_; }

    Q_INVOKABLE void back();
    Q_INVOKABLE void pillTapped();
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void openShop();
    Q_INVOKABLE void openShare();
    Q_INVOKABLE void openWebNavi();
    Q_INVOKABLE void openTools();
    Q_INVOKABLE void openAbout();
    // What a tile of the grid does, by its action.
    Q_INVOKABLE void activateTile(const QString& action);
    // 0 help (when the backend gives one), 1 IP lookup, 2 speed test.
    Q_INVOKABLE void openSite(int which);
    Q_INVOKABLE void openCustomerService();
    Q_INVOKABLE void checkUpdate();

  signals:
    void changed();
    void browserRequested(const QUrl& url);
    // The update check ended (tests).
    void updateCheckDone();
    void tilesChanged();

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private:
    void readUser();
    void rebuild();
    QCoro::Task<> customerService();
    QCoro::Task<> runUpdateCheck();
    QCoro::Task<> loadHelpSite();
    void setHelpSite(const QUrl& url, bool known = true);

    bool isGuest_ = false;
    std::int64_t guestUserId_ = 0;
    std::optional<UserInfo> info_;
    center::PersonalHeader header_;
    center::PlanCard card_;
    bool checkingUpdate_ = false;
    bool fetchingSupport_ = false;
    QUrl helpSite_;
    bool helpSiteKnown_ = false;
    QPointer<Auth> auth_;
};

}  // namespace brisel
