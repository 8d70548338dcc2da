/*
 * Carries out the user-level commands for running state, outbound mode, traffic figures and update
 * checks, using the hooks of its context for everything outside the core. The asynchronous methods
 * may still be suspended when the action is destroyed. Those that need members after a wait
 * therefore hold a weak pointer to alive_ and stop once it has expired.
 */
#include "app/providers/actions/common_action.h"

#include "app/common/common_print.h"
#include "app/common/utils.h"
#include "app/core/core_errors.h"
#include "app/core/core_rpc_client.h"
#include "app/l10n/app_localizations.h"
#include "app/net/request.h"

namespace brisel {

CommonAction::CommonAction(CommonActionContext context) : context_(std::move(context)) {}

CommonAction::~CommonAction() { *alive_ = false; }

CoreController& CommonAction::core() const { return context_.core ? *context_.core : coreController(); }

QCoro::Task<void> CommonAction::toggleRunning() {
    const bool wish = !context_.isStart();
    // Setup is forced only when switching on before initialisation: stopped and not initialised
    // gives (true, true), while running gives (false, false) whatever the initialisation state.
    const bool initialize = wish && !context_.isInit();
    auto switching = context_.setRunning(wish, initialize);
    co_await switching;
}

Mode CommonAction::nextMode(Mode mode) {
    switch (mode) {
        case Mode::rule:
            return Mode::global;
        case Mode::global:
            return Mode::direct;
        case Mode::direct:
            return Mode::rule;
    }
    // Reached only for a value outside the three enumerators, which is returned unchanged.
    return mode;
}

void CommonAction::updateMode() {
    context_.settings.update(
        [](Config& c) { c.patchTandrelConfig.mode = nextMode(c.patchTandrelConfig.mode); });
}

QCoro::Task<void> CommonAction::updateTraffic() {
    std::weak_ptr<bool> alive = alive_;
    // Read once, so the current and total figures of one round use the same filter even if the
    // setting changes in between.
    const bool onlyProxy = context_.settings.read().appSettingProps.onlyStatisticsProxy;
    try {
        auto current = core().getTraffic(onlyProxy);
        const Traffic traffic = co_await current;
        if (alive.expired()) {
            co_return;
        }
        if (context_.addTraffic) {
            context_.addTraffic(traffic);
        }
        auto total = core().getTotalTraffic(onlyProxy);
        const Traffic totalTraffic = co_await total;
        // Checked again because the action may have gone during the second wait; `this` must not
        // be touched before this test.
        if (alive.expired()) {
            co_return;
        }
        if (context_.setTotalTraffic) {
            context_.setTotalTraffic(totalTraffic);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Uses no members, so logging works even if the action was destroyed while the core was
        // answering.
        commonPrint().log(QStringLiteral("updateTraffic error: ") + errorText(error),
                          CoreRpcClient::coreFailureLogLevel(error));
    }
}

QCoro::Task<void> CommonAction::autoCheckUpdate() {
    if (!context_.settings.read().appSettingProps.autoCheckUpdate) {
        co_return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto checking = context_.checkForUpdate ? context_.checkForUpdate() : request().checkForUpdate();
    const std::optional<Json> release = co_await checking;
    if (alive.expired()) {
        co_return;
    }
    // Passing false marks the check as automatic: a missing result shows no message, and the
    // dialog offers to stop further reminders.
    auto handling = checkUpdateResultHandle(release, false);
    co_await handling;
}

QString CommonAction::releaseMessage(const Json& release) {
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = release.find(key);
        if (it == release.end() || !it->is_string()) {
            return std::nullopt;
        }
        return QString::fromStdString(it->get<std::string>());
    };
    // A missing or non-string tag becomes empty text. Tag "v1.2" with the single item "Fix" gives
    // "v1.2 \n\n- Fix \n".
    QString message = text("tag_name").value_or(QString()) + QStringLiteral(" \n") + QStringLiteral("\n");
    for (const QString& item : utils().parseReleaseBody(text("body"))) {
        message += QStringLiteral("- ") + item + QStringLiteral(" \n");
    }
    return message;
}

QCoro::Task<void> CommonAction::checkUpdateResultHandle(std::optional<Json> data, bool isUser) {
    if (!context_.showMessage) {
        co_return;
    }
    const AppLocalizations texts;
    std::weak_ptr<bool> alive = alive_;
    if (!data) {
        // Only a check the user asked for reports that no release data came back.
        if (isUser) {
            auto showing = context_.showMessage(
                MessageRequest{texts.checkUpdate(), texts.checkUpdateError(), QString(), std::nullopt});
            co_await showing;
        }
        co_return;
    }
    MessageRequest message{texts.discoverNewVersion(), releaseMessage(*data), texts.goDownload(),
                           isUser ? std::nullopt : std::optional<QString>(texts.noLongerRemind())};
    auto showing = context_.showMessage(std::move(message));
    const DialogChoice choice = co_await showing;
    if (alive.expired()) {
        co_return;
    }
    if (choice == DialogChoice::confirmed) {
        if (context_.openReleasePage) context_.openReleasePage();
    } else if (choice == DialogChoice::cancelled && !isUser) {
        context_.settings.update([](Config& c) { c.appSettingProps.autoCheckUpdate = false; });
    }
}

}  // namespace brisel
