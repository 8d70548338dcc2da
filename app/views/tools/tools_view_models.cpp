/*
 * Backs the tools, about and developer pages: it turns settings and view state into values for
 * QML, and user actions into settings changes or app-wide work. Services are looked up through
 * ServiceSlot when needed and may be absent, so their absence is checked for. Settings are changed
 * by setting a modified copy of the whole value, and the cell's changed signal brings the result
 * to the models that listen. Longer work runs in detached coroutines that hold a QPointer to their
 * model, so it can finish after the model is gone, while flags and signals are touched only on a
 * live one.
 */
#include "app/views/tools/tools_view_models.h"

#include "app/common/app_path.h"
#include "app/common/service_slot.h"
#include "app/common/utils.h"
#include "app/enum/enum_support.h"
#include "app/l10n/app_localizations.h"
#include "app/net/request.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/actions/system_action.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace brisel {

namespace {

QString text(const char* key) { return AppLocalizations::lookup(QString::fromLatin1(key)); }

GlobalState* global() { return ServiceSlot<GlobalState>::get(); }

// Null both when no GlobalState is registered and while it has no container yet, so callers check
// the answer before using it.
StateContainer* container() {
    GlobalState* state = global();
    return state && state->hasContainer() ? &state->container() : nullptr;
}

// Runs a task to its end on its own; the model may be gone by then.
void detach(QCoro::Task<void> task) { (void)task; }

}  // namespace

// A pause of kGap or more starts the count afresh, so the tap after it counts as the first; last_
// matters only once a tap has been counted. The kTaps-th tap answers true and clears the count, so
// the next round needs as many again.
bool DeveloperTapCounter::tap(Clock::time_point now) {
    if (count_ > 0 && now - last_ >= kGap) count_ = 0;  // the reset after a pause
    last_ = now;
    if (++count_ < kTaps) return false;
    count_ = 0;
    return true;
}

// A view name not listed here yields an empty route, which moreToolRows passes on in its row.
QString routeOfView(const std::string& view) {
    if (view == "RequestsView") return QStringLiteral("requests");
    if (view == "ConnectionsView") return QStringLiteral("connections");
    if (view == "LogsView") return QStringLiteral("logs");
    if (view == "ResourcesView") return QStringLiteral("views/resources");
    if (view == "DashboardView") return QStringLiteral("dashboard");
    if (view == "ProfilesView") return QStringLiteral("views/profiles");
    return {};
}

QVariantList moreToolRows(const std::vector<NavigationItem>& items) {
    QVariantList rows;
    for (const NavigationItem& item : items) {
        rows.append(QVariantMap{
            {QStringLiteral("icon"), QString::fromStdString(item.icon)},
            {QStringLiteral("titleKey"), QString::fromStdString(std::string(enumName(item.label)))},
            {QStringLiteral("descriptionKey"),
             QString::fromStdString(item.description.value_or(std::string()))},
            {QStringLiteral("route"), routeOfView(item.view)},
        });
    }
    return rows;
}

// StrictMode rejects malformed text instead of repairing it. A mailto address fails on its scheme
// and a bare "http:" on its missing host.
bool isWebAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !parsed.host().isEmpty();
}

// ---------------------------------------------------------------------------
// Tools

ToolsViewModel::ToolsViewModel(QObject* parent) : QObject(parent) {
    if (StateContainer* c = container()) {
        connect(&c->settings().appSetting, &CellBase::changed, this, &ToolsViewModel::read);
        connect(&c->viewState().moreToolsSelectorState, &CellBase::changed, this, &ToolsViewModel::read);
    }
    read();
}

void ToolsViewModel::read() {
    StateContainer* c = container();
    if (!c) return;
    const AppSettingProps& app = c->settings().appSetting.value();
    QVariantList rows = moreToolRows(c->viewState().moreToolsSelectorState.value().navigationItems);
    // The settings cell also reports changes to fields not used here; without this test each of
    // them would emit changed.
    if (rows == moreRows_ && developerMode_ == app.developerMode && locale_ == app.locale) return;
    moreRows_ = std::move(rows);
    developerMode_ = app.developerMode;
    locale_ = app.locale;
    emit changed();
}

QVariantList ToolsViewModel::localeOptions() const {
    // The empty text comes first and stands for no fixed locale: localeText shows it as
    // defaultText and setLocale stores it as nullopt.
    QVariantList options{QString()};
    for (const Locale& locale : AppLocalizations::supportedLocales()) options.append(locale.toString());
    return options;
}

