/*
 * Backs the pages that add, edit and preview a profile. The adding part passes each source on to
 * the profiles action. The edit form copies a profile into its fields, collects a changed file
 * body from the text editor or a file picker, and stores nothing until confirm(). The preview
 * generates a profile's YAML once per profile set and puts it into an editor session. Form and
 * preview can be destroyed while their coroutines wait for a dialog, the core or a save, so those
 * share an alive flag that the destructor clears. Hooks, where set, stand in for the store, the
 * core and the navigator.
 */
#include "app/views/profiles/profile_editors.h"

#include "app/common/app_path.h"
#include "app/common/exception_text.h"
#include "app/common/service_slot.h"
#include "app/common/string_ext.h"
#include "app/core/core_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/profile_io/profile_files.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/widgets/file_dialogs.h"
#include "app/widgets/js_promise.h"
#include "app/widgets/page_scopes.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTimer>

namespace brisel {

namespace {

QString lookupText(const char* key) { return AppLocalizations::lookup(QString::fromLatin1(key)); }

// The timer's lambda holds its own copy of the completer, which completes the returned future
// after this function has ended.
Future<Unit> after(std::chrono::milliseconds delay) {
    Completer<Unit> done;
    QTimer::singleShot(delay, [done] { done.complete(Unit{}); });
    return done.future();
}

// An empty id stands for the current profile, else the first one.
std::optional<Profile> profileOf(const QString& id) {
    StateContainer& container = GlobalState::instance().container();
    const std::vector<Profile> profiles = container.profiles().value();
    if (id.isEmpty()) {
        // A current id that matches no stored profile falls through to the first one as well.
        if (const auto current = container.settings().currentProfileId.value()) {
            if (auto found = getProfile(profiles, *current)) return found;
        }
        return profiles.empty() ? std::nullopt : std::optional<Profile>(profiles.front());
    }
    bool ok = false;
    const std::int64_t value = id.toLongLong(&ok);
    // Text that is no number, such as "abc", gives none.
    return ok ? getProfile(profiles, value) : std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// Adding

void AddProfileView::addFromQrCode() {
    // The task is started but not awaited, here and in the two methods below, so the page goes on
    // at once.
    futureOf(GlobalState::instance().container().profilesAction().addProfileFormQrCode());
}

void AddProfileView::addFromFile() {
    futureOf(GlobalState::instance().container().profilesAction().addProfileFormFile());
}

void AddProfileView::addFromUrl(const QString& url) {
    // A text that is too long or no URL is dropped without a message.
    if (url.size() > kUrlLimit || !StringExtension::isUrl(url)) return;
    futureOf(GlobalState::instance().container().profilesAction().addProfileFormURL(url));
}

// ---------------------------------------------------------------------------
// Editing

EditProfileForm::EditProfileForm(QObject* parent) : QObject(parent) {}

// Coroutines that resume later read the flag through their own shared pointer, so it outlives the
// form. Calling closed() here covers a form destroyed without an earlier call.
EditProfileForm::~EditProfileForm() {
    *alive_ = false;
    closed();
}

void EditProfileForm::closed() {
    // Takes effect once per form, and not at all when no profile was ever opened.
    if (closedOnce_ || !opened_) return;
    closedOnce_ = true;
    if (hooks_.onClosed) {
        hooks_.onClosed();
    } else if (GlobalState::instance().hasContainer() && ServiceSlot<CoreController>::get()) {
        // Without a core (the screenshot catalogue) there is nothing to apply.
        GlobalState::instance().container().setupAction().autoApplyProfile();
    }
}

void EditProfileForm::setProfileId(const QString& id) {
    const std::optional<Profile> profile = profileOf(id);
    // Setting the id of the profile already open does nothing; opening it again would overwrite
    // what the user has typed.
    if (!profile || (opened_ && opened_->id == profile->id)) return;
    open(*profile);
}

void EditProfileForm::open(const Profile& profile) {
    opened_ = profile;
    label_ = QString::fromStdString(profile.label);
    url_ = QString::fromStdString(profile.url);
    autoUpdate_ = profile.autoUpdate;
    // Whole minutes, with the rest cut off: 90 seconds show as "1".
    interval_ =
        QString::number(std::chrono::duration_cast<std::chrono::minutes>(profile.autoUpdateDuration).count());
    // The cached text and the pending bytes belong to the profile opened before; kept, they would
    // be saved under the new one.
    fileText_.reset();
    pendingFileBytes_.reset();
    emit openedChanged();
    emit fieldsChanged();
    readFileInfo();
}

void EditProfileForm::readFileInfo() {
    if (!opened_) return;
    // The file exists from here on (created empty, with its folder, when missing).
    const QString path = appPath().getProfilePath(opened_->id);
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.close();
    }
    try {
        fileInfo_ = FileInfo::getFileInfo(path.toStdString());
    } catch (const std::exception& error) {
        qWarning().noquote() << "[APP] profile file unreadable:" << error.what();
        // Without info fileDesc() returns an empty string rather than the description of an
        // earlier file.
        fileInfo_.reset();
    }
    emit fileInfoChanged();
}

QString EditProfileForm::fileDesc() const {
    if (!fileInfo_ || !AppLocalizations::hasCurrent()) return {};
    return QString::fromStdString(fileInfo_->getDesc(*AppLocalizations::current()));
}

QString EditProfileForm::labelError(const QString& value) {
    return value.isEmpty() ? lookupText("profileNameNullValidationDesc") : QString();
}

QString EditProfileForm::urlError(const QString& value) {
    if (value.isEmpty()) return lookupText("profileUrlNullValidationDesc");
    if (!StringExtension::isUrl(value)) return lookupText("profileUrlInvalidValidationDesc");
    return {};
}

QString EditProfileForm::intervalError(const QString& value) {
    if (value.isEmpty()) return lookupText("profileAutoUpdateIntervalNullValidationDesc");
    bool ok = false;
    // Only the conversion counts, not the value: "1.5" and "abc" both fail it.
    value.toLongLong(&ok);
    return ok ? QString() : lookupText("profileAutoUpdateIntervalInvalidValidationDesc");
}

// The URL rules apply only to a profile that has a URL, and the interval only while auto update is
// on. A malformed interval therefore does not block a form with auto update off, and confirm()
// does not read it then.
bool EditProfileForm::isValid() const {
    if (!labelError(label_).isEmpty()) return false;
    if (!hasUrl()) return true;
    if (!urlError(url_).isEmpty()) return false;
    return !autoUpdate_ || intervalError(interval_).isEmpty();
}

// The bytes wait in memory and the file on disk stays as it is until confirm(). Size and time are
// changed in the shown info so that the page describes the pending content.
void EditProfileForm::setPending(const QByteArray& bytes) {
    pendingFileBytes_ = bytes;
    if (fileInfo_) {
        fileInfo_->size = static_cast<std::int64_t>(bytes.size());
        fileInfo_->lastModified = DateTime::now();
    }
    emit fileInfoChanged();
}

Future<RouteResult> EditProfileForm::pushEditor(EditorSession* session) {
    if (hooks_.pushEditor) return hooks_.pushEditor(session);
    Hosts* hosts = Hosts::of(qmlEngine(this));
    // Without a navigator the future is ready with an empty result, which runEditFile() takes as
    // an editor closed without a change.
    if (!hosts || !hosts->navigator()) return Future<RouteResult>::ready(RouteResult());
    return hosts->navigator()->pushRoute(QStringLiteral("pages/editor"),
                                         {{QStringLiteral("session"), QVariant::fromValue(session)}});
}

// Opens the text editor and waits for it to close. The editor closes with a text only after
// handleSaveEdit() has accepted it; that text then becomes the pending file body.
QCoro::Task<void> EditProfileForm::runEditFile() {
    // One editor at a time: a second call while a session is open does nothing.
    if (!opened_ || editor_) co_return;
    std::shared_ptr<bool> alive = alive_;
    // The disk is read only while no text is cached. Later openings start from the text last
    // accepted, which may not have been written yet.
    if (!fileText_) {
        QFile file(appPath().getProfilePath(opened_->id));
        if (file.open(QIODevice::ReadOnly)) fileText_ = QString::fromUtf8(file.readAll());
    }
    EditorSession::Options options;
    const QString trimmed = QString::fromStdString(opened_->label).trimmed();
    // A label of nothing but blanks gives no title, so the profile's number is shown instead.
    options.title = trimmed.isEmpty() ? QString::number(opened_->id) : trimmed;
    options.content = fileText_.value_or(QString());
    options.languages = {Language::yaml};
    QPointer<EditProfileForm> self(this);
    // The session keeps this callback, so it holds the form weakly. A rejected text leaves the
    // editor open with the user's changes in it.
    options.onSave = [self](QString, QString body) {
        if (!self) return;
        futureOf([](QPointer<EditProfileForm> form, QString body) -> QCoro::Task<void> {
            const std::optional<QString> accepted = co_await form->handleSaveEdit(std::move(body));
            if (accepted && form && form->editor_) form->editor_->close(*accepted);
        }(self, std::move(body)));
    };
    // True lets the editor go, false keeps it open; with the form gone there is nothing left to
    // save into.
    options.onPop = [self](QString title, QString body) -> QCoro::Task<bool> {
        if (!self) co_return true;
        co_return co_await self->editorPop(std::move(title), std::move(body));
    };
    QPointer<EditorSession> session = new EditorSession(std::move(options), this);
    editor_ = session;
    Future<RouteResult> closed = pushEditor(session);
    const RouteResult result = co_await closed;
    // The session goes with the form when the form went first.
    if (!*alive) co_return;
    if (session) session->deleteLater();
    editor_ = nullptr;
    // An invalid or null result means the editor was left without an accepted text; earlier
    // pending bytes stay.
    if (result && result->isValid() && !result->isNull()) {
        fileText_ = result->toString();
        setPending(fileText_->toUtf8());
    }
}

// Gives the body back when the check passes and none otherwise, after showing the reason. An empty
// verdict means valid; any other is the message to show.
QCoro::Task<std::optional<QString>> EditProfileForm::handleSaveEdit(QString body) {
    std::shared_ptr<bool> alive = alive_;
    GlobalState& global = GlobalState::instance();
    std::string verdict;
    // The error text is carried out of the handler because C++ does not allow co_await inside a
    // catch block.
    std::optional<QString> failure;
    try {
        // Never a co_await in each arm of ?: (GCC 12 runs both).
        if (hooks_.validate) {
            verdict = co_await hooks_.validate(body);
        } else {
            verdict = co_await coreController().validateConfigWithData(body);
        }
    } catch (...) {
        failure = exceptionText(std::current_exception(), QStringLiteral("unknown error"));
    }
    if (failure) {
        // The check itself failed: the text is not taken as valid.
        qWarning().noquote() << "[APP] profile check failed:" << *failure;
        co_await global.showMessage(*failure);
        co_return std::nullopt;
    }
    if (!verdict.empty()) {
        co_await global.showMessage(QString::fromStdString(verdict));
        co_return std::nullopt;
    }
    // The form may have gone during the check; the text then has no owner and is dropped.
    if (!*alive) co_return std::nullopt;
    co_return body;
}

QCoro::Task<bool> EditProfileForm::editorPop(QString title, QString body) {
    // The comparison is with the text last accepted, so a second visit without changes asks
    // nothing.
    if (body == fileText_.value_or(QString())) co_return true;
    std::shared_ptr<bool> alive = alive_;
    MessageOptions options;
    options.title = title;
    const DialogAnswer answer =
        co_await GlobalState::instance().showMessage(lookupText("hasCacheChange"), options);
    // Declining or dismissing the question lets the editor go and discards the changes.
    if (!*alive || !answer || !*answer || !editor_) co_return true;
    QPointer<EditProfileForm> self(this);
    // The save runs on its own while this call answers false and the editor stays. It closes later
    // with the accepted text, or remains open when the check rejects it.
    futureOf([](QPointer<EditProfileForm> form, QString body) -> QCoro::Task<void> {
        const std::optional<QString> accepted = co_await form->handleSaveEdit(std::move(body));
        if (accepted && form && form->editor_) form->editor_->close(*accepted);
    }(self, std::move(body)));
    co_return false;
}

void EditProfileForm::upload() {
    futureOf([](EditProfileForm* form) -> QCoro::Task<void> {
        std::shared_ptr<bool> alive = form->alive_;
        std::optional<QByteArray> bytes;
        if (form->hooks_.pickFile) {
            bytes = co_await form->hooks_.pickFile();
        } else {
            auto work = [form]() -> QCoro::Task<std::optional<PickedFile>> {
                Picker picker(HostedFileDialogs::forEngine(qmlEngine(form)), appPath().downloadDirPath());
                co_return co_await picker.pickerFile(true);
            };
            auto running = GlobalState::instance().safeRun(std::move(work));
            auto picked = co_await running;
            // Three layers must hold a value: the result of safeRun(), the picked file, and its
            // bytes.
            if (picked && *picked && (*picked)->bytes) bytes = (*picked)->bytes;
        }
        // A cancelled pick leaves earlier pending bytes in place.
        if (!*alive || !bytes) co_return;
        form->setPending(*bytes);
    }(this));
}

// Stores the form in one of three ways: a pending file is saved first and the profile that
// saveFile() returns is stored; without one, a changed URL starts an update, and anything else is
// stored directly. False means the form should stay open, as nothing was stored.
QCoro::Task<bool> EditProfileForm::confirm() {
    if (!opened_ || !isValid()) co_return false;
    std::shared_ptr<bool> alive = alive_;
    GlobalState& global = GlobalState::instance();
    Profile next = *opened_;
    next.label = label_.toStdString();
    if (hasUrl()) {
        next.url = url_.toStdString();
        next.autoUpdate = autoUpdate_;
        // With auto update off the former duration is kept. The conversion cannot fail here,
        // because isValid() has already accepted the text.
        if (autoUpdate_) next.autoUpdateDuration = std::chrono::minutes(interval_.toLongLong());
    }
    const bool urlChanged = opened_->url != next.url;
    // A local copy of the hook or a lambda over the global state, so it can still be called after
    // the form has gone.
    auto put = hooks_.putProfile ? hooks_.putProfile : [&global](Profile p) {
        global.container().profilesAction().putProfile(p);
    };
    if (!pendingFileBytes_) {
        if (urlChanged) {
            auto update = hooks_.updateProfile;
            if (!update) {
                update = [&global](Profile p) -> QCoro::Task<void> {
                    co_await global.container().profilesAction().updateProfile(std::move(p));
                };
            }
            const auto delay = hooks_.urlChangeDelay;
            // Not awaited: the form closes while the delay and the update go on. Everything needed
            // is passed by value, apart from the global state, so the task does not depend on the
            // form.
            futureOf([](GlobalState& global, Profile profile, auto update, auto delay) -> QCoro::Task<void> {
                auto work = [profile, update, delay]() -> QCoro::Task<void> {
                    co_await after(delay);
                    co_await update(profile);
                };
                auto running = global.safeRun(std::move(work));
                co_await running;
            }(global, next, update, delay));
        } else {
            put(next);
        }
    } else {
        // A later automatic update fetches from the URL and could replace the edited file, so the
        // user may switch it off here. Any other answer leaves it on, and the save goes ahead.
        if (!next.url.empty() && autoUpdate_) {
            const DialogAnswer answer = co_await global.showMessage(lookupText("profileHasUpdate"));
            if (!*alive) co_return false;
            if (answer && *answer) next.autoUpdate = false;
        }
        Profile saved;
        std::optional<QString> failure;
        try {
            if (hooks_.saveFile) {
                saved = co_await hooks_.saveFile(next, *pendingFileBytes_);
            } else {
                saved = co_await ProfileFiles::instance().saveFile(next, *pendingFileBytes_);
            }
        } catch (...) {
            failure = exceptionText(std::current_exception(), QStringLiteral("unknown error"));
        }
        if (failure) {
            // Nothing stored; the form stays with its pending file.
            qWarning().noquote() << "[APP] profile file save failed:" << *failure;
            if (*alive) co_await global.showMessage(*failure);
            co_return false;
        }
        // The file is already written, so the profile is stored even when the form went away
        // during the save.
        put(saved);
        if (!*alive) co_return true;
        // Cleared before closeRequested, so that mayLeave() finds nothing unsaved on the way out.
        pendingFileBytes_.reset();
        emit fileInfoChanged();
    }
    if (*alive) emit closeRequested();
    co_return true;
}

QCoro::Task<bool> EditProfileForm::mayLeave() {
    // Only a pending file body raises the question; changes to the fields alone do not.
    if (!pendingFileBytes_) co_return true;
    std::shared_ptr<bool> alive = alive_;
    const DialogAnswer answer = co_await GlobalState::instance().showMessage(lookupText("fileIsUpdate"));
    if (!*alive) co_return true;
    if (answer && *answer) {
        // Save closes the form when it stores; an invalid form stays.
        futureOf(confirm());
        co_return false;
    }
    // Declining or dismissing the question leaves the page and gives up the pending file.
    co_return true;
}

// The promise is returned at once and settled when mayLeave() has its answer. The coroutine has
// its own handle to it as a parameter, because the local one ends with this call.
QJSValue EditProfileForm::leave() {
    JsDeferred deferred = JsDeferred::make(qjsEngine(this));
    [](EditProfileForm* self, JsDeferred answer) -> QCoro::Task<void> {
        const bool leave = co_await self->mayLeave();
        answer.settle(leave);
    }(this, deferred);
    return deferred.promise;
}

// ---------------------------------------------------------------------------
// Preview

ProfilePreview::ProfilePreview(QObject* parent) : QObject(parent) {}

ProfilePreview::~ProfilePreview() { *alive_ = false; }

void ProfilePreview::setProfileId(const QString& id) {
    const std::optional<Profile> profile = profileOf(id);
    // An unknown id, or the one already shown, keeps the present session and its text.
    if (!profile || id_ == profile->id) return;
    id_ = profile->id;
    EditorSession::Options options;
    options.title = QString::fromStdString(profile->realLabel());
    options.languages = {Language::yaml};
    // Deleted later rather than at once, since a view may still be bound to the old session until
    // sessionChanged has been handled.
    if (session_) session_->deleteLater();
    session_ = new EditorSession(std::move(options), this);
    // Lets load() run again, as the new session starts without content.
    started_ = false;
    emit sessionChanged();
}

void ProfilePreview::load() {
    if (!id_ || started_ || !session_) return;
    // Without a core (the screenshot catalogue) there is nothing to make:
    // the cover stays.
    if (!generate_ && !ServiceSlot<CoreController>::get()) return;
    // Set before the work begins, so repeated calls do not generate twice. It also stays set after
    // a failure; only a new profile id clears it.
    started_ = true;
    [](ProfilePreview* self, std::int64_t id, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        std::string yaml;
        try {
            if (self->generate_) {
                yaml = co_await self->generate_(id);
            } else {
                yaml = co_await GlobalState::instance().container().setupAction().getProfileWithId(id);
            }
        } catch (const std::exception& error) {
            qWarning().noquote() << "[APP] preview failed:" << error.what();
        }
        // A late result after the page went is dropped.
        if (!*alive || !self->session_) co_return;
        // After a failure this is reached too, with an empty text.
        self->session_->setContent(QString::fromStdString(yaml));
    }(this, *id_, alive_);
}

}  // namespace brisel
