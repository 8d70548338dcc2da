/*
 * Drives the home page's banners, support and search links, daily notice and update prompt.
 * attach() starts two independent flows: loadConfig() fetches the banners, and startNotice() runs
 * once as soon as user info is present. Banner movement comes from timer_, which updateTimer()
 * lets run only while shown_ is set and there are at least two banners. The update check follows
 * the notice: at once when no notice opens, otherwise from noticeClosed(), so the two do not
 * overlap. Web addresses go through openBrowser(), while notice links and downloads go to the
 * system.
 */
#include "app/custom/center/home_extras_model.h"

#include "app/common/service_slot.h"
#include "app/custom/center/center_support.h"
#include "app/custom/center/rules/browser_rules.h"
#include "app/custom/center/rules/notice_html.h"
#include "app/custom/service/account_services.h"
#include "app/prefs/preferences.h"

#include <QDebug>

#include <exception>

namespace brisel {

HomeExtrasModel::HomeExtrasModel(QObject* parent) : AccountPageModel(parent) {
    timer_.setInterval(kBannerPeriod);
    connect(&timer_, &QTimer::timeout, this, &HomeExtrasModel::tick);
}

HomeExtrasModel::~HomeExtrasModel() = default;

// A report of the index that tick() has just set ends here without a second signal. Out-of-range
// values are ignored, which also covers the empty list.
void HomeExtrasModel::setCurrentBanner(int index) {
    if (index < 0 || index >= banners_.size() || index == current_) return;
    current_ = index;
    emit currentBannerChanged();
}

void HomeExtrasModel::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    emit shownChanged();
    updateTimer();
}

void HomeExtrasModel::updateTimer() {
    const bool run = shown_ && banners_.size() > 1;
    // A timer already in the wanted state is left alone, so its period is not restarted and
    // autoPlayingChanged is not sent.
    if (run == timer_.isActive()) return;
    if (run) {
        timer_.start();
    } else {
        timer_.stop();
    }
    emit autoPlayingChanged();
}

void HomeExtrasModel::tick() {
    if (banners_.size() < 2) return;
    // Wraps to the start: with three banners, index 2 gives (2 + 1) % 3 = 0.
    const int next = (current_ + 1) % static_cast<int>(banners_.size());
    current_ = next;
    emit currentBannerChanged();
    emit advanceTo(next);
}

void HomeExtrasModel::attach(AccountFlows& flows) {
    connect(flows.userInfo(), &CellBase::changed, this, &HomeExtrasModel::userInfoChanged);
    (void)loadConfig();
    // User info that is already there may bring no further change signal, so it is checked here as
    // well as in userInfoChanged().
    if (flows.userInfo()->current()) startNotice();
}

void HomeExtrasModel::showPreview(const QVariantMap& preview) {
    const QVariantList banners = preview.value(QStringLiteral("banners")).toList();
    if (!banners.isEmpty()) {
        banners_ = banners;
        emit bannersChanged();
    }
    const QString notice = preview.value(QStringLiteral("notice")).toString();
    if (!notice.isEmpty()) {
        noticeDocument_ = notice::document(notice);
        noticeOpen_ = true;
        emit noticeChanged();
    }
}

void HomeExtrasModel::userInfoChanged() {
    if (!noticeStarted_ && flows() && flows()->userInfo()->current()) startNotice();
}

QCoro::Task<> HomeExtrasModel::loadConfig() {
    // The model can be destroyed while the request is pending, so after the await members are
    // reached only through this pointer, once it has been checked.
    QPointer<HomeExtrasModel> self(this);
    ConfigInfo config;
    try {
        auto loading = accountServices().api().getConfig();
        config = co_await loading;
    } catch (const std::exception& e) {
        qDebug().noquote() << "获取配置失败: " + QString::fromUtf8(e.what());
        co_return;
    }
    if (!self || !self->pageOpen() || !config.banner || config.banner->empty()) co_return;
    QVariantList banners;
    for (const BannerInfo& banner : *config.banner) {
        banners.append(
            QVariantMap{{QStringLiteral("image"), QString::fromStdString(banner.image.value_or(""))},
                        {QStringLiteral("url"), QString::fromStdString(banner.url.value_or(""))}});
    }
    self->banners_ = banners;
    self->current_ = 0;
    emit self->bannersChanged();
    emit self->currentBannerChanged();
    // Stopped first, because updateTimer() leaves a running timer alone; the first new banner then
    // gets a full period.
    self->timer_.stop();
    self->updateTimer();
}

void HomeExtrasModel::openBrowser(const QUrl& url, const QString& purpose) {
    // The backend's addresses open as web pages only (a file: address
    // would show a local file).
    if (!pageOpen() || !browser::mayOpenInside(url)) return;
    emit browserRequested(url);
    push(account_routes::kBrowser, {{QStringLiteral("url"), url}, {QStringLiteral("purpose"), purpose}});
}

