#pragma once

// The invitation page: the figures, the invite code and link of the share
// notifier (made when the page is, so the data load each time it opens),
// the share-text dialog and the poster dialog. The poster is captured from
// its item at 340 × 408 pixels and encoded as PNG; it is saved to the
// picture gallery or handed to the share sheet (share_platform.h). Every
// step after a capture checks that its dialog is still open.

#include "app/custom/pages/account_pages.h"
#include "app/custom/providers/share.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickItem;
class QQuickItemGrabResult;

namespace brisel {

namespace share_rules {
// The text of the share-text dialog.
QString buildShareText(const QString& code, const QString& link);
// The gallery name of a poster saved at `msSinceEpoch`.
QString posterName(qint64 msSinceEpoch);
inline constexpr int kPosterWidth = 340;
inline constexpr int kPosterHeight = 408;
}  // namespace share_rules

class SharePageModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "loaded" or "error".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)
    Q_PROPERTY(QString inviteNum READ inviteNum NOTIFY changed)
    Q_PROPERTY(QString inviteMoney READ inviteMoney NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString shareText READ shareText NOTIFY changed)
    Q_PROPERTY(bool shareDialogOpen READ shareDialogOpen NOTIFY dialogsChanged)
    Q_PROPERTY(bool posterDialogOpen READ posterDialogOpen NOTIFY dialogsChanged)

  public:
    explicit SharePageModel(QObject* parent = nullptr);
    ~SharePageModel() override;

    QString state() const { return state_; }
    QString errorText() const;
    QString inviteNum() const { return inviteNum_; }
    QString inviteMoney() const { return inviteMoney_; }
    QString code() const { return code_; }
    QString link() const { return link_; }
    QString shareText() const { return share_rules::buildShareText(code_, link_); }
    bool shareDialogOpen() const { return shareDialogOpen_; }
    bool posterDialogOpen() const { return posterDialogOpen_; }
    Share* share() const { return share_; }

    // Tests: the clock that names saved posters (ms since the epoch).
    void setClock(std::function<qint64()> now) { now_ = std::move(now); }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void back();
    // The two share buttons: their dialog, or a message without a link.
    Q_INVOKABLE void linkShare();
    Q_INVOKABLE void posterShare();
    // The share-text dialog.
    Q_INVOKABLE void copyShareText();
    Q_INVOKABLE void shareNow();
    Q_INVOKABLE void closeShareDialog();
    // The poster dialog; `poster` is the poster's area.
    Q_INVOKABLE void savePoster(QQuickItem* poster);
    Q_INVOKABLE void sharePoster(QQuickItem* poster);
    Q_INVOKABLE void closePosterDialog();

  signals:
    void changed();
    void dialogsChanged();
    // A capture ended (tests): with the PNG bytes, empty when none came.
    void posterCaptured(const QByteArray& png);
    // A save or share of the poster ended (tests).
    void posterHandled();

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private:
    void read();
    void capture(QQuickItem* poster, std::function<void(const QByteArray&)> then);

    QPointer<Share> share_;
    QString state_ = QStringLiteral("loading");
    QString inviteNum_ = QStringLiteral("0");
    QString inviteMoney_ = QStringLiteral("0");
    QString code_;
    QString link_;
    bool shareDialogOpen_ = false;
    bool posterDialogOpen_ = false;
    std::function<qint64()> now_;
    QList<QSharedPointer<QQuickItemGrabResult>> grabs_;
};

}  // namespace brisel
