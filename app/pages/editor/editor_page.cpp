/*
 * Carries the caller's text into the page's document and works out from then on whether there is
 * something to save. EditorSession holds the caller's options and reports changes as
 * contentChanged or optionsChanged. EditorPageState listens to both and to the document, and
 * takeContent copies the text over once the session, the document and its QTextDocument are there,
 * in whichever order they come. That text stays in opening_, which updateSaveEnabled compares
 * edits with. Save and back run the other way, from the page state through the session to the
 * caller's callbacks. UrlFieldValidator stands apart and checks a typed address.
 */
#include "app/pages/editor/editor_page.h"

#include "app/common/string_ext.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/js_promise.h"

#include <QDebug>
#include <QJSEngine>
#include <QQmlEngine>

namespace brisel {

// ---------------------------------------------------------------------------
// EditorSession

EditorSession::EditorSession(QObject* parent) : QObject(parent) { options_.content = QString(); }

// Options without onSave make the session read-only, and options without content start it as
// loading until setContent is called.
EditorSession::EditorSession(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

void EditorSession::setTitle(const QString& title) {
    if (title == options_.title) return;
    options_.title = title;
    emit optionsChanged();
}

// An invalid or null value puts the session back to loading. An empty string is content like any
// other and ends it.
void EditorSession::setContentValue(const QVariant& content) {
    if (!content.isValid() || content.isNull()) {
        if (!options_.content) return;
        options_.content.reset();
        emit contentChanged();
        return;
    }
    setContent(content.toString());
}

// Replaces the whole language list with the one matching language. A mode that matches none of the
// three is ignored without a signal.
void EditorSession::setLanguage(const QString& mode) {
    for (Language language : {Language::yaml, Language::javaScript, Language::json}) {
        if (modeOf(language) == mode) {
            options_.languages = {language};
            emit optionsChanged();
            return;
        }
    }
}

// Compares the stored flag, not allowImport(), which is also false while the session is read-only.
// The wish is therefore kept and takes effect once saving is possible.
void EditorSession::setAllowImport(bool on) {
    if (on == options_.allowImport) return;
    options_.allowImport = on;
    emit optionsChanged();
}

void EditorSession::setTitleEditable(bool on) {
    if (on == options_.titleEditable) return;
    options_.titleEditable = on;
    emit optionsChanged();
}

// Read-only is not stored: it is the absence of onSave. Turning it on drops a callback given
// through Options, and turning it off later reports through saveRequested instead. A session that
// already has a callback keeps it when this is called with false.
void EditorSession::setReadOnly(bool on) {
    if (on == readOnly()) return;
    if (on) {
        options_.onSave = nullptr;
    } else {
        options_.onSave = [this](QString title, QString text) { emit saveRequested(title, text); };
    }
    emit optionsChanged();
}

QString EditorSession::modeOf(Language language) {
    switch (language) {
        case Language::yaml:
            return QStringLiteral("yaml");
        case Language::javaScript:
            return QStringLiteral("javascript");
        case Language::json:
            return QStringLiteral("json");
    }
    return {};
}

QString EditorSession::language() const {
    return options_.languages.empty() ? QString() : modeOf(options_.languages.front());
}

// An absent content differs from an empty string, so the arrival of "" still emits contentChanged
// and ends loading.
void EditorSession::setContent(QString content) {
    if (options_.content == content) return;
    options_.content = std::move(content);
    emit contentChanged();
}

void EditorSession::close(const QVariant& result) { emit closeRequested(result); }

void EditorSession::save(const QString& title, const QString& text) {
    // Calling an empty std::function throws, so a read-only session ignores the save.
    if (options_.onSave) options_.onSave(title, text);
}

QCoro::Task<bool> EditorSession::mayLeave(QString title, QString text) {
    if (!options_.onPop) co_return true;
    // The caller's question may stay open for long, and the session can be destroyed meanwhile.
    // The guard then turns even a yes into false.
    QPointer<EditorSession> self(this);
    const bool leave = co_await options_.onPop(std::move(title), std::move(text));
    co_return leave&& self;
}

QJSValue EditorSession::leave(const QString& title, const QString& text) {
    JsDeferred deferred = JsDeferred::make(qjsEngine(this));
    // The lambda captures nothing on purpose: the closure is gone after this statement, while the
    // coroutine may still be waiting. Parameters are copied into the coroutine's frame and stay
    // valid.
    [](EditorSession* self, QString t, QString x, JsDeferred answer) -> QCoro::Task<void> {
        bool leave = true;
        try {
            leave = co_await self->mayLeave(std::move(t), std::move(x));
        } catch (const std::exception& error) {
            qWarning().noquote() << "[APP] editor leave question failed:" << error.what();
            // A question that failed counts as no, so the page stays and the text is kept. The
            // promise is settled on this path too.
            leave = false;
        }
        answer.settle(leave);
    }(this, title, text, deferred);
    return deferred.promise;
}

// ---------------------------------------------------------------------------
// UrlFieldValidator

QString UrlFieldValidator::check(const QString& text) const {
    const QString name = nameKey_.isEmpty() ? QString() : AppLocalizations::lookup(nameKey_);
    // Without a field name the message's placeholder becomes empty, and trimming removes the space
    // this can leave at either end.
    auto formed = [&](const char* key) {
        return AppLocalizations::format(QString::fromLatin1(key), l10n::MessageArgument(name)).trimmed();
    };
    // Empty text is tested first so that it gets its own message rather than the one for a
    // malformed address. An empty result means the text passed.
    if (text.isEmpty()) return formed("emptyTip");
    if (!StringExtension::isUrl(text)) return formed("urlTip");
    return {};
}

// ---------------------------------------------------------------------------
// EditorPageState

EditorPageState::EditorPageState(QObject* parent) : QObject(parent) {}

void EditorPageState::setSession(EditorSession* session) {
    if (session_ == session) return;
    if (session_) disconnect(session_, nullptr, this, nullptr);
    session_ = session;
    if (session_) {
        title_ = session_->title();
        connect(session_, &EditorSession::contentChanged, this, &EditorPageState::takeContent);
        // One signal covers title, language, import and read-only, so everything that depends on
        // any of them is refreshed here.
        connect(session_, &EditorSession::optionsChanged, this, [this] {
            title_ = session_->title();
            emit titleChanged();
            emit sessionChanged();
            emit menuChanged();
            if (document_) document_->setLanguage(session_->language());
            updateSaveEnabled();
        });
    }
    emit sessionChanged();
    emit titleChanged();
    emit menuChanged();
    takeContent();
}

void EditorPageState::setDocument(CodeDocument* document) {
    if (document_ == document) return;
    if (document_) disconnect(document_, nullptr, this, nullptr);
    document_ = document;
    if (document_) {
        connect(document_, &CodeDocument::textChanged, this, &EditorPageState::updateSaveEnabled);
        connect(document_, &CodeDocument::historyChanged, this, &EditorPageState::menuChanged);
        connect(document_, &CodeDocument::attached, this, [this] {
            // A newly attached text document has yet to get the content. Forgetting opening_ keeps
            // takeContent from skipping it as already taken.
            opening_.reset();
            takeContent();
        });
    }
    emit documentChanged();
    emit menuChanged();
    takeContent();
}

void EditorPageState::setTitle(const QString& title) {
    // Cuts to the first 20 UTF-16 units before comparing, so typing past the limit changes
    // nothing: 25 units become 20.
    const QString limited = title.left(EditorSession::kTitleLimit);
    if (limited == title_) return;
    title_ = limited;
    emit titleChanged();
    updateSaveEnabled();
}

// Safe to call at any time: it returns until all parts are present, and again when the content is
// the one already taken. While the content is absent, the document and opening_ stay as they are.
void EditorPageState::takeContent() {
    if (!session_ || !document_ || !document_->document()) return;
    const std::optional<QString>& content = session_->content();
    if (!content || opening_ == content) return;
    // Set before the text is replaced, so that a textChanged coming from the replacement is
    // compared with the new opening text.
    opening_ = content;
    // The caller's text is one step, then the history starts afresh.
    document_->setLanguage(session_->language());
    document_->replaceText(*content, true);
    updateSaveEnabled();
}

void EditorPageState::updateSaveEnabled() {
    bool enabled = false;
    if (!readOnly() && session_ && document_ && document_->document()) {
        // A changed title is enough to enable Save, whatever the text, and spares the comparison
        // below.
        if (title_ != session_->title()) {
            enabled = true;
        } else if (document_->isLoading()) {
            // Unchanged meanwhile, the text is the one the page opened with.
            enabled = document_->isEditedWhileLoading() && document_->text() != opening_.value_or(QString());
        } else {
            const QString opening = opening_.value_or(QString());
            // characterCount() includes the closing paragraph separator, hence the 1: an opening
            // text of 4 units matches a count of 5. Only with equal lengths is the whole text
            // built and compared.
            QTextDocument* doc = document_->document();
            // The length first: most edits change it.
            enabled = doc->characterCount() != opening.size() + 1 || doc->toPlainText() != opening;
        }
    }
    if (enabled == saveEnabled_) return;
    saveEnabled_ = enabled;
    emit saveEnabledChanged();
}

QVariantList EditorPageState::menuEntries() const {
    auto entry = [](const QString& key, bool enabled, QVariantList children = {}) {
        return QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("enabled"), enabled},
                           {QStringLiteral("children"), children}};
    };
    QVariantList entries;
    entries.append(entry(QStringLiteral("search"), true));
    entries.append(entry(QStringLiteral("undo"), document_ && document_->canUndo()));
    entries.append(entry(QStringLiteral("redo"), document_ && document_->canRedo()));
    // allowImport() is false for a read-only session, so the import entries appear only where the
    // text can be changed.
    if (session_ && session_->allowImport()) {
        entries.append(
            entry(QStringLiteral("externalFetch"), true,
                  {entry(QStringLiteral("importUrl"), true), entry(QStringLiteral("importFile"), true)}));
    }
    return entries;
}