void HomeExtrasModel::openPersonal() { push(kPersonalRoute); }

void HomeExtrasModel::openCustomerService() { (void)customerService(); }

QCoro::Task<> HomeExtrasModel::customerService() {
    QPointer<HomeExtrasModel> self(this);
    DomainUtil& domain = accountServices().domainUtil();
    QString support;
    if (domain.publicInfo() && domain.publicInfo()->support) {
        support = QString::fromStdString(*domain.publicInfo()->support);
    }
    if (support.isEmpty()) {
        try {
            auto fetching = accountServices().api().getPublicInfo();
            PublicInfo info = co_await fetching;
            // Read before the move below can empty info. The fetched info is stored even if the
            // page has gone, since it belongs to the service.
            support = QString::fromStdString(info.support.value_or(""));
            accountServices().domainUtil().setPublicInfo(std::move(info));
        } catch (const std::exception&) {
            // Nothing opens.
        }
    }
    if (!self || support.isEmpty()) co_return;
    self->openBrowser(QUrl(support), QStringLiteral("support"));
}

void HomeExtrasModel::search(const QString& text) {
    if (!flows()) return;
    const PortsRef& ports = flows()->ports();
    // A missing port or callback counts as not running, so the search is refused with the prompt.
    const bool running = ports && ports->isStart && ports->isStart();
    if (!running) {
        MessageBoxOptions options;
        options.title = QStringLiteral("提示");
        options.message = QStringLiteral("请先启动VPN再访问全球互联网!!!");
        options.confirmText = QStringLiteral("确定");
        options.cancelable = false;
        dialog(options);
        return;
    }
    if (const auto url = center::searchUrl(text)) openBrowser(*url);
}

void HomeExtrasModel::openBanner(int index) {
    if (index < 0 || index >= banners_.size()) return;
    const QString url = banners_.at(index).toMap().value(QStringLiteral("url")).toString();
    if (url.isEmpty()) return;
    openBrowser(QUrl(url));
}

void HomeExtrasModel::startNotice() {
    // Set before anything can return, so later user info changes do not start the notice again.
    noticeStarted_ = true;
    Preferences* preferences = ServiceSlot<Preferences>::get();
    // Stays 0 when there are no preferences or the stored value is not an integer.
    std::int64_t last = 0;
    if (preferences) {
        const auto stored = preferences->get(kNoticeTimeKey);
        if (stored && stored->is_number_integer()) last = stored->get<std::int64_t>();
    }
    // One reading serves both the check and the stored time, so midnight cannot fall between them.
    const QDateTime now = center::now();
    if (!center::noticeDue(last, now)) {
        showUpdateIfNeeded();
        return;
    }
    // Stored first, whatever follows.
    if (preferences) {
        // A failed write is only logged, and the notice still goes ahead.
        try {
            preferences->set(kNoticeTimeKey, Json(now.toMSecsSinceEpoch()));
        } catch (const std::exception& e) {
            qWarning().noquote() << "[APP] notice time not stored:" << e.what();
        }
    }
    if (!pageOpen()) return;
    const auto& info = accountServices().domainUtil().publicInfo();
    const QString announce = info && info->announce ? QString::fromStdString(*info->announce) : QString();
    if (announce.isEmpty()) {
        showUpdateIfNeeded();
        return;
    }
    noticeDocument_ = notice::document(announce);
    noticeOpen_ = true;
    emit noticeChanged();
}

void HomeExtrasModel::noticeClosed() {
    // A repeated close report must not raise a second update prompt.
    if (!noticeOpen_) return;
    noticeOpen_ = false;
    emit noticeChanged();
    showUpdateIfNeeded();
}

void HomeExtrasModel::noticeLinkTapped(const QString& link) {
    if (link.isEmpty()) return;
    const auto target = notice::linkTarget(link);
    if (!target) {
        showMessage(notice::malformedText());
        return;
    }
    if (!center::openOutside(*target)) showMessage(notice::openFailedText());
}

void HomeExtrasModel::showUpdateIfNeeded() {
    if (!pageOpen()) return;
    const std::optional<PublicInfo> info = accountServices().domainUtil().publicInfo();
    if (!center::updateAvailable(info, center::buildNumber())) return;
    MessageBoxOptions options;
    options.title = QStringLiteral("检查更新");
    options.message = center::updateText(info);
    options.confirmText = QStringLiteral("更新");
    options.cancelText = QStringLiteral("取消");
    const std::optional<QUrl> download = center::downloadTarget(info);
    emit updatePromptShown();
    // Captures the address by value and nothing of the model, so the answer can come after this
    // method has returned. An absent answer counts as no, and without a download address a yes
    // opens nothing.
    dialog(options, [download](std::optional<bool> answer) {
        if (answer.value_or(false) && download) center::openOutside(*download);
    });
}

}  // namespace brisel
