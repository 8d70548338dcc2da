#pragma once

// The web directory (a banner carousel, the categories of the icon table and
// the first popular sites) and its category page (the ranking of every
// popular site, the sites per category, the web search). Each page makes
// its own directory cell when it opens. Sites and banners open in the
// in-app browser page; an empty address opens nothing.

#include "app/custom/center/rules/center_rules.h"
#include "app/custom/models/web_navi.h"
#include "app/custom/pages/account_pages.h"
#include "app/custom/providers/navi.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace brisel {

namespace web_navi_rules {
inline constexpr int kHotShown = 20;
// The web search's query address, the home page's search engine; the
// encoded text is appended.
inline constexpr const char* kSearchAddress = center::kSearchPrefix;
// The category's icon in the asset folder ("images/custom/ic_class_ai.png"),
// empty for a name outside the icon table.
QString categoryIcon(const QString& name);
// The search address of a typed text (trimmed, percent-encoded as a URI
// component); empty when nothing is left.
QString searchUrl(const QString& typed);
// The index of the first category named `name`; 0 when none is.
int initialCategoryIndex(const std::vector<WebNaviClass>& categories, const QString& name);
}  // namespace web_navi_rules

// Sites in order with their place (from 1).
class SiteListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

  public:
    enum Role { NameRole = Qt::UserRole + 1, ImageRole, UrlRole, ContentRole, PlaceRole, PopularRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setSites(std::vector<WebNaviClassApp> sites);
    const std::vector<WebNaviClassApp>& sites() const { return sites_; }

  private:
    std::vector<WebNaviClassApp> sites_;
};

// What both directory pages share: the directory cell and its state.
class WebNaviPageBase : public AccountPageModel {
    Q_OBJECT
    // "loading", "loaded", "failed" (the cell failed) or "error" (the
    // directory could not be read).
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

  public:
    using AccountPageModel::AccountPageModel;

    QString state() const { return state_; }
    QString message() const { return message_; }
    Navi* navi() const { return navi_; }

    // Opens a site's or banner's address; an empty one opens nothing.
    Q_INVOKABLE void openUrl(const QString& url);
    Q_INVOKABLE void back() { closePage(); }

    // Tests: where the pages read the directory document (null: the bundled
    // one).
    static void setDocument(std::function<QByteArray()> read);

  signals:
    void changed();

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;
    // The directory arrived (or changed).
    virtual void directory(const WebNaviBean& bean) = 0;

    QString state_ = QStringLiteral("loading");
    QString message_;

  private:
    void read();
    QPointer<Navi> navi_;
};

class WebNaviPageModel : public WebNaviPageBase {
    Q_OBJECT
    QML_ELEMENT
    // {name, icon} of the categories of the icon table, in list order.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* hot READ hot CONSTANT)
    // {image, url} per banner.
    Q_PROPERTY(QVariantList banners READ banners NOTIFY bannersChanged)
    Q_PROPERTY(int bannerIndex READ bannerIndex WRITE setBannerIndex NOTIFY bannerIndexChanged)
    // Whether the page is on screen; the carousel plays only then.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY shownChanged)

  public:
    explicit WebNaviPageModel(QObject* parent = nullptr);

    QVariantList categories() const { return categories_; }
    QAbstractItemModel* hot() { return &hot_; }
    QVariantList banners() const { return banners_; }
    int bannerIndex() const { return bannerIndex_; }
    // The carousel reports the page on show (after a swipe or a move).
    void setBannerIndex(int index);
    bool shown() const { return shown_; }
    void setShown(bool shown);
    bool playing() const { return timer_.isActive(); }

    Q_INVOKABLE void openBanner(int index);
    // The category page at a tab, with a category to select first.
    Q_INVOKABLE void openMore(int tab, const QString& category = {});

  signals:
    void bannersChanged();
    void bannerIndexChanged();
    void shownChanged();
    // The carousel should move to this page (it reports the change back).
    void moveBanner(int index);

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;
    void directory(const WebNaviBean& bean) override;

  private:
    void tick();
    void updateTimer();

    QVariantList categories_;
    SiteListModel hot_;
    QVariantList banners_;
    int bannerIndex_ = 0;
    bool shown_ = false;
    QTimer timer_;
};

class WebNaviMorePageModel : public WebNaviPageBase {
    Q_OBJECT
    QML_ELEMENT
    // The route's parameters.
    Q_PROPERTY(int initialTab READ initialTab WRITE setInitialTab NOTIFY tabChanged)
    Q_PROPERTY(QString initialCategory READ initialCategory WRITE setInitialCategory NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QStringList categoryNames READ categoryNames NOTIFY changed)
    Q_PROPERTY(int selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY changed)
    // Whether the selected category has a site list.
    Q_PROPERTY(bool categoryListed READ categoryListed NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* ranking READ ranking CONSTANT)
    Q_PROPERTY(QAbstractItemModel* categorySites READ categorySites CONSTANT)

  public:
    explicit WebNaviMorePageModel(QObject* parent = nullptr);

    int initialTab() const { return initialTab_; }
    void setInitialTab(int tab);
    QString initialCategory() const { return initialCategory_; }
    void setInitialCategory(const QString& name);
    int tab() const { return tab_; }
    void setTab(int tab);
    QStringList categoryNames() const { return categoryNames_; }
    int selectedCategory() const { return selected_; }
    void setSelectedCategory(int index);
    bool categoryListed() const;
    QAbstractItemModel* ranking() { return &ranking_; }
    QAbstractItemModel* categorySites() { return &categorySites_; }

    // Opens the web search of the typed text; nothing for blank text.
    Q_INVOKABLE void search(const QString& typed);

  signals:
    void tabChanged();

  protected:
    void showPreview(const QVariantMap& preview) override;
    void directory(const WebNaviBean& bean) override;

  private:
    void showCategory();

    int initialTab_ = 0;
    bool tabSet_ = false;
    QString initialCategory_;
    bool initialApplied_ = false;
    int tab_ = 0;
    QStringList categoryNames_;
    int selected_ = 0;
    WebNaviBean bean_;
    SiteListModel ranking_;
    SiteListModel categorySites_;
};

}  // namespace brisel