QStringList EditorPageState::toolbarEntries(int start, int end, int length) const {
    return toolbarEntriesFor(readOnly(), start, end, length);
}

// For a writable text of 10 characters, selection 0 to 5 gives all four keys, and 0 to 10 drops
// selectAll as nothing is left to add. Without a selection only paste remains, and a read-only
// text then has no entries.
QStringList EditorPageState::toolbarEntriesFor(bool readOnly, int start, int end, int length) {
    const bool selected = end > start;
    QStringList entries;
    if (selected) entries << QStringLiteral("copy");
    if (!readOnly) entries << QStringLiteral("paste");
    if (selected && !readOnly) entries << QStringLiteral("cut");
    if (selected && !(start == 0 && end >= length)) entries << QStringLiteral("selectAll");
    return entries;
}

int EditorPageState::findPanelHeight(bool active, bool narrow) {
    if (!active) return 0;
    return narrow ? 104 + 8 : 52 + 8;
}

void EditorPageState::save() {
    // Repeats the saveEnabled_ test, so a call that does not come from an enabled button cannot
    // save unchanged or read-only text.
    if (!saveEnabled_ || !session_ || !document_) return;
    session_->save(title_, document_->text());
}

QJSValue EditorPageState::leave() {
    // Without a session the answer is a plain true, not a promise, so the caller has to accept
    // both.
    if (!session_) return QJSValue(true);
    return session_->leave(title_, document_ ? document_->text() : QString());
}

}  // namespace brisel
