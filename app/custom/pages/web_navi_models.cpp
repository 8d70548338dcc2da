/*
 * Loads a directory of web sites and shapes it for two pages: one with banners, categories and a
 * short hot list, the other with a full ranking and the sites of one category. The shared base
 * owns the Navi notifier, maps its value to a state string and passes a loaded directory to the
 * page's own directory method, before changed is emitted. A preview takes the same path with the
 * local document. Every address leaves through openUrl, so banners and searches pass the same
 * check as sites.
 */
#include "app/custom/pages/web_navi_models.h"

#include "app/common/string_ext.h"
#include "app/custom/models/config_info.h"
#include "app/custom/providers/navi.h"
#include "app/custom/service/account_services.h"

#include <QUrl>

namespace brisel {

namespace web_navi_rules {

// An empty result means the name is not in the table, and the directory page uses that to leave
// the category out. The match is exact: "AI" gives images/custom/ic_class_ai.png, while "ai" gives
// nothing.
QString categoryIcon(const QString& name) {
    static const QHash<QString, QString> table = {
        {QStringLiteral("AI"), QStringLiteral("ai")},
        {QStringLiteral("视频"), QStringLiteral("video")},
        {QStringLiteral("动漫"), QStringLiteral("animation")},
        {QStringLiteral("成人"), QStringLiteral("18")},
        {QStringLiteral("新闻"), QStringLiteral("news")},
        {QStringLiteral("社交"), QStringLiteral("social")},
        {QStringLiteral("游戏"), QStringLiteral("game")},
        {QStringLiteral("币圈"), QStringLiteral("coin")},
        {QStringLiteral("购物"), QStringLiteral("shop")},
    };
    const auto found = table.constFind(name);
    return found == table.constEnd()
               ? QString()
               : QStringLiteral("images/custom/ic_class_") + *found + QStringLiteral(".png");
}

QString searchUrl(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return {};
    // Encoding keeps reserved characters inside the search term: "a b&c" becomes "a%20b%26c", so
    // the ampersand cannot start a new query parameter.
    return QString::fromLatin1(kSearchAddress) + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// An unknown name falls back to 0, and so does an empty list, so the caller must check that there
// are categories before using the index. Of several categories with the same name the first wins.
int initialCategoryIndex(const std::vector<WebNaviClass>& categories, const QString& name) {
    if (name.isEmpty()) return 0;
    const std::string wanted = name.toStdString();
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (categories[i].name.value_or(std::string()) == wanted) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace web_navi_rules

namespace {
QString text(const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or(std::string()));
}

// Returned by reference so that setDocument can assign to it. It is shared by the whole process
// and consulted when a page attaches or shows a loaded preview; an empty function brings the
// bundled document back.
std::function<QByteArray()>& documentOverride() {
    static std::function<QByteArray()> read;
    return read;
}
std::function<QByteArray()> document() {
    return documentOverride() ? documentOverride() : Navi::bundledWebNavi();
}
}  // namespace

void WebNaviPageBase::setDocument(std::function<QByteArray()> read) { documentOverride() = std::move(read); }

// ---------------------------------------------------------------------------
// Sites

int SiteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(sites_.size());
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const WebNaviClassApp& site = sites_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole:
        case Qt::DisplayRole:
            return text(site.name);
        case ImageRole:
            return text(site.imgUrl);
        case UrlRole:
            return text(site.url);
        case ContentRole:
            return text(site.content);
        case PlaceRole:
            // Places count from 1, so the popular rows 0 to 2 are places 1 to 3.
            return index.row() + 1;
        case PopularRole:
            return index.row() < 3;
        default:
            return {};
    }
}

QHash<int, QByteArray> SiteListModel::roleNames() const {
    return {{NameRole, "name"},       {ImageRole, "image"}, {UrlRole, "url"},
            {ContentRole, "content"}, {PlaceRole, "place"}, {PopularRole, "popular"}};
}

void SiteListModel::setSites(std::vector<WebNaviClassApp> sites) {
    // A reset makes the views rebuild their items, so a reload that brings the same sites leaves
    // them alone.
    if (sites == sites_) return;
    beginResetModel();
    sites_ = std::move(sites);
    endResetModel();
}

// ---------------------------------------------------------------------------
// Both pages

void WebNaviPageBase::attach(AccountFlows& flows) {
    AccountServices* account = &flows.account();
    // The lambda holds the services pointer and asks for the api at each call, so the account
    // services must outlive the notifier. The page is the notifier's parent and deletes it.
    navi_ = new Navi([account]() -> ApiService& { return account->api(); }, document(), this);
    connect(navi_, &CellBase::changed, this, &WebNaviPageBase::read);
    // The notifier may have a value before the connection exists, so the first state is read by
    // hand.
    read();
}

void WebNaviPageBase::showPreview(const QVariantMap& preview) {
    AccountPageModel::showPreview(preview);
    state_ = preview.value(QStringLiteral("state"), QStringLiteral("loaded")).toString();
    message_ = preview.value(QStringLiteral("errorMessage")).toString();
    if (state_ == QStringLiteral("loaded")) {
        // The bundled directory, without promotions.
        try {
            // A document that does not parse ends in the failed state with the parser's message,
            // instead of letting the exception leave the preview.
            directory(WebNaviBean::fromJson(Json::parse(document()().toStdString())));
        } catch (const std::exception& e) {
            state_ = QStringLiteral("failed");
            message_ = QStringLiteral("加载失败: ") + QString::fromUtf8(e.what());
        }
    }
    emit changed();
}

// The order of the tests matters. Loading comes first and wins over any data or error also
// present, and missing data is ruled out before the value is dereferenced. A NaviError arrives as
// ordinary data and gives "error" with its own message, while a failed load gives "failed" with a
// prefixed one.
void WebNaviPageBase::read() {
    if (!navi_) return;
    const AsyncState<NaviState>& value = navi_->value();
    if (value.isLoading()) {
        state_ = QStringLiteral("loading");
    } else if (value.hasError() || !value.data) {
        state_ = QStringLiteral("failed");
        message_ = QStringLiteral("加载失败: ") + value.error;
    } else if (const auto* error = std::get_if<NaviError>(&*value.data)) {
        state_ = QStringLiteral("error");
        message_ = QString::fromStdString(error->message);
    } else {
        state_ = QStringLiteral("loaded");
        directory(std::get<NaviLoaded>(*value.data).webNavi);
    }
    emit changed();
}

void WebNaviPageBase::openUrl(const QString& url) {
    // Sites of the directory and promotions open as web pages only.
    if (url.isEmpty() || !StringExtension::isUrl(url)) return;
    push(account_routes::kBrowser, {{QStringLiteral("url"), url}});
}

// ---------------------------------------------------------------------------
// The directory page

WebNaviPageModel::WebNaviPageModel(QObject* parent) : WebNaviPageBase(parent), hot_(this) {
    timer_.setInterval(kBannerPeriod);
    connect(&timer_, &QTimer::timeout, this, &WebNaviPageModel::tick);
}

void WebNaviPageModel::attach(AccountFlows& flows) {
    WebNaviPageBase::attach(flows);
    AccountServices* account = &flows.account();
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // whereas captures would live in the lambda object, which is gone once attach returns. The
    // QPointer tells after the wait whether the page still exists.
    auto load = [](QPointer<WebNaviPageModel> self, AccountServices* account) -> QCoro::Task<void> {
        std::optional<ConfigInfo> config;
        try {
            auto asking = account->api().getConfig();
            config = co_await asking;
        } catch (const std::exception&) {
            co_return;  // no banners: the empty band stays
        }
        // The page may have been destroyed or closed during the request, so self is tested before
        // anything is reached through it.
        if (!self || !self->pageOpen() || !config->banner || config->banner->empty()) co_return;
        QVariantList banners;
        for (const BannerInfo& banner : *config->banner) {
            banners.append(QVariantMap{{QStringLiteral("image"), text(banner.image)},
                                       {QStringLiteral("url"), text(banner.url)}});
        }
        self->banners_ = banners;
        emit self->bannersChanged();
        self->updateTimer();
    };
    auto task = load(QPointer<WebNaviPageModel>(this), account);
    (void)task;
}

void WebNaviPageModel::showPreview(const QVariantMap& preview) {
    banners_ = preview.value(QStringLiteral("banners")).toList();
    emit bannersChanged();
    WebNaviPageBase::showPreview(preview);
}

void WebNaviPageModel::directory(const WebNaviBean& bean) {
    QVariantList categories;
    for (const WebNaviClass& category : bean.classList.value_or(std::vector<WebNaviClass>{})) {
        const QString name = text(category.name);
        const QString icon = web_navi_rules::categoryIcon(name);
        if (icon.isEmpty()) continue;  // only the categories of the icon table
        categories.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("icon"), icon}});
    }
    categories_ = categories;
    std::vector<WebNaviClassApp> hot = bean.hotList.value_or(std::vector<WebNaviClassApp>{});
    // The size is checked first because resize would fill a shorter list up with blank sites.
    if (hot.size() > static_cast<std::size_t>(web_navi_rules::kHotShown))
        hot.resize(web_navi_rules::kHotShown);
    hot_.setSites(std::move(hot));
}

