#pragma once

// The view models of the splash page and the home page's connection panel.

#include "app/custom/pages/account_pages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class CellBase;

// The splash page: the phase chip's text, the start-up sequence started
// after the first frame (subscribed before it runs) and its outcome: home
// or login opened alone, or the "初始化失败" dialog whose "重试" runs the
// sequence again. Each effect is acted on one event-loop turn later, never
// inside the notifier's own call.
class SplashPageModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

  public:
    using AccountPageModel::AccountPageModel;

    QString message() const;
    Splash* splash() const { return splash_; }

    // After the first frame.
    Q_INVOKABLE void start();

  signals:
    void messageChanged();

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private:
    QString previewMessage_;
    void later(std::function<void()> act);

    QPointer<Splash> splash_;
    bool startAsked_ = false;
};

// The home page's connection panel over the connect notifier. The plan
// figures are those of the loaded user info; until one has loaded they are
// not known, which is never shown as a plan with nothing left: the figures
// read kUnknownFigure, and while the user info loads the page shows that it
// is loading instead.
class HomePageModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    // The catalogue key of the connection's state ("connected" or
    // "disconnected"): the connect button's accessible name, whose change a
    // screen reader announces.
    Q_PROPERTY(QString stateKey READ stateKey NOTIFY changed)
    Q_PROPERTY(QString daysText READ daysText NOTIFY changed)
    Q_PROPERTY(QString trafficText READ trafficText NOTIFY changed)
    // Whether the figures are the plan's (a user info has loaded).
    Q_PROPERTY(bool figuresKnown READ figuresKnown NOTIFY changed)
    // The figures are not known yet and the user info is loading.
    Q_PROPERTY(bool figuresLoading READ figuresLoading NOTIFY changed)
    Q_PROPERTY(QString nodeLine READ nodeLine NOTIFY changed)
    Q_PROPERTY(bool hidePurchase READ hidePurchase NOTIFY changed)
    // The window's width: above 600 the wide layout.
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY viewWidthChanged)
    Q_PROPERTY(bool loadFailedDialogShown READ loadFailedDialogShown NOTIFY changed)
    // Cells whose change lays the panel out again (running state, groups,
    // selections).
    Q_PROPERTY(QList<QObject*> watch READ watch WRITE setWatch NOTIFY watchChanged)

  public:
    static constexpr double kWideAbove = 600;
    // Both figures while they are not known.
    static constexpr QStringView kUnknownFigure = u"--";

    explicit HomePageModel(QObject* parent = nullptr);

    bool running() const { return running_; }
    QString stateKey() const {
        return running_ ? QStringLiteral("connected") : QStringLiteral("disconnected");
    }
    QString daysText() const { return daysText_; }
    QString trafficText() const { return trafficText_; }
    bool figuresKnown() const { return figuresKnown_; }
    bool figuresLoading() const { return figuresLoading_; }
    QString nodeLine() const { return nodeLine_; }
    bool hidePurchase() const { return false; }
    double viewWidth() const { return viewWidth_; }
    void setViewWidth(double width);
    bool wide() const { return viewWidth_ > kWideAbove; }
    bool loadFailedDialogShown() const { return loadFailedDialogShown_; }
    QList<QObject*> watch() const { return watch_; }
    void setWatch(const QList<QObject*>& cells);

    Q_INVOKABLE void connectTap();
    Q_INVOKABLE void nodeSelectionTap();
    Q_INVOKABLE void openShop();
    Q_INVOKABLE void openShare();
    Q_INVOKABLE void openWebNavi();
    // Reads the cells again.
    Q_INVOKABLE void refresh();
    // The application came back to the foreground: the user info reloads.
    void applicationStateChanged(Qt::ApplicationState state);

  signals:
    void changed();
    void viewWidthChanged();
    void watchChanged();

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private:
    void profileLoadFailed(const QString& message);

    QList<QObject*> watch_;
    QList<QMetaObject::Connection> watchConnections_;
    QString daysText_ = kUnknownFigure.toString();
    QString trafficText_ = kUnknownFigure.toString();
    bool figuresKnown_ = false;
    bool figuresLoading_ = false;
    QString nodeLine_ = QStringLiteral("未选中节点");
    double viewWidth_ = 0;
    bool running_ = false;
    bool loadFailedDialogShown_ = false;
    Qt::ApplicationState appState_ = Qt::ApplicationActive;
};

}  // namespace brisel