QString ToolsViewModel::localeText(const QVariant& option) const {
    const QString name = option.toString();
    return name.isEmpty() ? text("defaultText") : AppLocalizations::lookup(name);
}

void ToolsViewModel::setLocale(const QVariant& option) {
    StateContainer* c = container();
    if (!c) return;
    const QString name = option.toString();
    if (!localeOptions().contains(name)) return;
    AppSettingProps next = c->settings().appSetting.value();
    next.locale = name.isEmpty() ? std::nullopt : std::optional<std::string>(name.toStdString());
    c->settings().appSetting.set(next);
}

void ToolsViewModel::disclaimer() {
    GlobalState* state = global();
    if (!state) return;
    // state and self are parameters rather than captures, so the coroutine frame owns copies of
    // them after this function has returned. The tasks further down follow the same pattern.
    auto run = [](GlobalState* state, QPointer<ToolsViewModel> self) -> QCoro::Task<void> {
        auto asking = state->showDisclaimer();
        const bool agreed = co_await asking;
        if (agreed) co_return;
        // Refusing leads to an exit even when the model is gone: exit_ is preferred while the
        // model lives and has one, else the system action takes over.
        if (self && self->exit_) {
            self->exit_();
        } else if (state->hasContainer()) {
            (void)state->container().systemAction().handleExit();
        }
    };
    detach(run(state, QPointer<ToolsViewModel>(this)));
}

// ---------------------------------------------------------------------------
// About

AboutViewModel::AboutViewModel(QObject* parent)
    : QObject(parent), now_([] { return DeveloperTapCounter::Clock::now(); }) {}

QString AboutViewModel::version() const {
    GlobalState* state = global();
    return state ? state->packageInfo().version : QString();
}

// Answers an empty URL for an empty path, for a file that does not exist and when no AppPath is
// registered.
QUrl AboutViewModel::asset(const QString& path) const {
    AppPath* paths = ServiceSlot<AppPath>::get();
    if (!paths || path.isEmpty()) return {};
    const QString file = paths->assetsDirPath() + QLatin1Char('/') + path;
    return QFileInfo::exists(file) ? QUrl::fromLocalFile(file) : QUrl();
}

QVariantList AboutViewModel::contributors() const {
    return {
        QVariantMap{{QStringLiteral("name"), QStringLiteral("Mira Holt")},
                    {QStringLiteral("avatar"), QStringLiteral("images/custom/contributor_1.png")}},
        QVariantMap{{QStringLiteral("name"), QStringLiteral("Teo Lindqvist")},
                    {QStringLiteral("avatar"), QStringLiteral("images/custom/contributor_2.png")}},
    };
}

// openLink picks a row by its position here, so reordering the list changes which link an index
// opens.
QVariantList AboutViewModel::links() const {
    return {
        QVariantMap{{QStringLiteral("title"), QStringLiteral("Telegram")},
                    {QStringLiteral("literal"), true},
                    {QStringLiteral("url"), QStringLiteral("https://t.example.org/briselvpn")}},
        QVariantMap{{QStringLiteral("title"), QStringLiteral("project")},
                    {QStringLiteral("literal"), false},
                    {QStringLiteral("url"), QStringLiteral("https://code.example.org/brisel/briselvpn")}},
        QVariantMap{{QStringLiteral("title"), QStringLiteral("core")},
                    {QStringLiteral("literal"), false},
                    {QStringLiteral("url"), QStringLiteral("https://code.example.org/brisel/ombrix-core")}},
    };
}

void AboutViewModel::tapIcon() {
    if (!taps_.tap(now_())) return;
    StateContainer* c = container();
    if (!c) return;
    // set takes the whole settings value, so the current one is copied and a single field changed;
    // the others keep their values.
    AppSettingProps next = c->settings().appSetting.value();
    next.developerMode = true;
    c->settings().appSetting.set(next);
    // global() is not null here, since container() found its container through it.
    global()->showNotifier(text("developerModeEnableTip"));
}

