#pragma once

// Switching the proxy on and off, cycling the outbound mode, the traffic
// figures and the update check.

#include "app/core/core_controller.h"
#include "app/models/core_data.h"
#include "app/providers/actions/settings_port.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace brisel {

// How a message dialog ended.
enum class DialogChoice { confirmed, cancelled, dismissed };

struct MessageRequest {
    QString title;
    QString message;
    QString confirmText;
    // None: the dialog's own cancel button.
    std::optional<QString> cancelText;
};

struct CommonActionContext {
    SettingsPort settings;
    std::function<bool()> isStart;
    std::function<bool()> isInit;
    // The setup's switch: `running` wished, with or without a forced setup.
    std::function<QCoro::Task<void>(bool running, bool initialize)> setRunning;
    std::function<void(const Traffic&)> addTraffic;
    std::function<void(const Traffic&)> setTotalTraffic;
    // Default: request().checkForUpdate().
    std::function<QCoro::Task<std::optional<Json>>()> checkForUpdate;
    std::function<QCoro::Task<DialogChoice>(MessageRequest)> showMessage;
    // Hands the release page to the system (the global state's hand-off).
    std::function<void()> openReleasePage;
    // Default: the process-wide controller.
    CoreController* core = nullptr;
};

class CommonAction {
  public:
    explicit CommonAction(CommonActionContext context);
    ~CommonAction();

    QCoro::Task<void> toggleRunning();
    void updateMode();
    // Never fails.
    QCoro::Task<void> updateTraffic();
    QCoro::Task<void> autoCheckUpdate();
    QCoro::Task<void> checkUpdateResultHandle(std::optional<Json> data, bool isUser = false);

    // The next mode of the cycle rule, global, direct.
    static Mode nextMode(Mode mode);
    // The dialog text for a release: the tag, then one "- " line per item.
    static QString releaseMessage(const Json& release);

  private:
    CoreController& core() const;

    CommonActionContext context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
