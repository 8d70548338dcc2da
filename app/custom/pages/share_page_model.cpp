/*
 * Shows the invitation data and offers it as text or as a poster image. The Share cell made in
 * attach() drives read(), which copies its value into plain members; linkShare() and posterShare()
 * open a dialog only once a link is there. The text actions finish at once, while the poster
 * actions go through capture(), whose result comes later, so they test the dialog and the page
 * again before using it. posterCaptured reports the grab, posterHandled the end of the save or
 * share step.
 */
#include "app/custom/pages/share_page_model.h"

#include "app/custom/pages/share_platform.h"
#include "app/custom/providers/share.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QTimer>

namespace brisel {

namespace share_rules {

QString buildShareText(const QString& code, const QString& link) {
    return link + QStringLiteral("\n\n ") + QStringLiteral("首次安装后填写邀请码：") + code +
           QStringLiteral("，立得两天会员。");
}

// The milliseconds keep names apart: 1700000000000 gives "brisel_poster_1700000000000".
QString posterName(qint64 msSinceEpoch) {
    return QStringLiteral("brisel_poster_") + QString::number(msSinceEpoch);
}

}  // namespace share_rules

namespace {
const QString kNoLink = QStringLiteral("未获取到分享链接，请稍后重试！");
}  // namespace

SharePageModel::SharePageModel(QObject* parent)
    : AccountPageModel(parent), now_([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

SharePageModel::~SharePageModel() = default;

QString SharePageModel::errorText() const { return Share::failedText(); }

void SharePageModel::attach(AccountFlows& flows) {
    AccountServices* account = &flows.account();
    // The lambda asks the account for its api() on each call instead of keeping one reference from
    // the time of attaching.
    share_ = new Share([account]() -> ApiService& { return account->api(); }, this);
    connect(share_, &CellBase::changed, this, &SharePageModel::read);
    // The signal reports later changes only, so the present value is read once here.
    read();
}

void SharePageModel::showPreview(const QVariantMap& preview) {
    AccountPageModel::showPreview(preview);
    state_ = preview.value(QStringLiteral("state"), QStringLiteral("loaded")).toString();
    inviteNum_ = QString::number(preview.value(QStringLiteral("inviteNum")).toLongLong());
    inviteMoney_ = QString::number(preview.value(QStringLiteral("inviteMoney")).toLongLong());
    code_ = preview.value(QStringLiteral("code")).toString();
    link_ = preview.value(QStringLiteral("link")).toString();
    shareDialogOpen_ = preview.value(QStringLiteral("dialog")).toString() == QStringLiteral("text");
    posterDialogOpen_ = preview.value(QStringLiteral("dialog")).toString() == QStringLiteral("poster");
    emit changed();
    emit dialogsChanged();
}

void SharePageModel::read() {
    if (!share_) return;
    const AsyncState<ShareState>& value = share_->value();
    QString state;
    // Tested first, so loading wins even if the value also holds data.
    if (value.isLoading()) {
        state = QStringLiteral("loading");
    } else if (value.hasData() && std::holds_alternative<ShareLoaded>(*value.data)) {
        const InviteInfo& info = std::get<ShareLoaded>(*value.data).inviteInfo;
        state = QStringLiteral("loaded");
        inviteNum_ = QString::number(invite_info::inviteNum(info));
        inviteMoney_ = QString::number(invite_info::inviteMoneyInt(info));
        // Both the code object and the string inside it are optional; either one missing gives an
        // empty text.
        code_ = info.code && info.code->code ? QString::fromStdString(*info.code->code) : QString();
        link_ = info.message ? QString::fromStdString(*info.message) : QString();
    } else {
        // Only the loaded branch writes the invitation fields, so after a failed refresh the
        // earlier code and link remain and can still be shared.
        state = QStringLiteral("error");  // the notifier's error state or a failure of the cell
    }
    state_ = state;
    emit changed();
}

void SharePageModel::refresh() {
    if (share_) share_->refresh();
}

void SharePageModel::back() { closePage(); }

void SharePageModel::linkShare() {
    // Tested before the dialog state, so a tap without a link gets a message instead of silence.
    if (link_.isEmpty()) {
        showMessage(kNoLink);
        return;
    }
    if (shareDialogOpen_ || !pageOpen()) return;
    shareDialogOpen_ = true;
    emit dialogsChanged();
}

void SharePageModel::posterShare() {
    if (link_.isEmpty()) {
        showMessage(kNoLink);
        return;
    }
    if (posterDialogOpen_ || !pageOpen()) return;
    posterDialogOpen_ = true;
    emit dialogsChanged();
}

void SharePageModel::closeShareDialog() {
    if (!shareDialogOpen_) return;
    shareDialogOpen_ = false;
    emit dialogsChanged();
}

void SharePageModel::closePosterDialog() {
    if (!posterDialogOpen_) return;
    posterDialogOpen_ = false;
    emit dialogsChanged();
}

void SharePageModel::copyShareText() {
    if (!shareDialogOpen_) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(shareText());
    closeShareDialog();
    showMessage(QStringLiteral("推荐文案已经复制到剪切板"));
}

void SharePageModel::shareNow() {
    if (!shareDialogOpen_) return;
    // Taken before the dialog closes, so the text is that of the open dialog.
    const QString text = shareText();
    closeShareDialog();
    share_platform::shareSheet().share(text, {});
}

// Grabs the poster as a PNG. posterCaptured is emitted with empty bytes when the grab can't start
// or yields no image, so a listener learns of failure too; then runs only with a non-empty PNG.
void SharePageModel::capture(QQuickItem* poster, std::function<void(const QByteArray&)> then) {
    if (!poster || !poster->window() || poster->width() <= 0 || poster->height() <= 0) {
        emit posterCaptured({});
        return;
    }
    // A fixed target size makes the picture independent of how large the poster is on screen.
    QSharedPointer<QQuickItemGrabResult> grab =
        poster->grabToImage(QSize(share_rules::kPosterWidth, share_rules::kPosterHeight));
    if (!grab) {
        emit posterCaptured({});
        return;
    }
    // The grab finishes later, and this list keeps its result alive until then. The lambda below
    // holds just the raw pointer: a shared pointer in a connection on the result itself would keep
    // it alive through its own slot.
    grabs_.append(grab);
    QQuickItemGrabResult* raw = grab.data();
    connect(raw, &QQuickItemGrabResult::ready, this, [this, raw, then = std::move(then)] {
        QByteArray png;
        QImage image = raw->image();
        // Several grabs may be pending, so the finished one is found by its pointer. takeAt()
        // shortens the list, hence the break.
        for (qsizetype i = 0; i < grabs_.size(); ++i) {
            if (grabs_[i].data() == raw) {
                // The result goes one turn later, never inside its own signal.
                QTimer::singleShot(0, this, [keep = grabs_.takeAt(i)] {});
                break;
            }
        }
        if (!image.isNull()) {
            image.setDevicePixelRatio(1.0);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // A failed save may leave partial bytes in the buffer; clearing them makes it count as
            // no picture.
            if (!image.save(&buffer, "PNG")) png.clear();
        }
        emit posterCaptured(png);
        if (!png.isEmpty()) then(png);
    });
}

void SharePageModel::savePoster(QQuickItem* poster) {
    if (!posterDialogOpen_) return;
    capture(poster, [this](const QByteArray& png) {
        // The dialog may have been closed while the grab was running; then nothing is saved and
        // posterHandled is not emitted.
        if (!posterDialogOpen_ || !pageOpen()) return;
        const QString saved = share_platform::gallery().savePng(png, share_rules::posterName(now_()));
        // Looked at again after the save, so a dialog closed meanwhile gets no message. A failed
        // save leaves the dialog open for another try, and posterHandled follows either way.
        if (posterDialogOpen_ && pageOpen()) {
            if (saved.isEmpty()) {
                showMessage(QStringLiteral("保存失败"));
            } else {
                showMessage(QStringLiteral("已保存到相册"));
                closePosterDialog();
            }
        }
        emit posterHandled();
    });
}

void SharePageModel::sharePoster(QQuickItem* poster) {
    if (!posterDialogOpen_) return;
    capture(poster, [this](const QByteArray& png) {
        if (!posterDialogOpen_ || !pageOpen()) return;
        const QString file = share_platform::writeSharedPoster(png);
        // An empty path means no file was written; the share sheet is then skipped, but
        // posterHandled is still emitted.
        if (!file.isEmpty())
            share_platform::shareSheet().share(QStringLiteral("推荐一个超好用的加速工具！"), {file});
        emit posterHandled();
    });
}

}  // namespace brisel
