#pragma once

// The profiles view's logic: the grid's column rule, each card's menu, the
// current profile, updating one or all profiles, copying a link, exporting a
// profile's file, deleting one and saving a new order. The grid itself shows
// the profiles cell's model (Store.profilesModel).

#include "app/common/async/future.h"
#include "app/desktop/picker.h"
#include "app/models/profile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisel {

class CellBase;
class GlobalState;

// Whether one profile is being updated (its card shows the loading indicator).
class ProfileUpdating : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY profileIdChanged)
    Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged)
  public:
    using QObject::QObject;
    QString profileId() const { return profileId_; }
    void setProfileId(const QString& id);
    bool updating() const;

  signals:
    void profileIdChanged();
    void updatingChanged();

  private:
    QString profileId_;
    std::shared_ptr<CellBase> flag_;
};

class ProfilesView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // An update of all profiles is running.
    Q_PROPERTY(bool updatingAll READ updatingAll NOTIFY updatingAllChanged)
    // The profiles' loading flag (a sync from a card menu).
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  public:
    // What the view reaches outside; tests replace parts.
    struct Hooks {
        // Updates one profile (default: the profiles action, with its card's
        // loading indicator).
        std::function<QCoro::Task<void>(Profile)> update;
        // The save dialog's facility (default: the window's file dialogs).
        std::shared_ptr<FileDialogs> fileDialogs;
    };

    explicit ProfilesView(QObject* parent = nullptr);
    ~ProfilesView() override;
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // max(1, floor((width - 32) / 280)).
    Q_INVOKABLE static int columnCount(double availableWidth);
    // The card menu of a profile: [{key, danger, children}] in order; a file
    // profile has no "sync" and no "copyLink".
    Q_INVOKABLE QVariantList menuEntries(const QString& id) const;
    static QVariantList menuEntriesFor(const Profile& profile);
    // The exported file's suggested name: the real label without path
    // separators and control characters (never empty).
    static QString exportFileName(const Profile& profile);

    bool updatingAll() const { return updatingAll_; }
    bool loading() const;

    Q_INVOKABLE void choose(const QString& id);
    void choose(qint64 id);
    Q_INVOKABLE void sync(const QString& id);
    Q_INVOKABLE void updateAll() { futureOf(runUpdateAll()); }
    Q_INVOKABLE void copyLink(const QString& id);
    // Saves a copy of the profile's file where the user picks; a saved copy
    // shows "exportSuccess".
    Q_INVOKABLE void exportFile(const QString& id);
    // Deletes the profile once the user confirms.
    Q_INVOKABLE void deleteProfile(const QString& id);
    // The reorder sheet's working copy: [{key: real label, value: id}].
    Q_INVOKABLE QVariantList orderEntries() const;
    // The reorder sheet's check action: the profiles in this order of ids.
    Q_INVOKABLE void saveOrder(const QVariantList& ids);
    // The real label of a profile (the reorder sheet's rows).
    Q_INVOKABLE QString realLabel(const QString& id) const;
    // The real label from a card's row: the trimmed label, or the id when it
    // is blank. A card binds to its row's label through this, so a rename
    // shows at once.
    Q_INVOKABLE static QString realLabelOf(const QString& label, const QString& id);
    // "3 days ago" for a last update (ISO text, or nothing: ""); `tick`
    // only makes the binding run again.
    Q_INVOKABLE static QString lastUpdateText(const QVariant& time, int tick = 0);

    // One pass over all profiles with an address, all at once; failures are
    // shown together at the end. A call while a pass runs returns at once.
    QCoro::Task<void> runUpdateAll();

  signals:
    void updatingAllChanged();
    void loadingChanged();

  private:
    GlobalState& state() const;
    std::optional<Profile> profile(qint64 id) const;
    std::shared_ptr<FileDialogs> fileDialogs();

    Hooks hooks_;
    std::shared_ptr<CellBase> loading_;
    bool updatingAll_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