void WebNaviPageModel::setBannerIndex(int index) {
    if (index == bannerIndex_ || index < 0) return;
    bannerIndex_ = index;
    emit bannerIndexChanged();
}

void WebNaviPageModel::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    updateTimer();
    emit shownChanged();
}

// The timer runs only while the page is shown and has banners. Both conditions can change in
// either order, so each change comes through here; a timer already in the right state is left
// alone, which keeps its current period from starting over.
void WebNaviPageModel::updateTimer() {
    const bool play = shown_ && !banners_.isEmpty();
    if (play == timer_.isActive()) return;
    play ? timer_.start() : timer_.stop();
    emit shownChanged();
}

void WebNaviPageModel::tick() {
    if (!shown_ || banners_.isEmpty() || !pageOpen()) return;
    // This only asks for the move; bannerIndex_ changes through setBannerIndex. With three
    // banners, index 2 gives (2 + 1) % 3 = 0, back to the first; the guard above keeps the divisor
    // from being zero.
    emit moveBanner((bannerIndex_ + 1) % static_cast<int>(banners_.size()));
}

void WebNaviPageModel::openBanner(int index) {
    if (index < 0 || index >= banners_.size()) return;
    openUrl(banners_[index].toMap().value(QStringLiteral("url")).toString());
}

