/*
 * Turns card and sheet actions into calls on the global state, looking profiles up afresh in the
 * profiles cell by an id that arrives as text. Slow work runs as detached coroutines that take
 * copies of the profile and a reference to the global state, so they can outlast the view. The
 * view's destructor clears a shared flag, and a coroutine that needs to know whether the view
 * still exists reads its own copy of that flag after waiting. Loading and updating states come
 * from watched cells whose change signals are forwarded to QML.
 */
#include "app/views/profiles/profiles_view.h"

#include "app/common/app_path.h"
#include "app/common/date_ext.h"
#include "app/common/exception_text.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/actions/profiles_action.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/widgets/file_dialogs.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>

#include <cmath>

namespace brisel {

namespace {

QVariantMap entry(const QString& key, bool danger = false, QVariantList children = {}) {
    return QVariantMap{{QStringLiteral("key"), key},
                       {QStringLiteral("danger"), danger},
                       {QStringLiteral("children"), children}};
}

QString text(const char* key) { return AppLocalizations::lookup(QString::fromLatin1(key)); }

}  // namespace

// Moves the watch from the old profile's cell to the new one, keyed for instance "profile_7" for
// id 7. The old cell is disconnected first, or its changes would still raise this object's signal.
// updatingChanged is emitted even though no cell changed, because the new cell may hold another
// value than the old one.
void ProfileUpdating::setProfileId(const QString& id) {
    if (id == profileId_) return;
    profileId_ = id;
    if (flag_) disconnect(flag_.get(), nullptr, this, nullptr);
    auto& family = GlobalState::instance().container().transient().isUpdating;
    flag_ = family.watch("profile_" + id.toStdString());
    connect(flag_.get(), &CellBase::changed, this, &ProfileUpdating::updatingChanged);
    emit profileIdChanged();
    emit updatingChanged();
}

bool ProfileUpdating::updating() const {
    // The header only forward-declares CellBase, so the bool type is restored here; the cast holds
    // because flag_ is filled solely from the isUpdating family. Before an id is set there is no
    // cell and the answer is false.
    const auto* cell = static_cast<const Cell<bool>*>(flag_.get());
    return cell && cell->value();
}

ProfilesView::ProfilesView(QObject* parent) : QObject(parent) {
    loading_ = state().container().transient().loading.watch(LoadingTag::profiles);
    connect(loading_.get(), &CellBase::changed, this, &ProfilesView::loadingChanged);
}

bool ProfilesView::loading() const {
    const auto* cell = static_cast<const Cell<bool>*>(loading_.get());
    return cell && cell->value();
}

// Coroutines hold their own copy of the shared pointer, so the flag can still be read after the
// view is destroyed.
ProfilesView::~ProfilesView() { *alive_ = false; }

GlobalState& ProfilesView::state() const { return GlobalState::instance(); }

// The result never drops below 1: a width of 900 gives 868 / 280 = 3.1, so 3 columns, while 300
// gives 268 / 280, floored to 0 and raised to 1.
int ProfilesView::columnCount(double availableWidth) {
    return std::max(1, static_cast<int>(std::floor((availableWidth - 32) / 280)));
}

std::optional<Profile> ProfilesView::profile(qint64 id) const {
    return getProfile(state().container().profiles().value(), id);
}

QVariantList ProfilesView::menuEntries(const QString& id) const {
    const std::optional<Profile> found = profile(id.toLongLong());
    return found ? menuEntriesFor(*found) : QVariantList{};
}

// With an address the order is edit, preview, sync, more (override, copyLink, exportFile), delete.
// Without one, sync and copyLink drop out and the rest keeps its order. Only delete carries the
// danger mark.
QVariantList ProfilesView::menuEntriesFor(const Profile& profile) {
    const bool hasUrl = !profile.url.empty();
    QVariantList more{entry(QStringLiteral("override"))};
    if (hasUrl) more.append(entry(QStringLiteral("copyLink")));
    more.append(entry(QStringLiteral("exportFile")));
    QVariantList entries{entry(QStringLiteral("edit")), entry(QStringLiteral("preview"))};
    if (hasUrl) entries.append(entry(QStringLiteral("sync")));
    entries.append(entry(QStringLiteral("more"), false, more));
    entries.append(entry(QStringLiteral("delete"), true));
    return entries;
}

// Filters character by character, then trims: "Work/Home " becomes "WorkHome". A label of nothing
// but slashes ends up empty and falls back to the id. Surrogate halves have a category of their
// own, so characters outside the basic plane pass through whole.
QString ProfilesView::exportFileName(const Profile& profile) {
    QString name;
    for (QChar c : QString::fromStdString(profile.realLabel())) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            continue;
        }
        name.append(c);
    }
    name = name.trimmed();
    // "." and ".." name folders, not files.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QString::number(profile.id);
    }
    return name;
}

