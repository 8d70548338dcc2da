#pragma once

// File pickers, saving and QR codes. The dialogs are a facility of their own
// (`FileDialogs`) so that tests answer them with a path; the real one is
// QFileDialog, which goes through the desktop portal where one runs.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brisel {

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // A single existing file, starting in `startDir`; nothing when cancelled.
    // `nameFilters` as QFileDialog takes them ("Images (*.png *.jpg)").
    virtual QCoro::Task<std::optional<QString>> openFile(QString startDir, QStringList nameFilters) = 0;
    // A place to save to, starting in `startDir` and proposing `fileName`;
    // nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString startDir, QString fileName) = 0;
};

// How a dialog ended (its result, or rejected when it was destroyed first).
class DialogOutcome : public QObject {
    Q_OBJECT
  signals:
    void done(int result);
};

// QFileDialog, window-modal on the application's active window when there is one.
class QtFileDialogs : public FileDialogs {
  public:
    QCoro::Task<std::optional<QString>> openFile(QString startDir, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> saveFile(QString startDir, QString fileName) override;
};

struct PickedFile {
    QString path;
    std::optional<QByteArray> bytes;  // when the caller asked for them
};

// The raw text of the first QR code in the image (QR codes only); nothing
// when there is none or it holds no text.
std::optional<QString> decodeQrText(const QImage& image);
// The subscription address in a QR code image; a std::runtime_error whose
// message is the localized "pleaseUploadValidQrcode" when there is no code or
// its text is no URL.
QString configUrlFromQrImage(const QImage& image);

class Picker {
  public:
    // `downloadDir`: where the dialogs start (AppPath::downloadDirPath).
    Picker(std::shared_ptr<FileDialogs> dialogs, QString downloadDir);

    QCoro::Task<std::optional<PickedFile>> pickerFile(bool withBytes = false);
    // An image picked and decoded; nothing when cancelled; fails as
    // configUrlFromQrImage (an unreadable image counts as one without a code).
    QCoro::Task<std::optional<QString>> pickerConfigQRCode();
    // Writes `bytes` atomically to the chosen place and answers it.
    QCoro::Task<std::optional<QString>> saveFile(QString fileName, QByteArray bytes);
    // Offers the file at `path` (created empty, with its folders, when
    // missing) under `fileName`, then deletes it whatever the user chose.
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString fileName, QString path);

  private:
    std::shared_ptr<FileDialogs> dialogs_;
    QString downloadDir_;
};

// Start-up permission checks, for a platform without a battery-optimisation
// facility: the location check does nothing, and the battery check answers
// false once. The state cells it settles belong to the global state, which
// passes them in as hooks.
class Permissions {
  public:
    struct Hooks {
        std::function<void()> checkLocation;                       // does nothing here
        std::function<void(bool)> setBatteryOptimizationDisabled;  // the state cell
        std::function<void(const QString&, bool)> setLoading;      // loading flag by name
        std::function<void(const std::exception_ptr&)> onFailure;  // a failure passed on
    };
    explicit Permissions(Hooks hooks);

    // Starts both checks without waiting for them.
    void check();
    // The battery check itself: asks once (one attempt, 500 ms apart), stores
    // the answer, then clears the loading flag "batteryOptimization", also on
    // failure, and passes a failure on.
    QCoro::Task<> checkBatteryOptimizationDisable();

    // The platform's answer; none here, so false.
    std::function<QCoro::Task<bool>()> isBatteryOptimizationDisabled;

  private:
    Hooks hooks_;
};

}  // namespace brisel
