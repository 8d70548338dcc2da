#pragma once

// The home page's pieces around the connection panel: the title bar's two
// taps (personal page, customer service), the web search, the banner
// carousel from the client configuration with its auto-play (a 5 s tick
// only while the page is shown and holds two or more banners), the daily
// notice (once per local calendar day, the time stored before the dialog
// shows) and the update prompt after it. One model per home page; it goes
// with the page.

#include "app/custom/pages/account_pages.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace brisel {

class HomeExtrasModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    // [{image, url}] of the banners; empty: the placeholder.
    Q_PROPERTY(QVariantList banners READ banners NOTIFY bannersChanged)
    Q_PROPERTY(int currentBanner READ currentBanner WRITE setCurrentBanner NOTIFY currentBannerChanged)
    // The page is on screen and on top (the auto-play ticks only then).
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool autoPlaying READ autoPlaying NOTIFY autoPlayingChanged)
    // The notice dialog: open while `noticeOpen`, showing `noticeDocument`.
    Q_PROPERTY(bool noticeOpen READ noticeOpen NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeDocument READ noticeDocument NOTIFY noticeChanged)

  public:
    static constexpr const char* kNoticeTimeKey = "showNoticeTime";
    static constexpr const char* kPersonalRoute = "custom/personal";

    explicit HomeExtrasModel(QObject* parent = nullptr);
    ~HomeExtrasModel() override;

    QVariantList banners() const { return banners_; }
    int currentBanner() const { return current_; }
    void setCurrentBanner(int index);
    bool shown() const { return shown_; }
    void setShown(bool shown);
    bool autoPlaying() const { return timer_.isActive(); }
    bool noticeOpen() const { return noticeOpen_; }
    QString noticeDocument() const { return noticeDocument_; }

    Q_INVOKABLE void openPersonal();
    Q_INVOKABLE void openCustomerService();
    Q_INVOKABLE void search(const QString& text);
    Q_INVOKABLE void openBanner(int index);
    // A link of the notice was tapped.
    Q_INVOKABLE void noticeLinkTapped(const QString& link);
    // The notice dialog closed (by its button or the back action).
    Q_INVOKABLE void noticeClosed();

  signals:
    void bannersChanged();
    void currentBannerChanged();
    void shownChanged();
    void autoPlayingChanged();
    void noticeChanged();
    // The carousel moves to `index` (auto-play).
    void advanceTo(int index);
    // An address is opened in the in-app browser.
    void browserRequested(const QUrl& url);
    // The update prompt is shown (tests).
    void updatePromptShown();

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private:
    QCoro::Task<> loadConfig();
    QCoro::Task<> customerService();
    void userInfoChanged();
    void startNotice();
    void showUpdateIfNeeded();
    void tick();
    void updateTimer();
    void openBrowser(const QUrl& url, const QString& purpose = QString());

    QVariantList banners_;
    int current_ = 0;
    bool shown_ = false;
    bool noticeStarted_ = false;
    bool noticeOpen_ = false;
    QString noticeDocument_;
    QTimer timer_;
};

}  // namespace brisel
