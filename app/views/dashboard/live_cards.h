#pragma once

// The state of the dashboard's live cards and buttons, each over the global
// state's cells (or the container handed in by a test):
//   StartButtonModel  the floating start button: shown with a profile,
//                     expanded while running, the run time it shows (the
//                     last one stays until the button has collapsed);
//   CoreStatusModel   the core status with its connecting look held for at
//                     least 600 ms, and the restart after a confirmation;
//   MemoryModel       this process's resident size plus the core's memory
//                     while connected, polled every 2 s while shown;
//   LiveCardsModel    traffic speed and totals, the outbound mode, the public
//                     address with its flag, the intranet address.

#include "app/common/async/future.h"
#include "app/enum/enum.h"
#include "app/widgets/polling/active_polling.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace brisel {

class CoreController;
class StateContainer;

class StartButtonModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool suspended READ suspended NOTIFY changed)
    // The run time shown, its text, and whether its hours have three digits.
    Q_PROPERTY(QString runTimeText READ runTimeText NOTIFY changed)
    Q_PROPERTY(bool hundreds READ hundreds NOTIFY changed)
    // Set by the view when its collapse animation has ended (true) or an
    // expansion started (false).
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY changed)

  public:
    explicit StartButtonModel(QObject* parent = nullptr);
    explicit StartButtonModel(StateContainer* container, QObject* parent = nullptr);

    bool available() const;
    bool running() const;
    bool suspended() const;
    QString runTimeText() const;
    bool hundreds() const;
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    std::optional<std::int64_t> displayedRunTime() const { return displayed_; }

    Q_INVOKABLE void toggle();

  signals:
    void changed();

  private:
    void takeRunTime();

    StateContainer* container_;
    std::optional<std::int64_t> displayed_;
    bool collapsed_ = true;
};

class CoreStatusModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "connected", "connecting" or "disconnected" as shown.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

  public:
    struct Hooks {
        std::chrono::milliseconds hold{600};
        // Default: the container's core action.
        std::function<Future<Unit>()> restart;
    };

    explicit CoreStatusModel(QObject* parent = nullptr);
    CoreStatusModel(StateContainer* container, Hooks hooks, QObject* parent = nullptr);

    QString status() const;
    CoreStatus shownStatus() const;
    bool holding() const { return hold_.isActive(); }

    // Asks to restart the core (force restart when connected); nothing while
    // connecting. A failed restart becomes a notification. The question and
    // the notice go through the container's action hooks.
    Q_INVOKABLE void press();
    QCoro::Task<void> handlePress();

  signals:
    void statusChanged();

  private:
    void onStatus();

    StateContainer* container_;
    Hooks hooks_;
    CoreStatus last_ = CoreStatus::disconnected;
    QTimer hold_;
};

class MemoryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double bytes READ bytes NOTIFY bytesChanged)
    Q_PROPERTY(QString value READ value NOTIFY bytesChanged)
    Q_PROPERTY(QString unit READ unit NOTIFY bytesChanged)
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)

  public:
    struct Hooks {
        std::chrono::milliseconds interval{2000};
        // Default: the process-wide controller.
        CoreController* core = nullptr;
    };

    explicit MemoryModel(QObject* parent = nullptr);
    MemoryModel(StateContainer* container, Hooks hooks, QObject* parent = nullptr);
    ~MemoryModel() override;

    double bytes() const;
    QString value() const;
    QString unit() const;
    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);
    ActivePolling& activePolling() { return polling_; }

    // Asks the core to collect garbage, without waiting.
    Q_INVOKABLE void collectGarbage();
    // The figure as a poll reads it: none after a failure (logged).
    QCoro::Task<std::optional<std::int64_t>> readTotal();

  signals:
    void bytesChanged();
    void viewChanged();

  private:
    CoreController* core() const;
    QCoro::Task<> poll(ActivePolling::IsCurrent isCurrent);

    StateContainer* container_;
    Hooks hooks_;
    ActivePolling polling_;
    QPointer<QQuickItem> view_;
};

class LiveCardsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The last sample as "↑ 1.5KB/s   ↓ 0B/s" and the chart's points.
    Q_PROPERTY(QString speedText READ speedText NOTIFY trafficChanged)
    Q_PROPERTY(QVariantList speedPoints READ speedPoints NOTIFY trafficChanged)
    // Totals: value and unit of each direction, and the donut's weights.
    Q_PROPERTY(QString upValue READ upValue NOTIFY totalChanged)
    Q_PROPERTY(QString upUnit READ upUnit NOTIFY totalChanged)
    Q_PROPERTY(QString downValue READ downValue NOTIFY totalChanged)
    Q_PROPERTY(QString downUnit READ downUnit NOTIFY totalChanged)
    Q_PROPERTY(double upBytes READ upBytes NOTIFY totalChanged)
    Q_PROPERTY(double downBytes READ downBytes NOTIFY totalChanged)
    // The outbound mode's name: rule, global, direct.
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    // The public address: loading, address, flag ("" while none).
    Q_PROPERTY(bool detecting READ detecting NOTIFY detectionChanged)
    Q_PROPERTY(QString publicIp READ publicIp NOTIFY detectionChanged)
    Q_PROPERTY(QString flag READ flag NOTIFY detectionChanged)
    // The intranet address: none while read, "" without a network.
    Q_PROPERTY(bool localIpLoading READ localIpLoading NOTIFY localIpChanged)
    Q_PROPERTY(QString localIp READ localIp NOTIFY localIpChanged)

  public:
    explicit LiveCardsModel(QObject* parent = nullptr);
    explicit LiveCardsModel(StateContainer* container, QObject* parent = nullptr);

    QString speedText() const;
    QVariantList speedPoints() const;
    QString upValue() const;
    QString upUnit() const;
    QString downValue() const;
    QString downUnit() const;
    double upBytes() const;
    double downBytes() const;
    QString mode() const;
    bool detecting() const;
    QString publicIp() const;
    QString flag() const;
    bool localIpLoading() const;
    QString localIp() const;

    // Changes the core's mode through the setup action.
    Q_INVOKABLE void setMode(const QString& mode);
    // Reads the intranet address again.
    Q_INVOKABLE void refreshLocalIp();

  signals:
    void trafficChanged();
    void totalChanged();
    void modeChanged();
    void detectionChanged();
    void localIpChanged();

  private:
    StateContainer* container_;
    QString lastMode_;
};

}  // namespace brisel