void WebNaviPageModel::openMore(int tab, const QString& category) {
    QVariantMap properties{{QStringLiteral("initialTab"), tab}};
    if (!category.isEmpty()) properties.insert(QStringLiteral("initialCategory"), category);
    push("custom/web_navi_more", properties);
}

// ---------------------------------------------------------------------------
// The category page

WebNaviMorePageModel::WebNaviMorePageModel(QObject* parent)
    : WebNaviPageBase(parent), ranking_(this), categorySites_(this) {}

// Any value other than 1 means tab 0. Once setTab has been called, a later initial value is stored
// but no longer moves the page.
void WebNaviMorePageModel::setInitialTab(int tab) {
    tab = tab == 1 ? 1 : 0;
    initialTab_ = tab;
    if (!tabSet_) {
        tab_ = tab;
        emit tabChanged();
    }
}

void WebNaviMorePageModel::setInitialCategory(const QString& name) {
    if (initialCategory_ == name) return;
    initialCategory_ = name;
    emit changed();
}

void WebNaviMorePageModel::setTab(int tab) {
    tab = tab == 1 ? 1 : 0;
    // Set before the comparison, so choosing the tab already shown also counts as a choice.
    tabSet_ = true;
    if (tab_ == tab) return;
    tab_ = tab;
    emit tabChanged();
}

void WebNaviMorePageModel::setSelectedCategory(int index) {
    if (index < 0 || index >= categoryNames_.size() || index == selected_) return;
    selected_ = index;
    showCategory();
    emit changed();
}

// Names and site lists are matched by position: category 2 shows the third entry of classAppList.
// That list may be absent or shorter than the names, in which case the category shows no sites.
bool WebNaviMorePageModel::categoryListed() const {
    return bean_.classAppList && static_cast<std::size_t>(selected_) < bean_.classAppList->size();
}

void WebNaviMorePageModel::showCategory() {
    categorySites_.setSites(categoryListed() ? (*bean_.classAppList)[static_cast<std::size_t>(selected_)]
                                             : std::vector<WebNaviClassApp>{});
}

void WebNaviMorePageModel::directory(const WebNaviBean& bean) {
    bean_ = bean;
    const std::vector<WebNaviClass> categories = bean.classList.value_or(std::vector<WebNaviClass>{});
    QStringList names;
    for (const WebNaviClass& category : categories) names << text(category.name);
    categoryNames_ = names;
    // The initial category is applied once, the first time there are any.
    if (!initialApplied_ && !categories.empty()) {
        initialApplied_ = true;
        selected_ = web_navi_rules::initialCategoryIndex(categories, initialCategory_);
    }
    // A reload may bring fewer categories: with index 5 selected and four names left, the
    // selection returns to the first. showCategory comes last because it needs the new bean and
    // the settled index.
    if (selected_ >= categoryNames_.size()) selected_ = 0;
    ranking_.setSites(bean.hotList.value_or(std::vector<WebNaviClassApp>{}));
    showCategory();
}

void WebNaviMorePageModel::showPreview(const QVariantMap& preview) {
    // The initial tab and category must be set before the base call, which runs directory and
    // there uses up the one application of the initial category.
    if (preview.contains(QStringLiteral("tab"))) setInitialTab(preview.value(QStringLiteral("tab")).toInt());
    if (preview.contains(QStringLiteral("category")))
        setInitialCategory(preview.value(QStringLiteral("category")).toString());
    WebNaviPageBase::showPreview(preview);
}

void WebNaviMorePageModel::search(const QString& typed) {
    const QString url = web_navi_rules::searchUrl(typed);
    if (url.isEmpty()) return;
    openUrl(url);
}

}  // namespace brisel
