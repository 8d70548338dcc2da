/*
 * Lists the stored scripts with their selection and carries a chosen or new script through the
 * code editor to disk and into the list. toEditor builds a session whose save callback runs
 * editorSave and whose leave callback runs editorPop; a successful save closes the session, and
 * toEditor disposes of it once the editor's route has finished. Saving writes the file first and
 * the record second, while deleting drops the record first and the file last. The coroutines that
 * touch the view after a question keep a copy of alive_, because the view may be destroyed while
 * they wait.
 */
#include "app/views/scripts/scripts_view.h"

#include "app/l10n/app_localizations.h"
#include "app/providers/database_cells.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/widgets/dialogs/field_check.h"
#include "app/widgets/hosts.h"
#include "app/widgets/page_scopes.h"

#include <QDebug>
#include <QFile>
#include <QQmlEngine>
#include <QUrl>

namespace brisel {

namespace {

QString text(const char* key) { return AppLocalizations::lookup(QString::fromLatin1(key)); }

QString named(const char* templateKey, const char* nameKey) {
    return AppLocalizations::format(QString::fromLatin1(templateKey), l10n::MessageArgument(text(nameKey)));
}

QUrl inputDialogUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Brisel/Widgets/InputDialog.qml")); }

// The name dialog: at most 64 characters, not empty, not another script's label.
QVariantMap nameDialogProperties(QObject* validator) {
    return {{QStringLiteral("title"), text("save")},
            {QStringLiteral("hintText"), text("pleaseEnterScriptName")},
            {QStringLiteral("labelText"), text("name")},
            {QStringLiteral("value"), QString()},
            {QStringLiteral("maxLength"), ScriptsView::kNameLimit},
            {QStringLiteral("validator"), QVariant::fromValue<QObject*>(validator)}};
}

}  // namespace

QString ScriptsView::scriptTemplate() {
    return QStringLiteral("const main = (config) => {\n  return config;\n}");
}

ScriptsView::ScriptsView(QObject* parent) : QObject(parent) {
    scripts_ = cell();
    // With this as context the connection ends with the view, though the shared cell may live on.
    // The selection is mended before scriptsChanged, so a listener finds hasSelection and the rows
    // in agreement.
    connect(scripts_.get(), &CellBase::changed, this, [this] {
        // A deleted script leaves the selection.
        if (selected_ && !getScript(scripts_->list(), selected_)) {
            selected_.reset();
            emit selectionChanged();
        }
        emit scriptsChanged();
    });
}

// Coroutines still waiting hold their own reference to the flag, so they can read it after the
// view's members are gone.
ScriptsView::~ScriptsView() { *alive_ = false; }

std::shared_ptr<Scripts> ScriptsView::cell() const {
    return GlobalState::instance().container().databaseCells().scripts();
}

QVariantList ScriptsView::scripts() const {
    QVariantList rows;
    for (const Script& script : scripts_->list()) {
        // The id travels as text because a QML number is a double, exact for whole numbers only up
        // to 2^53; toggle turns it back into 64 bits. With nothing selected the comparison is
        // false for every row.
        rows.append(QVariantMap{{QStringLiteral("id"), QString::number(script.id)},
                                {QStringLiteral("label"), QString::fromStdString(script.label)},
                                {QStringLiteral("selected"), selected_ == script.id}});
    }
    return rows;
}

// With 7 selected, "7" clears the selection and "9" moves it to 9; text that is not a whole number
// changes nothing and emits nothing.
void ScriptsView::toggle(const QString& id) {
    bool ok = false;
    const std::int64_t value = id.toLongLong(&ok);
    if (!ok) return;
    if (selected_ == value) {
        selected_.reset();
    } else {
        selected_ = value;
    }
    emit selectionChanged();
    emit scriptsChanged();
}

void ScriptsView::clearSelection() {
    if (!selected_) return;
    selected_.reset();
    emit selectionChanged();
    emit scriptsChanged();
}

Future<RouteResult> ScriptsView::pushEditor(EditorSession* session) {
    if (hooks_.pushEditor) return hooks_.pushEditor(session);
    Hosts* hosts = Hosts::of(qmlEngine(this));
    // Without a navigator an empty result is ready at once, so the awaiting toEditor goes on to
    // release its session instead of waiting forever.
    if (!hosts || !hosts->navigator()) return Future<RouteResult>::ready(RouteResult());
    return hosts->navigator()->pushRoute(QStringLiteral("pages/editor"),
                                         {{QStringLiteral("session"), QVariant::fromValue(session)}});
}

QCoro::Task<std::optional<QString>> ScriptsView::askName(std::optional<QString> own) {
    if (hooks_.askName) co_return co_await hooks_.askName(std::move(own));
    Hosts* hosts = Hosts::of(qmlEngine(this));
    if (!hosts || !hosts->dialogs()) co_return std::nullopt;
    QStringList taken;
    for (const Script& script : scripts_->list()) taken.append(QString::fromStdString(script.label));
    auto* validator = new UniqueValidator(taken, own, QString::fromLatin1("name"), this);
    const RouteResult result =
        co_await hosts->dialogs()->showCommonDialog(inputDialogUrl(), nameDialogProperties(validator));
    validator->deleteLater();
    if (!result || !result->isValid() || result->isNull()) co_return std::nullopt;
    co_return result->toString();
}

QCoro::Task<void> ScriptsView::toEditor(std::optional<std::int64_t> id) {
    std::shared_ptr<bool> alive = alive_;
    const std::optional<Script> script = getScript(scripts_->list(), id);
    std::optional<QString> content;
    if (script) {
        // A file that cannot be read is only logged; content stays empty, as it does for a script
        // without a body, and the editor opens with the template.
        try {
            if (std::optional<std::string> body = script->content()) content = QString::fromStdString(*body);
        } catch (const std::exception& error) {
            qWarning().noquote() << "[APP] script file unreadable:" << error.what();
        }
    }
    const QString opening = content.value_or(scriptTemplate());
    if (!*alive) co_return;
    EditorSession::Options options;
    options.title = script ? QString::fromStdString(script->label) : QString();
    options.content = opening;
    options.languages = {Language::javaScript};
    options.allowImport = true;
    options.titleEditable = true;
    // Both callbacks carry the script as it was on opening, so later list changes do not alter
    // which label counts as its own. Once the view is gone, onSave does nothing and onPop answers
    // true so that the editor can still close.
    QPointer<ScriptsView> self(this);
    options.onSave = [self, script](QString title, QString body) {
        if (self) futureOf(self->editorSave(std::move(title), std::move(body), script));
    };
    options.onPop = [self, opening, script](QString title, QString body) -> QCoro::Task<bool> {
        if (!self) co_return true;
        co_return co_await self->editorPop(std::move(title), std::move(body), opening, script);
    };
    QPointer<EditorSession> session = new EditorSession(std::move(options), this);
    session_ = session;
    Future<RouteResult> closed = pushEditor(session);
    co_await closed;
    // The session goes with the view when the view went first.
    if (!*alive || !session) co_return;
    // Another openEditor may have put a newer session here meanwhile, which must stay reachable
    // for editorSave to close.
    if (session_ == session) session_ = nullptr;
    session->deleteLater();
}

QCoro::Task<bool> ScriptsView::editorPop(QString title, QString text, QString opening,
                                         std::optional<Script> script) {
    if (text == opening) co_return true;
    std::shared_ptr<bool> alive = alive_;
    const DialogAnswer answer = co_await GlobalState::instance().showMessage(::brisel::text("saveChanges"));
    if (!*alive || !answer || !*answer) co_return true;
    // The editor stays open for now: editorSave closes the session itself on success, and after a
    // refused or failed save the user's text is still there.
    futureOf(editorSave(std::move(title), std::move(text), std::move(script)));
    co_return false;
}

QCoro::Task<bool> ScriptsView::editorSave(QString title, QString body, std::optional<Script> script) {
    std::shared_ptr<bool> alive = alive_;
    GlobalState& global = GlobalState::instance();
    const std::optional<QString> own =
        script ? std::optional<QString>(QString::fromStdString(script->label)) : std::nullopt;
    QString label = title;
    // The label is settled before anything is written: a refused save leaves
    // no file behind.
    if (label.isEmpty()) {
        const std::optional<QString> name = co_await askName(own);
        if (!*alive || !name || name->isEmpty()) co_return false;
        label = *name;
    }
    // For a new script own is empty and differs from any label, so the check runs. A script opened
    // as "A" skips it when saved as "A" but not when renamed to "B"; names from the dialog pass
    // through here as well.
    if (label != own && scripts_->isExits(label.toStdString())) {
        co_await global.showMessage(named("existsTip", "name"));
        co_return false;
    }
    Script next = script ? *script : Script::create(label.toStdString());
    next.label = label.toStdString();
    const bool fresh = !script.has_value();
    Script saved;
    // C++ forbids co_await inside a catch block, so the error text is carried out and shown
    // afterwards.
    std::optional<QString> failure;
    try {
        saved = next.save(body.toStdString());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        co_await global.showMessage(*failure);
        co_return false;
    }
    if (!*alive) co_return false;
    PendingWrite write = scripts_->put(saved);
    try {
        co_await write;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        // The list is back as it was; a new script's file goes with it.
        if (fresh) QFile::remove(saved.path());
        co_await global.showMessage(*failure);
        co_return false;
    }
    if (*alive && session_) session_->close();
    co_return true;
}

void ScriptsView::deleteSelected() {
    if (!selected_) return;
    // The lambda captures nothing: view and id are parameters, which the coroutine frame copies,
    // whereas captures would die with the temporary lambda. The id is fixed here, so selecting
    // another script during the question does not change which one is deleted.
    futureOf([](ScriptsView* view, std::int64_t id) -> QCoro::Task<void> {
        std::shared_ptr<bool> alive = view->alive_;
        const DialogAnswer answer =
            co_await GlobalState::instance().showMessage(named("deleteTip", "script"));
        if (!*alive || !answer || !*answer) co_return;
        const std::optional<Script> script = getScript(view->scripts_->list(), id);
        PendingWrite write = view->scripts_->del(id);
        view->clearSelection();
        // Should the write throw, the lines below are skipped and the file stays.
        co_await write;
        // The file goes once the record is gone.
        Script target;
        target.id = id;
        const QString path = script ? script->path() : target.path();
        if (QFile::exists(path)) QFile::remove(path);
    }(this, *selected_));
}

}  // namespace brisel