void ProfilesView::choose(const QString& id) { choose(id.toLongLong()); }

void ProfilesView::choose(qint64 id) { state().container().settings().currentProfileId.set(id); }

void ProfilesView::sync(const QString& id) {
    const std::optional<Profile> found = profile(id.toLongLong());
    if (!found) return;
    GlobalState& global = state();
    // The lambda captures nothing and takes its data as parameters, since parameters are kept in
    // the coroutine's frame while the closure itself is gone after this statement.
    futureOf([](GlobalState& global, Profile profile) -> QCoro::Task<void> {
        // The work and its run are made before they are awaited: a lambda
        // temporary inside the awaited expression is freed twice by GCC 12.
        auto work = [&global, profile]() -> QCoro::Task<void> {
            co_await global.container().profilesAction().updateProfile(profile, true);
        };
        auto running = global.loadingRun(std::move(work), LoadingTag::profiles, false, text("tip"));
        co_await running;
    }(global, *found));
}

// Starts one task per profile with an address, then waits for them in list order; the waiting
// order does not slow them, as they already run. The flag set before the first wait turns a second
// call away, and it stays set until the failure dialog's wait has ended.
QCoro::Task<void> ProfilesView::runUpdateAll() {
    if (updatingAll_) co_return;
    updatingAll_ = true;
    emit updatingAllChanged();
    std::shared_ptr<bool> alive = alive_;
    GlobalState& global = state();
    // Copied out of the hooks so that nothing after a wait reads a member of a view that may be
    // gone.
    auto update = hooks_.update;
    if (!update) {
        update = [&global](Profile profile) -> QCoro::Task<void> {
            co_await global.container().profilesAction().updateProfile(std::move(profile), true);
        };
    }
    // All at once; the failures in the order they happened.
    auto messages = std::make_shared<std::vector<UpdatingMessage>>();
    std::vector<Future<Unit>> running;
    for (const Profile& profile : global.container().profiles().value()) {
        if (profile.url.empty()) continue;
        running.push_back(futureOf([](auto update, Profile profile,
                                      std::shared_ptr<std::vector<UpdatingMessage>> messages)
                                       -> QCoro::Task<void> {
            // Each task catches its own failure, so one bad profile neither ends the waiting loop
            // below nor hides the results of the others.
            try {
                co_await update(profile);
            } catch (...) {
                UpdatingMessage message;
                message.label = profile.realLabel();
                message.message =
                    exceptionText(std::current_exception(), QStringLiteral("unknown error")).toStdString();
                messages->push_back(std::move(message));
            }
        }(update, profile, messages)));
    }
    for (Future<Unit>& task : running) co_await task;
    if (!messages->empty()) co_await global.showAllUpdatingMessagesDialog(*messages);
    // The view may have been destroyed during the waits above; its members and signals are touched
    // only past this check.
    if (!*alive) co_return;
    updatingAll_ = false;
    emit updatingAllChanged();
}

void ProfilesView::copyLink(const QString& id) {
    const std::optional<Profile> found = profile(id.toLongLong());
    if (!found || found->url.empty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(QString::fromStdString(found->url));
    }
    state().showNotifier(text("copySuccess"));
}

std::shared_ptr<FileDialogs> ProfilesView::fileDialogs() {
    if (hooks_.fileDialogs) return hooks_.fileDialogs;
    return HostedFileDialogs::forEngine(qmlEngine(this));
}

