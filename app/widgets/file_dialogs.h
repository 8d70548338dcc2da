#pragma once

// The file dialogs of the window's overlay layer: the pickers ask from C++
// (through `HostedFileDialogs`, a FileDialogs of app/desktop/picker.h), the
// host queues the requests, and FileDialogLayer shows each in Qt Quick's own
// file or folder dialog, one at a time, and hands the chosen path back.

#include "app/common/async/future.h"
#include "app/desktop/picker.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <optional>

class QQmlEngine;

namespace brisel {

struct FileDialogRequest {
    enum class Mode { openFile, saveFile, openFolder };
    Mode mode = Mode::openFile;
    QString startDir;         // where the dialog starts
    QStringList nameFilters;  // "Images (*.png *.jpg)"; openFile only
    QString fileName;         // the proposed name; saveFile only
};

// A chosen place as a local path; nothing for an empty or non-local URL.
std::optional<QString> localPathOf(const QUrl& url);

class FileDialogHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY currentChanged)
    // "open", "save" or "folder".
    Q_PROPERTY(QString mode READ mode NOTIFY currentChanged)
    Q_PROPERTY(QUrl folder READ folder NOTIFY currentChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY currentChanged)
    // The proposed file (in `folder`) of a save dialog.
    Q_PROPERTY(QUrl proposedFile READ proposedFile NOTIFY currentChanged)
    Q_PROPERTY(int pending READ pending NOTIFY currentChanged)
  public:
    explicit FileDialogHost(QObject* parent = nullptr);
    // Requests still open end with nothing.
    ~FileDialogHost() override;

    // Completes with the chosen local path, nothing when cancelled.
    Future<std::optional<QString>> ask(FileDialogRequest request);
    // The same for QML: request {mode: "open", "save" or "folder", folder
    // (a path), nameFilters, fileName}; a promise of the path or undefined.
    Q_INVOKABLE QJSValue pick(const QVariantMap& request);

    bool active() const { return !queue_.empty(); }
    QString mode() const;
    QUrl folder() const;
    QStringList nameFilters() const;
    QUrl proposedFile() const;
    int pending() const { return static_cast<int>(queue_.size()); }

    // FileDialogLayer: the shown dialog was accepted with `url` (a file or
    // folder URL), or rejected.
    Q_INVOKABLE void accept(const QUrl& url);
    Q_INVOKABLE void reject();

  signals:
    void currentChanged();

  private:
    struct Open {
        FileDialogRequest request;
        Completer<std::optional<QString>> done;
    };
    void finish(std::optional<QString> path);

    std::deque<Open> queue_;
};

// FileDialogs through the window's FileDialogHost (found afresh for each
// dialog). Without a host the dialog counts as cancelled, with a warning.
class HostedFileDialogs : public FileDialogs {
  public:
    using Finder = std::function<FileDialogHost*()>;
    explicit HostedFileDialogs(Finder find);
    // The host of `engine`'s window (its Hosts singleton).
    static std::shared_ptr<HostedFileDialogs> forEngine(QQmlEngine* engine);

    QCoro::Task<std::optional<QString>> openFile(QString startDir, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> saveFile(QString startDir, QString fileName) override;
    QCoro::Task<std::optional<QString>> openFolder(QString startDir);

  private:
    QCoro::Task<std::optional<QString>> run(FileDialogRequest request);
    Finder find_;
};

}  // namespace brisel
