#pragma once

// The add-profile sheet, the edit-profile form and the profile preview.
//
// AddProfileView: the QR-code, file and address rows over the profiles
// action; the address dialog's check.
//
// EditProfileForm: one profile's name, address, automatic update and
// interval, and its file, edited in the code editor (checked by the core)
// or replaced by an uploaded file; nothing is stored before Save. Leaving
// with a pending file asks first; closing applies the current profile again.
//
// ProfilePreview: the final configuration of a profile, read-only in the
// code editor; made on a worker after the first frame.

#include "app/common/async/future.h"
#include "app/desktop/picker.h"
#include "app/models/client_records.h"
#include "app/models/profile.h"
#include "app/pages/editor/editor_page.h"
#include "app/widgets/dialogs/field_check.h"
#include "app/widgets/navigator.h"

#include <QByteArray>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

class AddProfileView : public QObject {
    Q_OBJECT
    QML_ELEMENT
  public:
    static constexpr int kUrlLimit = 2048;
    using QObject::QObject;

    Q_INVOKABLE void addFromQrCode();
    Q_INVOKABLE void addFromFile();
    // Only a valid address goes on (the dialog checked it already).
    Q_INVOKABLE void addFromUrl(const QString& url);
};

// An empty profile id opens the current profile, else the first one.
class EditProfileForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileIdText WRITE setProfileId NOTIFY openedChanged)
    Q_PROPERTY(bool hasUrl READ hasUrl NOTIFY openedChanged)
    Q_PROPERTY(QString label MEMBER label_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString url MEMBER url_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool autoUpdate MEMBER autoUpdate_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString interval MEMBER interval_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool hasFileInfo READ hasFileInfo NOTIFY fileInfoChanged)
    // Size and age of the file ("1.5KB  ·  3 days ago").
    Q_PROPERTY(QString fileDesc READ fileDesc NOTIFY fileInfoChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY fileInfoChanged)
  public:
    static constexpr int kLabelLimit = 64;
    static constexpr int kUrlLimit = 2048;
    static constexpr int kIntervalLimit = 10;

    struct Hooks {
        // The core's check of a configuration text: "" when valid.
        std::function<QCoro::Task<std::string>(QString)> validate;
        // The core's check of the bytes and the replacement of the file.
        std::function<QCoro::Task<Profile>(Profile, QByteArray)> saveFile;
        // A picked file's bytes; none when cancelled.
        std::function<QCoro::Task<std::optional<QByteArray>>()> pickFile;
        std::function<Future<RouteResult>(EditorSession*)> pushEditor;
        std::function<void(Profile)> putProfile;
        std::function<QCoro::Task<void>(Profile)> updateProfile;
        // Runs when the form goes (default: apply the current profile again).
        std::function<void()> onClosed;
        std::chrono::milliseconds urlChangeDelay{300};
    };

    explicit EditProfileForm(QObject* parent = nullptr);
    ~EditProfileForm() override;
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    QString profileIdText() const { return opened_ ? QString::number(opened_->id) : QString(); }
    void setProfileId(const QString& id);
    void open(const Profile& profile);
    bool hasUrl() const { return opened_ && !opened_->url.empty(); }
    bool hasFileInfo() const { return fileInfo_.has_value(); }
    QString fileDesc() const;
    bool pending() const { return pendingFileBytes_.has_value(); }
    const std::optional<QByteArray>& pendingBytes() const { return pendingFileBytes_; }
    std::optional<QString> fileText() const { return fileText_; }

    // The fields' errors ("" when valid).
    Q_INVOKABLE static QString labelError(const QString& text);
    Q_INVOKABLE static QString urlError(const QString& text);
    Q_INVOKABLE static QString intervalError(const QString& text);
    Q_INVOKABLE bool isValid() const;

    Q_INVOKABLE void editFile() { futureOf(runEditFile()); }
    // Picks a file whose bytes become the pending file (fileInfoChanged).
    Q_INVOKABLE void upload();
    Q_INVOKABLE void save() { futureOf(confirm()); }
    // Back: a promise of whether the form may go.
    Q_INVOKABLE QJSValue leave();
    // The sheet closed.
    Q_INVOKABLE void closed();

    QCoro::Task<void> runEditFile();
    // The editor's Save: the text when the core accepted it (the editor
    // closes with it), none when it stays open.
    QCoro::Task<std::optional<QString>> handleSaveEdit(QString text);
    QCoro::Task<bool> editorPop(QString title, QString text);
    // Save: true when stored (the form closes).
    QCoro::Task<bool> confirm();
    QCoro::Task<bool> mayLeave();

  signals:
    void openedChanged();
    void fieldsChanged();
    void fileInfoChanged();
    // The form is done: the sheet closes.
    void closeRequested();

  private:
    Future<RouteResult> pushEditor(EditorSession* session);
    void readFileInfo();
    void setPending(const QByteArray& bytes);

    Hooks hooks_;
    std::optional<Profile> opened_;
    QString label_;
    QString url_;
    bool autoUpdate_ = false;
    QString interval_;
    std::optional<QString> fileText_;
    std::optional<QByteArray> pendingFileBytes_;
    std::optional<FileInfo> fileInfo_;
    QPointer<EditorSession> editor_;
    bool closedOnce_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ProfilePreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileIdText WRITE setProfileId NOTIFY sessionChanged)
    Q_PROPERTY(brisel::EditorSession* session READ session NOTIFY sessionChanged)
  public:
    explicit ProfilePreview(QObject* parent = nullptr);
    ~ProfilePreview() override;
    // Makes the text (default: the setup action's final configuration).
    void setGenerate(std::function<QCoro::Task<std::string>(std::int64_t)> generate) {
        generate_ = std::move(generate);
    }

    QString profileIdText() const { return id_ ? QString::number(*id_) : QString(); }
    void setProfileId(const QString& id);
    EditorSession* session() const { return session_; }
    // Starts the generation (the page calls it after its first frame).
    Q_INVOKABLE void load();

  signals:
    void sessionChanged();

  private:
    std::function<QCoro::Task<std::string>(std::int64_t)> generate_;
    std::optional<std::int64_t> id_;
    QPointer<EditorSession> session_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