void AboutViewModel::checkUpdate() {
    GlobalState* state = global();
    if (!state || !state->hasContainer() || checking_) return;
    // Raised before the task starts, so a second call returns at the check above until the answer
    // has come.
    checking_ = true;
    emit checkingChanged();
    auto run = [](GlobalState* state, QPointer<AboutViewModel> self) -> QCoro::Task<void> {
        SafeRunOptions options;
        options.title = text("checkUpdate");
        auto work = []() { return request().checkForUpdate(); };
        auto checking = state->safeRun(std::move(work), options);
        const auto result = co_await checking;
        // A failed or empty result becomes an empty release and still goes to the handler.
        std::optional<Json> release = result ? *result : std::nullopt;
        // The flag is lowered before the result is handled, so a new check may start while the
        // handling still runs. The handling needs only state and goes on without the model.
        if (self) {
            self->checking_ = false;
            emit self->checkingChanged();
        }
        auto handling = state->container().commonAction().checkUpdateResultHandle(std::move(release), true);
        co_await handling;
    };
    detach(run(state, QPointer<AboutViewModel>(this)));
}

void AboutViewModel::openLink(int index) {
    const QVariantList all = links();
    if (index < 0 || index >= all.size()) return;
    const QString url = all[index].toMap().value(QStringLiteral("url")).toString();
    GlobalState* state = global();
    if (!state || !isWebAddress(url)) return;
    detach(state->openUrl(url));
}

// ---------------------------------------------------------------------------
// Developer

DeveloperViewModel::DeveloperViewModel(QObject* parent) : QObject(parent) {
    if (StateContainer* c = container()) {
        developerMode_ = c->settings().appSetting.value().developerMode;
        connect(&c->settings().appSetting, &CellBase::changed, this, [this] {
            const bool on = container()->settings().appSetting.value().developerMode;
            // Any change of the settings lands here; only a switched developer mode is passed on.
            if (on == developerMode_) return;
            developerMode_ = on;
            emit changed();
        });
    }
}

// changed is emitted by the connection made in the constructor, not from here; setting the value
// already stored does nothing.
void DeveloperViewModel::setDeveloperMode(bool on) {
    StateContainer* c = container();
    if (!c || c->settings().appSetting.value().developerMode == on) return;
    AppSettingProps next = c->settings().appSetting.value();
    next.developerMode = on;
    c->settings().appSetting.set(next);
}

bool DeveloperViewModel::canCrashCore() const {
    GlobalState* state = global();
    return state && state->canCrashCore();
}

void DeveloperViewModel::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged();
}

void DeveloperViewModel::messageTest() {
    if (GlobalState* state = global()) state->showNotifier(text("messageTestTip"));
    emit finished(QStringLiteral("messageTest"));
}

// Adds 1000 entries one by one, numbered "[0]" to "[999]" and each followed by random text.
// Without a container it returns before finished is emitted, unlike messageTest.
void DeveloperViewModel::logsTest() {
    StateContainer* c = container();
    if (!c) return;
    for (int i = 0; i < 1000; ++i) {
        const QString payload =
            QLatin1Char('[') + QString::number(i) + QLatin1Char(']') + utils().generateRandomString();
        c->transient().logs.add(Log::app(payload.toStdString()));
    }
    emit finished(QStringLiteral("logsTest"));
}

void DeveloperViewModel::clearData() {
    GlobalState* state = global();
    if (!state || !state->hasContainer() || busy_) return;
    // clearData and pruneCache share busy_, so neither starts while the other runs. It is raised
    // before the question, which also keeps a second call from asking again.
    setBusy(true);
    auto run = [](GlobalState* state, QPointer<DeveloperViewModel> self) -> QCoro::Task<void> {
        auto asking = state->showMessage(text("confirmClearAllData"));
        const DialogAnswer answer = co_await asking;
        if (answer == true) {
            auto work = [state]() { return state->container().storeAction().handleClear(); };
            auto clearing = state->safeRun(std::move(work));
            co_await clearing;
        }
        // Reached after a refusal too, so finished tells that the run is over, not that data was
        // cleared.
        if (self) {
            self->setBusy(false);
            emit self->finished(QStringLiteral("clearData"));
        }
    };
    detach(run(state, QPointer<DeveloperViewModel>(this)));
}

// Goes the same way as clearData, but starts the work without asking first.
void DeveloperViewModel::pruneCache() {
    GlobalState* state = global();
    if (!state || !state->hasContainer() || busy_) return;
    setBusy(true);
    auto run = [](GlobalState* state, QPointer<DeveloperViewModel> self) -> QCoro::Task<void> {
        auto work = [state]() { return state->container().storeAction().shakingStore(); };
        auto pruning = state->safeRun(std::move(work));
        co_await pruning;
        if (self) {
            self->setBusy(false);
            emit self->finished(QStringLiteral("pruneCache"));
        }
    };
    detach(run(state, QPointer<DeveloperViewModel>(this)));
}

}  // namespace brisel
