/*
 * Edits a copy of the stored WebDAV target and writes it back to the settings cell as one whole
 * value. Loading fills the fields from a target or empties them; submitting checks all three, may
 * ask a question, then sets the cell. The setters do no checking, so errors stay as the last
 * submit or load left them. Every await is followed by a look at alive_ before members are
 * touched, because the form can be destroyed while a dialog is open.
 */
#include "app/views/backup/webdav_form.h"

#include "app/common/string_ext.h"
#include "app/l10n/app_localizations.h"
#include "app/store/global_state.h"

#include <QUrl>

namespace brisel {

WebDavFormErrors checkWebDavForm(const QString& address, const QString& account, const QString& password) {
    WebDavFormErrors errors;
    const AppLocalizations texts;
    const QString scheme = QUrl(address).scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // The limit itself still passes: 2048 characters are accepted, 2049 refused. A text without a
    // scheme yields an empty one and fails as well.
    if (address.isEmpty() || address.size() > kDavAddressLimit || !StringExtension::isUrl(address) || !web) {
        errors.address = texts.addressTip();
    }
    if (account.isEmpty() || account.size() > kDavAccountLimit)
        errors.account = texts.emptyTip(texts.account());
    if (password.isEmpty() || password.size() > kDavPasswordLimit)
        errors.password = texts.emptyTip(texts.password());
    return errors;
}

bool isPlainHttp(const QString& address) { return QUrl(address).scheme().toLower() == QLatin1String("http"); }

WebDavFormModel::WebDavFormModel(QObject* parent)
    : WebDavFormModel(GlobalState::instance().container().settings().davSetting, parent) {}

// Only a pointer to the cell is kept, so the cell must outlive the model.
WebDavFormModel::WebDavFormModel(Cell<std::optional<DAVProps>>& cell, QObject* parent)
    : QObject(parent), cell_(&cell) {
    load(cell.value());
}

WebDavFormModel::~WebDavFormModel() { *alive_ = false; }

void WebDavFormModel::load(std::optional<DAVProps> target) {
    // Set before fieldsChanged goes out, because `editing` is read from it under the same signal.
    // It also keeps the file name, which the form does not show.
    original_ = std::move(target);
    address_ = original_ ? QString::fromStdString(original_->uri) : QString();
    account_ = original_ ? QString::fromStdString(original_->user) : QString();
    password_ = original_ ? QString::fromStdString(original_->password) : QString();
    setErrors({});
    emit fieldsChanged();
}

void WebDavFormModel::start(bool fresh) { load(fresh ? std::nullopt : cell_->value()); }

void WebDavFormModel::setAddress(const QString& text) {
    if (text == address_) return;
    address_ = text;
    emit fieldsChanged();
}

void WebDavFormModel::setAccount(const QString& text) {
    if (text == account_) return;
    account_ = text;
    emit fieldsChanged();
}

void WebDavFormModel::setPassword(const QString& text) {
    if (text == password_) return;
    password_ = text;
    emit fieldsChanged();
}

void WebDavFormModel::setPasswordHidden(bool hidden) {
    if (hidden == passwordHidden_) return;
    passwordHidden_ = hidden;
    emit passwordHiddenChanged();
}

void WebDavFormModel::setErrors(WebDavFormErrors errors) {
    errors_ = std::move(errors);
    emit errorsChanged();
}

void WebDavFormModel::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit busyChanged();
}

void WebDavFormModel::submit() {
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would be gone with the temporary lambda at the first suspension.
    [](WebDavFormModel* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        auto submitting = self->submitTask();
        const bool stored = co_await submitting;
        if (*alive && stored) emit self->done();
    }(this, alive_);
}

QCoro::Task<bool> WebDavFormModel::submitTask() {
    if (busy_) co_return false;
    setErrors(checkWebDavForm(address_, account_, password_));
    if (!errors_.ok()) co_return false;
    const QString address = address_;
    if (isPlainHttp(address)) {
        auto alive = alive_;
        // Busy while the question is open, so a second submit returns false instead of asking
        // twice.
        setBusy(true);
        MessageOptions options;
        options.title = AppLocalizations().tip();
        auto asking = GlobalState::instance().showMessage(
            AppLocalizations::lookup(QStringLiteral("webDAVPlainHttpTip")), options);
        const DialogAnswer answer = co_await asking;
        if (!*alive) co_return false;
        setBusy(false);
        if (answer != true) co_return false;
    }
    // Saving an edited target keeps its file name; one started fresh gets backup.zip, even when
    // the cell already holds a target with another name.
    DAVProps next(address_.toStdString(), account_.toStdString(), password_.toStdString(),
                  original_ ? original_->fileName : std::string("backup.zip"));
    cell_->set(std::optional<DAVProps>(std::move(next)));
    co_return true;
}

void WebDavFormModel::remove() {
    cell_->set(std::nullopt);
    emit done();
}

}  // namespace brisel