// The work captures copies of the profile, the dialogs and the flag instead of the view, because
// the user may leave while the save dialog is open.
void ProfilesView::exportFile(const QString& id) {
    const std::optional<Profile> found = profile(id.toLongLong());
    if (!found) return;
    std::shared_ptr<bool> alive = alive_;
    GlobalState& global = state();
    std::shared_ptr<FileDialogs> dialogs = fileDialogs();
    const Profile target = *found;
    SafeRunOptions options;
    options.title = text("tip");
    auto work = [target, dialogs, alive, &global]() -> QCoro::Task<void> {
        QFile file(appPath().getProfilePath(target.id));
        QByteArray bytes;
        // A profile with no file on disk goes on with empty bytes, while a file that exists but
        // cannot be opened throws, which ends the work before the dialog is shown.
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
            bytes = file.readAll();
        }
        Picker picker(dialogs, appPath().downloadDirPath());
        const std::optional<QString> saved = co_await picker.saveFile(exportFileName(target), bytes);
        // No value means nothing was saved, so no notice is shown.
        if (saved && *alive) global.showNotifier(text("exportSuccess"));
    };
    futureOf(global.safeRun(std::move(work), options));
}

void ProfilesView::deleteProfile(const QString& id) {
    const std::optional<Profile> found = profile(id.toLongLong());
    if (!found) return;
    futureOf([](GlobalState& global, qint64 id) -> QCoro::Task<void> {
        const QString message =
            AppLocalizations::format(QStringLiteral("deleteTip"), l10n::MessageArgument(text("profile")));
        const DialogAnswer answer = co_await global.showMessage(message);
        // Both a missing answer and a refusal end here; the deletion needs an explicit yes.
        if (!answer || !*answer) co_return;
        co_await global.container().profilesAction().deleteProfile(id);
    }(state(), found->id));
}

QVariantList ProfilesView::orderEntries() const {
    QVariantList entries;
    for (const Profile& p : state().container().profiles().value()) {
        entries.append(QVariantMap{{QStringLiteral("key"), QString::fromStdString(p.realLabel())},
                                   {QStringLiteral("value"), QString::number(p.id)}});
    }
    return entries;
}

// Merges the sheet's order with the profiles stored now. If the store holds 1, 2, 4 and the sheet
// sends 3, 2, 1, the result is 2, 1, 4: id 3 no longer exists and is dropped, and 4 is appended.
void ProfilesView::saveOrder(const QVariantList& ids) {
    std::vector<Profile> current = state().container().profiles().value();
    std::vector<Profile> ordered;
    for (const QVariant& id : ids) {
        if (std::optional<Profile> p = getProfile(current, id.toLongLong())) ordered.push_back(*p);
    }
    // Profiles the sheet did not know (added meanwhile) keep their place at the end.
    for (const Profile& p : current) {
        if (!getProfile(ordered, p.id)) ordered.push_back(p);
    }
    // Every position is written: the positions the list holds may be older
    // than the stored ones.
    for (Profile& p : ordered) p.order.reset();
    state().container().profiles().reorder(std::move(ordered));
}

QString ProfilesView::realLabel(const QString& id) const {
    const std::optional<Profile> found = profile(id.toLongLong());
    return found ? QString::fromStdString(found->realLabel()) : QString();
}

// Fills a temporary profile with just the two values so that the label rule stays in
// Profile::realLabel and cards cannot drift from it.
QString ProfilesView::realLabelOf(const QString& label, const QString& id) {
    Profile profile;
    profile.id = id.toLongLong();
    profile.label = label.toStdString();
    return QString::fromStdString(profile.realLabel());
}

}  // namespace brisel

namespace brisel {

// Empty text, a missing localization or text that does not parse as an ISO date all give an empty
// string.
QString ProfilesView::lastUpdateText(const QVariant& time, int) {
    const QString text = time.toString();
    if (text.isEmpty() || !AppLocalizations::hasCurrent()) return {};
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return {};
    return DateTimeExtension::getLastUpdateTimeDesc(at, *AppLocalizations::current());
}

}  // namespace brisel
