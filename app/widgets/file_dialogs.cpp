/*
 * Turns requests for a file or folder into a queue and hands each one's answer back as a local
 * path or nothing. C++ callers append through `ask` and QML through `pick`, which wraps `ask` in a
 * promise. The property getters describe the front request alone, so the dialog layer shows one at
 * a time. Its `accept` or `reject` ends in `finish`, which drops the front, announces the next and
 * then completes the future. `HostedFileDialogs` puts coroutines on top and looks the host up for
 * each dialog.
 */
#include "app/widgets/file_dialogs.h"

#include "app/widgets/js_promise.h"
#include "app/widgets/page_scopes.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QtDebug>

namespace brisel {

std::optional<QString> localPathOf(const QUrl& url) {
    if (url.isEmpty() || !url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return QDir::cleanPath(path);
}

FileDialogHost::FileDialogHost(QObject* parent) : QObject(parent) {}

// The queue is emptied before the first completion, so a callback that runs inside the loop finds
// no request left to answer twice.
FileDialogHost::~FileDialogHost() {
    std::deque<Open> open;
    open.swap(queue_);
    for (Open& o : open) o.done.complete(std::nullopt);
}

Future<std::optional<QString>> FileDialogHost::ask(FileDialogRequest request) {
    Open o{std::move(request), {}};
    // The future is taken before `o` moves into the queue, since the completer goes with it.
    Future<std::optional<QString>> f = o.done.future();
    queue_.push_back(std::move(o));
    // Emitted even when another request is in front, because `pending` has grown.
    emit currentChanged();
    return f;
}

QJSValue FileDialogHost::pick(const QVariantMap& request) {
    FileDialogRequest r;
    const QString mode = request.value(QStringLiteral("mode")).toString();
    // A missing or unknown mode falls through to opening a file.
    r.mode = mode == QLatin1String("save")     ? FileDialogRequest::Mode::saveFile
             : mode == QLatin1String("folder") ? FileDialogRequest::Mode::openFolder
                                               : FileDialogRequest::Mode::openFile;
    r.startDir = request.value(QStringLiteral("folder")).toString();
    r.nameFilters = request.value(QStringLiteral("nameFilters")).toStringList();
    r.fileName = request.value(QStringLiteral("fileName")).toString();
    const Future<std::optional<QString>> chosen = ask(std::move(r));
    const JsDeferred deferred = JsDeferred::make(qjsEngine(this));
    chosen.onCompleted([chosen, deferred] {
        // A failed future settles like a cancelled one, and `result()` is read only when there was
        // no failure.
        const std::optional<QString> path = chosen.isFailed() ? std::nullopt : chosen.result();
        deferred.settle(path ? QVariant(*path) : QVariant());
    });
    return deferred.promise;
}

QString FileDialogHost::mode() const {
    if (queue_.empty()) return {};
    switch (queue_.front().request.mode) {
        case FileDialogRequest::Mode::openFile:
            return QStringLiteral("open");
        case FileDialogRequest::Mode::saveFile:
            return QStringLiteral("save");
        case FileDialogRequest::Mode::openFolder:
            return QStringLiteral("folder");
    }
    return {};
}

QUrl FileDialogHost::folder() const {
    if (queue_.empty() || queue_.front().request.startDir.isEmpty()) return {};
    return QUrl::fromLocalFile(queue_.front().request.startDir);
}

QStringList FileDialogHost::nameFilters() const {
    return queue_.empty() ? QStringList() : queue_.front().request.nameFilters;
}

QUrl FileDialogHost::proposedFile() const {
    if (queue_.empty() || queue_.front().request.fileName.isEmpty()) return {};
    const FileDialogRequest& r = queue_.front().request;
    // Only the name is taken: a proposal never leaves the start folder.
    const QString name = QFileInfo(r.fileName).fileName();
    // A name such as "a/b.txt" is cut to "b.txt"; one ending in a slash leaves nothing to propose.
    if (name.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir(r.startDir).filePath(name));
}

void FileDialogHost::accept(const QUrl& url) { finish(localPathOf(url)); }

void FileDialogHost::reject() { finish(std::nullopt); }

// An answer with nothing queued is ignored. The request leaves the queue before the signal, so
// listeners already read the next one, and it completes last, so a callback that asks again queues
// behind those waiting.
void FileDialogHost::finish(std::optional<QString> path) {
    if (queue_.empty()) return;
    Open o = std::move(queue_.front());
    queue_.pop_front();
    emit currentChanged();
    o.done.complete(std::move(path));
}

HostedFileDialogs::HostedFileDialogs(Finder find) : find_(std::move(find)) {}

std::shared_ptr<HostedFileDialogs> HostedFileDialogs::forEngine(QQmlEngine* engine) {
    // The finder can outlive the engine; the weak pointer then makes it report no host.
    QPointer<QQmlEngine> weak(engine);
    return std::make_shared<HostedFileDialogs>([weak]() -> FileDialogHost* {
        if (!weak) return nullptr;
        Hosts* hosts = Hosts::of(weak);
        return hosts ? hosts->files() : nullptr;
    });
}

QCoro::Task<std::optional<QString>> HostedFileDialogs::run(FileDialogRequest request) {
    FileDialogHost* host = find_ ? find_() : nullptr;
    if (!host) {
        qWarning("[APP] no window to show a file dialog in");
        co_return std::nullopt;
    }
    Future<std::optional<QString>> chosen = host->ask(std::move(request));
    // Nothing after this wait touches the object's members, only the local future and path.
    const std::optional<QString> path = co_await chosen;
    co_return path;
}

QCoro::Task<std::optional<QString>> HostedFileDialogs::openFile(QString startDir, QStringList nameFilters) {
    return run({FileDialogRequest::Mode::openFile, std::move(startDir), std::move(nameFilters), {}});
}

QCoro::Task<std::optional<QString>> HostedFileDialogs::saveFile(QString startDir, QString fileName) {
    return run({FileDialogRequest::Mode::saveFile, std::move(startDir), {}, std::move(fileName)});
}

QCoro::Task<std::optional<QString>> HostedFileDialogs::openFolder(QString startDir) {
    return run({FileDialogRequest::Mode::openFolder, std::move(startDir), {}, {}});
}

}  // namespace brisel
