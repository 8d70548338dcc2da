#pragma once

// The lines page's notifier, made and dropped with the page: the real nodes
// of the lines group with their delays, batch-by-batch delay tests, a
// refresh that downloads the subscription again, the outbound mode, a
// manual pick and the switch to automatic selection. A delay test run is cut
// off by every newer run, pick and mode switch (a generation counter checked
// before and after each batch); after the page has gone nothing is
// published or emitted.
//
// The list shows a latency drawn from 20 to 120 ms for every node whose
// measured delay is usable and "超时" otherwise; the measured value stays in
// delayMap, which the automatic selection uses.

#include "app/custom/providers/auto_select_mode.h"
#include "app/custom/states/node_selection_state.h"
#include "app/custom/utils/account_flow_ports.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace brisel {

class NodeSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY stateChanged)
    Q_PROPERTY(bool isDelayTesting READ isDelayTesting NOTIFY stateChanged)
    Q_PROPERTY(bool isSpeedTestDone READ isSpeedTestDone NOTIFY stateChanged)
    Q_PROPERTY(bool isAutoSelect READ isAutoSelect NOTIFY stateChanged)
    Q_PROPERTY(QString selectedProxyName READ selectedProxyName NOTIFY stateChanged)
    Q_PROPERTY(QStringList nodeNames READ nodeNames NOTIFY stateChanged)

  public:
    // `initialTest`: the silent test one event-loop turn after opening.
    NodeSelection(PortsRef ports, AutoSelectMode& autoSelect, bool initialTest = true,
                  QObject* parent = nullptr);
    ~NodeSelection() override;

    const NodeSelectionState& state() const { return state_; }
    bool isRefreshing() const { return state_.isRefreshing; }
    bool isDelayTesting() const { return state_.isDelayTesting; }
    bool isSpeedTestDone() const { return state_.isSpeedTestDone; }
    bool isAutoSelect() const { return state_.isAutoSelect; }
    QString selectedProxyName() const { return QString::fromStdString(state_.selectedProxyName); }
    // The visible members' names, for the list.
    QStringList nodeNames() const;
    Q_INVOKABLE QString flagAsset(const QString& name) const;

    // The visible members of the lines group, in the core's order.
    std::vector<Proxy> filteredNodes() const;
    // The lines group: the default group, the module default group's name,
    // the first group, or an empty placeholder.
    Group latestProxyGroup() const;

    QCoro::Task<void> delayTest(bool showMessage = true);
    QCoro::Task<void> refreshNodes();
    void changeProxyMode(Mode mode);
    QCoro::Task<void> selectNode(std::string name);
    QCoro::Task<void> selectAutoMode();

    // For the page: run without waiting (failures logged).
    Q_INVOKABLE void startDelayTest();
    Q_INVOKABLE void startRefresh();
    Q_INVOKABLE void setGlobalMode(bool global);
    Q_INVOKABLE void pick(const QString& name);
    Q_INVOKABLE void pickAuto();

    static constexpr const char* kTesting = "正在测速...";
    static constexpr const char* kTested = "测速完成";
    static constexpr const char* kStillTesting = "正在测速中，请稍候";
    static constexpr const char* kUpdating = "正在更新线路，请稍后";
    static constexpr const char* kNoProfile = "当前没有可用订阅配置";
    static constexpr const char* kRefreshing = "正在刷新线路...";
    static constexpr const char* kRefreshed = "线路已刷新";
    static constexpr const char* kRefreshFailed = "订阅刷新失败，请稍后重试";
    static constexpr const char* kAutoRunning = "自动匹配进行中...";
    static constexpr const char* kRefreshBusy = "正在更新线路，请更新完成后在操作!";
    static constexpr const char* kNoNode = "暂无可用节点，无法启用自动选择";

  signals:
    void stateChanged();
    void showMessage(const QString& message);
    void closePage();

  private:
    OrderedMap<std::string, std::int64_t> readCachedDelays(const Group& group) const;
    OrderedMap<std::string, std::int64_t> buildDisplayDelayMap(
        const OrderedMap<std::string, std::int64_t>& delays);
    std::int64_t displayValue(std::int64_t measured);
    QCoro::Task<NodeSelectionState> runDelayTestInternal(NodeSelectionState base);
    QCoro::Task<bool> toggleAutoSelectInternal(NodeSelectionState current, bool pickNow, bool enabled,
                                               bool syncState = true);
    std::optional<std::string> pickBestFromDelayMap(
        const std::vector<Proxy>& nodes, const OrderedMap<std::string, std::int64_t>& delays) const;
    bool isAlive() const { return *alive_; }
    void setData(NodeSelectionState next);
    void emitMessage(const char* text);

    PortsRef ports_;
    AutoSelectMode& autoSelect_;
    NodeSelectionState state_;
    std::mt19937 random_;
    bool initialTestScheduled_ = false;
    bool isTogglingAutoSelect_ = false;
    std::uint64_t testGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
