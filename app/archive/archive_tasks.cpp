/*
 * Packs the settings, a copy of the database and chosen files into a zip, and reads such a zip
 * back into memory and staged files. A backup copies the database through SQLite first, then
 * writes the zip on a worker and removes the copy. A restore checks and unpacks the zip into the
 * restore folder, converts or reads its data, and stages profile and script files beside their
 * targets. Nothing in the home folder is replaced until commitStagedFiles runs; discardStagedFiles
 * is the other way to end a restore. A separate scan lists stored files whose id is no longer
 * known.
 */
#include "app/archive/archive_tasks.h"

#include "app/common/bounded_json.h"
#include "app/common/private_files.h"
#include "app/common/tasks/task.h"
#include "app/common/utils.h"
#include "app/database/database.h"
#include "app/database/mappers.h"
#include "app/database/profiles_dao.h"
#include "app/l10n/app_localizations.h"
#include "app/migration/legacy_conversion.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/crypto.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

namespace brisel {
namespace {

namespace fs = std::filesystem;

// The result refers to the caller's object when one is given, so that object must outlive every
// use of the reference, also across a co_await.
const AppPath& pathsOr(const AppPath* paths) { return paths ? *paths : appPath(); }

// libzip names its temporary files from the crypto library's per-thread
// random generator. A pool thread's exit handlers can still be running when
// the application object has stopped waiting for it and the process exits,
// and then race the library's own clean-up at exit, which loses that state.
// So a worker gives the state back when its archive work ends.
struct ThreadCryptoRelease {
    ThreadCryptoRelease() = default;
    ThreadCryptoRelease(const ThreadCryptoRelease&) = delete;
    ThreadCryptoRelease& operator=(const ThreadCryptoRelease&) = delete;
    ~ThreadCryptoRelease() { OPENSSL_thread_stop(); }
};

// Runs `body` on a worker; any failure reaches the caller as ArchiveError.
template <class Body>
auto onWorker(Body body) {
    return QtConcurrent::run([body = std::move(body)]() mutable {
        // Declared ahead of the call, so it is destroyed after the locals of `body`, including zip
        // handles, whether the body returns or throws.
        const ThreadCryptoRelease release;
        try {
            return body();
        } catch (const QException&) {
            // Qt carries a QException through a future with its own type, so it passes unchanged.
            // Other standard exceptions keep just their text.
            throw;
        } catch (const std::exception& error) {
            throw ArchiveError(error.what());
        }
    });
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The text belongs to the zip_error_t, so it is copied into the string before the error is
// finished.
std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// ---- backup ----

struct BackupEntry {
    QString name;  // in the archive
    QString path;  // on disk
    std::int64_t size = 0;
};

// Handed to libzip as a raw pointer; `total` is the uncompressed size of everything being packed,
// which turns libzip's fraction into bytes.
struct ProgressState {
    ArchiveProgress progress;
    std::int64_t total = 0;
};

// With a total of 60000 bytes and a fraction of 0.5 this reports 30000 of 60000. An empty progress
// function is allowed and reports nothing.
void onZipProgress(zip_t*, double fraction, void* state) {
    auto* s = static_cast<ProgressState*>(state);
    if (s->progress) {
        s->progress(static_cast<std::int64_t>(fraction * static_cast<double>(s->total)), s->total);
    }
}

// Every regular file below `folder` whose name is one of `names`, as
// "<prefix>/<relative path>". Links are not followed.
void collect(const QString& folder, const QString& prefix, const std::set<QString>& names,
             std::vector<BackupEntry>& out) {
    std::error_code ec;
    const fs::path root(encoded(folder).toStdString());
    // A missing folder adds no entries and is no error, so a backup works before any profile or
    // script exists.
    if (!fs::is_directory(root, ec)) {
        return;
    }
    std::vector<BackupEntry> found;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_regular_file looks through a link at its target, so a link to a file would pass it;
        // the second test is what keeps links out.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) {
            continue;
        }
        const QString name = QFile::decodeName(it->path().filename().c_str());
        // The bare file name is compared, at whatever depth the file lies: with "7.yaml" in
        // `names`, "a/7.yaml" below the profiles folder becomes "profiles/a/7.yaml".
        if (!names.count(name)) {
            continue;
        }
        const QString relative =
            QFile::decodeName(fs::relative(it->path(), root, ec).generic_string().c_str());
        found.push_back({prefix + QLatin1Char('/') + relative, QFile::decodeName(it->path().c_str()),
                         static_cast<std::int64_t>(it->file_size(ec))});
    }
    // Directory order depends on the file system; sorting by archive name gives the same entry
    // order for the same files.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    out.insert(out.end(), found.begin(), found.end());
}

// Builds the zip in two phases: sources are registered first, and the data is read and compressed
// in zip_close. The files and `configJson` must therefore stay in place until it returns. An empty
// `databaseCopy` means a backup without a database. On failure the partial archive is removed and
// ArchiveError is thrown.
void writeArchive(const QString& archivePath, const QByteArray& configJson, const QString& databaseCopy,
                  const QStringList& fileNames, const QString& profilesFolder, const QString& scriptsFolder,
                  const BackupOptions& options) {
    std::vector<BackupEntry> entries;
    if (!databaseCopy.isEmpty()) {
        entries.push_back({QStringLiteral("database.sqlite"), databaseCopy, QFileInfo(databaseCopy).size()});
    }
    const std::set<QString> names(fileNames.begin(), fileNames.end());
    collect(profilesFolder, QStringLiteral("profiles"), names, entries);
    collect(scriptsFolder, QStringLiteral("scripts"), names, entries);

    int code = 0;
    zip_t* archive = zip_open(encoded(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        throw ArchiveError("cannot create the archive: " + zipErrorText(code));
    }
    // The error text lives inside the archive handle, so it is copied before zip_discard frees it.
    // Every call ends in a throw, so callers need no return after it.
    auto fail = [&](const std::string& what) {
        const std::string text = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        QFile::remove(archivePath);
        throw ArchiveError(text);
    };
    // The settings are not in `entries`, so their size starts the sum: 2000 bytes of settings, a
    // 50000 byte database and an 8000 byte profile give 60000.
    ProgressState* progress =
        new ProgressState{options.progress, static_cast<std::int64_t>(configJson.size())};
    for (const auto& entry : entries) {
        progress->total += entry.size;
    }
    // From here libzip owns the state and deletes it through the third callback when the archive
    // is closed or discarded. The value 0.01 asks for a report about once per percent.
    zip_register_progress_callback_with_state(
        archive, 0.01, onZipProgress, [](void* state) { delete static_cast<ProgressState*>(state); },
        progress);

    auto add = [&](const QString& name, zip_source_t* source) {
        if (!source) {
            fail("cannot read " + name.toStdString());
        }
        const zip_int64_t index =
            zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // A successful zip_file_add takes over the source; after a failed one it still belongs to
        // this code and has to be freed here.
        if (index < 0) {
            zip_source_free(source);
            fail("cannot add " + name.toStdString());
        }
        // The level is forced into 1 to 9, so 0 becomes 1 and 12 becomes 9.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(std::clamp(options.compressionLevel, 1, 9)));
    };
    for (const auto& entry : entries) {
        // Collected names start with "profiles/" or "scripts/", so this matches just the database
        // entry added above. The archive order is database, settings, then the other files.
        if (entry.name == QLatin1String("database.sqlite")) {
            add(entry.name, zip_source_file(archive, encoded(entry.path).constData(), 0, -1));
        }
    }
    // The last argument 0 leaves the bytes with `configJson`: libzip neither copies nor frees
    // them.
    add(QStringLiteral("config.json"),
        zip_source_buffer(archive, configJson.constData(), configJson.size(), 0));
    for (const auto& entry : entries) {
        if (entry.name != QLatin1String("database.sqlite")) {
            add(entry.name, zip_source_file(archive, encoded(entry.path).constData(), 0, -1));
        }
    }
    const std::int64_t total = progress->total;  // the archive owns the state
    // A failed zip_close leaves the handle open, which is why `fail` may still read its error and
    // discard it. After a successful close neither `archive` nor `progress` may be touched.
    if (zip_close(archive) != 0) {
        fail("cannot write the archive");
    }
    ::chmod(encoded(archivePath).constData(), 0600);
    // Callbacks work from a rounded fraction, so the end is reported once more with the exact
    // total.
    if (options.progress) {
        options.progress(total, total);
    }
}

// ---- restore ----

struct Unpacked {
    std::optional<Json> configMap;
    bool hasDatabase = false;
};

// Reads an entry a piece at a time into `sink`, at most `limit` bytes: an
// entry that inflates past the size the archive declares for it is refused,
// so the declared sizes checked up front bound what is written.
template <class Sink>
void readEntry(zip_t* archive, zip_uint64_t index, std::int64_t limit, const std::string& name, Sink sink) {
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
        throw ArchiveError("cannot read the entry " + name + ": " + zip_strerror(archive));
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(entry, zip_fclose);
    std::vector<char> buffer(256 * 1024);
    std::int64_t read = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
        if (n < 0) {
            throw ArchiveError("cannot read the entry " + name + ": " + zip_file_strerror(entry));
        }
        if (n == 0) {
            return;
        }
        // The test comes before the sink gets the piece. With a limit of 300000, a first piece of
        // 262144 bytes is passed on, and a second of 40000 would reach 302144 and is refused
        // unwritten.
        if (read + n > limit) {
            throw ArchiveError("the entry " + name + " unpacks to more than its declared size");
        }
        sink(buffer.data(), n);
        read += n;
    }
}

// One write may take fewer bytes than asked: if 100000 of 262144 are taken, the loop goes on with
// the remaining 162144. A call interrupted by a signal is repeated.
void writeAllTo(int fd, const char* at, std::int64_t left, const std::string& name) {
    while (left > 0) {
        const ssize_t done = ::write(fd, at, static_cast<size_t>(left));
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ArchiveError("cannot write the entry " + name + ": " + std::strerror(errno));
        }
        at += done;
        left -= done;
    }
}

// Bytes this user may still write on the file system of `folder` (or of its
// nearest existing parent); none when the system cannot tell.
std::optional<std::int64_t> systemFreeBytes(const QString& folder) {
    QString existing = QFileInfo(folder).absoluteFilePath();
    // Climbs until a folder exists: for "/a/b/restore" with just "/a" present, the file system of
    // "/a" is asked. The root is its own parent, which ends the climb.
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) {
            return std::nullopt;
        }
        existing = parent;
    }
    struct statvfs info {};
    if (::statvfs(encoded(existing).constData(), &info) != 0) {
        return std::nullopt;
    }
    // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// Rounds up, so 1 byte shows as 1 MiB and 1048577 bytes show as 2 MiB.
std::string megabytes(std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

// One accepted entry. `name` has already passed safeEntryName, so it can be joined to the restore
// folder without leaving it.
struct PlannedEntry {
    zip_uint64_t index = 0;
    QString name;  // as written below the restore folder
    std::int64_t size = 0;
};

// Accepts a map or null; an array, string or number is refused. Parser errors are turned into
// ArchiveError so callers see one type.
Json decodeSettings(const QByteArray& text) {
    try {
        Json parsed =
            parseBoundedJson<Json>(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (!parsed.is_object() && !parsed.is_null()) {
            throw ArchiveError("config.json is not a map");
        }
        return parsed;
    } catch (const Json::exception& error) {
        throw ArchiveError(std::string("config.json is not JSON: ") + error.what());
    }
}

// Everything is decided from the archive's directory and its settings before
// the first byte is written: which entries are taken, that "config.json" is
// there, small enough and a map, that the declared sizes stay within the caps
// and fit in the free space. The entries are then written, none past its
// declared size.
Unpacked unpack(const QString& archivePath, const QString& restoreFolder, const RestoreOptions& options,
                const QString& invalidText) {
    int code = 0;
    zip_t* archive = zip_open(encoded(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        throw ArchiveError("cannot read the archive: " + zipErrorText(code));
    }
    // Reading changes nothing in the archive, so the handle is discarded instead of closed, on
    // every way out of the function.
    std::unique_ptr<zip_t, void (*)(zip_t*)> closer(archive, [](zip_t* z) { zip_discard(z); });
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > options.maxEntries) {
        throw ArchiveError("the archive holds more than " + std::to_string(options.maxEntries) + " entries");
    }

    std::vector<PlannedEntry> plan;
    std::optional<std::size_t> config;
    std::int64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        if (!rawName) {
            continue;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // Unix archives keep the file mode in the upper 16 bits. 0xA1FF0000 yields type
            // 0xA000, a link, and is skipped; 0x81A40000 yields 0x8000, a regular file, and is
            // taken. Type 0 means no type was recorded and is taken too.
            const mode_t type = (attributes >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG) {
                continue;  // links, devices, folders
            }
        }
        // An entry whose name cannot be used is left out, and the rest of the archive is still
        // restored.
        const auto name = safeEntryName(QString::fromUtf8(rawName));
        if (!name) {
            continue;
        }
        zip_stat_t stat;
        // Without a declared size neither the total nor the limit in readEntry could be set, so
        // such an archive is refused as a whole.
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            throw ArchiveError("the archive does not tell the size of the entry " + name->toStdString());
        }
        // `declared` never exceeds the cap, so comparing with what is left avoids a sum that could
        // overflow. With a cap of 100 and 70 declared, an entry of 40 is over the remaining 30 and
        // is refused.
        if (stat.size > static_cast<zip_uint64_t>(options.maxTotalBytes - declared)) {
            throw ArchiveError("the archive unpacks to more than the allowed size of " +
                               megabytes(options.maxTotalBytes));
        }
        declared += static_cast<std::int64_t>(stat.size);
        if (*name == QLatin1String("config.json")) {
            // The position is taken before push_back, so it is the index that this entry is about
            // to get.
            config = plan.size();  // a later entry of the same name overwrites an earlier one
        }
        plan.push_back({index, *name, static_cast<std::int64_t>(stat.size)});
    }

    if (!config) {
        throw ArchiveError(invalidText.toStdString());
    }
    const PlannedEntry& settings = plan[*config];
    // Checked before the read below, because the settings are held in memory in full.
    if (settings.size > options.maxConfigBytes) {
        throw ArchiveError("config.json is larger than " + megabytes(options.maxConfigBytes));
    }
    QByteArray settingsText;
    settingsText.reserve(static_cast<qsizetype>(settings.size));
    readEntry(archive, settings.index, settings.size, "config.json",
              [&](const char* data, zip_int64_t n) { settingsText.append(data, static_cast<qsizetype>(n)); });
    Unpacked out;
    // A JSON null leaves `configMap` empty, which later keeps the archive from being treated as a
    // legacy one.
    if (Json decoded = decodeSettings(settingsText); decoded.is_object()) {
        out.configMap = std::move(decoded);
    }
    settingsText = QByteArray();

    // The unpacked files, and the profile and script files staged from them
    // beside their targets on the same file system.
    const std::int64_t needed = 2 * declared;
    // When the free space is unknown the test is skipped and the restore goes ahead. With 300 MiB
    // declared, 600 MiB must be free.
    const auto free = options.freeBytes ? options.freeBytes(restoreFolder) : systemFreeBytes(restoreFolder);
    if (free && *free < needed) {
        throw ArchiveError("not enough free space to restore the archive: " + megabytes(needed) +
                           " needed, " + megabytes(*free) + " free");
    }

    // What an earlier restore left there must not mix with this archive.
    QDir(restoreFolder).removeRecursively();
    ensurePrivateFolder(restoreFolder);
    const QString root = QDir::cleanPath(QFileInfo(restoreFolder).absoluteFilePath());
    std::int64_t done = 0;
    for (const PlannedEntry& entry : plan) {
        const std::string name = entry.name.toStdString();
        const QString target = root + QLatin1Char('/') + entry.name;
        ensurePrivateFolder(QFileInfo(target).absolutePath());
        // O_TRUNC lets a later entry of the same name replace the earlier one, in line with the
        // choice of `config` above. O_NOFOLLOW makes the open fail if the last part of the path is
        // a link.
        const int fd =
            ::open(encoded(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw ArchiveError("cannot write the entry " + name + ": " + std::strerror(errno));
        }
        // The descriptor is a plain int, so it has to be closed by hand both when the read or
        // write throws and when it succeeds.
        try {
            readEntry(archive, entry.index, entry.size, name, [&](const char* data, zip_int64_t n) {
                writeAllTo(fd, data, n, name);
                done += n;
                if (options.progress) {
                    options.progress(done, declared);
                }
            });
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    closer.reset();
    // Looks at the file on disk instead of the plan, so the answer describes what was really
    // unpacked.
    out.hasDatabase = QFileInfo(root + QStringLiteral("/database.sqlite")).isFile();
    return out;
}

// Legacy means a settings map whose "version" is missing, null or the number 0. A string "0" or a
// number such as 1 is not legacy, and neither is an archive without a map.
bool isLegacyArchive(const std::optional<Json>& map) {
    if (!map) {
        return false;
    }
    const auto it = map->find("version");
    return it == map->end() || it->is_null() || (it->is_number() && it->get<double>() == 0);
}

// Copies `from` to a new private file beside `target`; the staged path.
QString stage(const QString& from, const QString& target) {
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath())) {
        throw ArchiveError("cannot create the folder of " + target.toStdString());
    }
    // For target "profiles/7.yaml" the staged name starts with ".7.yaml.restore-". Lying in the
    // target's own folder, it can later be moved into place by a rename on the same file system.
    const QString staged = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                           QStringLiteral(".restore-") + utils().id();
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        throw ArchiveError("cannot read " + from.toStdString());
    }
    const int fd = createPrivateFile(staged);
    QFile out;
    // AutoCloseHandle passes the descriptor to `out`, but just when the open succeeds; otherwise
    // it is closed here.
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ArchiveError("cannot write " + staged.toStdString());
    }
    QByteArray buffer;
    while (!(buffer = source.read(256 * 1024)).isEmpty()) {
        if (out.write(buffer) != buffer.size()) {
            out.close();
            QFile::remove(staged);
            throw ArchiveError("cannot write " + staged.toStdString());
        }
    }
    out.close();
    return staged;
}

// Stages "<id>.yaml" and "<id>.js" for the given ids. It is all or nothing: if one file fails,
// those already staged are removed before the error goes on.
std::vector<StagedFile> stageFiles(const std::vector<std::int64_t>& profileIds,
                                   const std::vector<std::int64_t>& scriptIds, const QString& sourceFolder,
                                   const QString& home) {
    std::vector<StagedFile> staged;
    try {
        auto take = [&](const QString& sub, std::int64_t id, const QString& extension) {
            const QString name = QString::number(id) + extension;
            const QString from = sourceFolder + QLatin1Char('/') + sub + QLatin1Char('/') + name;
            if (!QFileInfo(from).isFile()) {
                // Missing from the archive: an empty file takes its place in
                // the restore folder, and nothing reaches the home folder.
                QDir().mkpath(QFileInfo(from).absolutePath());
                QFile empty(from);
                empty.open(QIODevice::WriteOnly);
                return;
            }
            const QString target = home + QLatin1Char('/') + sub + QLatin1Char('/') + name;
            staged.push_back({stage(from, target), target});
        };
        for (const std::int64_t id : profileIds) {
            take(QStringLiteral("profiles"), id, QStringLiteral(".yaml"));
        }
        for (const std::int64_t id : scriptIds) {
            take(QStringLiteral("scripts"), id, QStringLiteral(".js"));
        }
    } catch (...) {
        discardStagedFiles(staged);
        throw;
    }
    return staged;
}

template <class T>
std::vector<T> readAll(db::SqliteConnection& connection, const db::TableInfo& table,
                       const std::function<T(const db::Statement&)>& read) {
    // The columns are selected in the order selectColumns gives them, which is why the row readers
    // passed in start at column 0.
    auto statement =
        connection.prepare("SELECT " + db::selectColumns(table) + " FROM \"" + table.name + "\"");
    std::vector<T> out;
    while (statement.step()) {
        out.push_back(read(statement));
    }
    return out;
}

}  // namespace

// Turns an entry name into a clean relative path, or none if it is unusable.
// "profiles\..\config.json" becomes "config.json" and "a/./b//c" becomes "a/b/c", while
// "a/../../b", "/a", "C:x" and a folder name ending in "/" are refused.
std::optional<QString> safeEntryName(const QString& name) {
    QString text = name;
    // Done first, so that the tests below see a single kind of separator.
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.isEmpty() || text.endsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('/')) ||
        text.contains(QChar(0))) {
        return std::nullopt;
    }
    if (text.size() >= 2 && text[1] == QLatin1Char(':') && text[0].isLetter()) {
        return std::nullopt;  // a drive letter
    }
    QStringList parts;
    for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            // ".." may cancel a part seen earlier in the same name, but with none left it would
            // climb above the restore folder.
            if (parts.isEmpty()) {
                return std::nullopt;  // leaves the restore folder
            }
            parts.removeLast();
            continue;
        }
        if (part.contains(QLatin1Char(':'))) {
            return std::nullopt;  // a drive or stream name inside the path
        }
        parts.push_back(part);
    }
    // Names such as "." or "a/.." pass the loop yet leave nothing to write to.
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QLatin1Char('/'));
}

// Yields the path of a temporary archive, which the caller then has to move or remove. `paths`, if
// given, must stay alive until the task ends, because folders are read from it after the first
// co_await.
QCoro::Task<QString> backupTask(Json configMap, QStringList fileNames, BackupOptions options,
                                const AppPath* paths, db::Database* database) {
    const AppPath& layout = pathsOr(paths);
    ensurePrivateFolder(layout.privateTempDirPath());
    const QString archivePath = layout.tempFilePath();
    const QString databaseCopy = layout.tempFilePath();
    const QString databaseFile =
        database ? QFile::decodeName(database->file().c_str()) : layout.databasePath();
    // With no database file yet, the archive holds the settings and the files alone.
    bool withDatabase = QFileInfo(databaseFile).isFile();
    if (withDatabase) {
        db::Database& source = database ? *database : db::Database::instance();
        ::close(createPrivateFile(databaseCopy));
        const std::string target = encoded(databaseCopy).toStdString();
        auto copying = source.read<int>([target](db::SqliteConnection& connection) {
            sqlite3* copy = nullptr;
            // Opened without the create flag, so SQLite writes into the private file made above
            // instead of making one with its own permissions.
            int rc = sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
            if (rc == SQLITE_OK) {
                // The destination comes first and the source second. A step of -1 copies all pages
                // in one call, giving a consistent copy even though the database is in use.
                sqlite3_backup* backup = sqlite3_backup_init(copy, "main", connection.handle(), "main");
                if (backup) {
                    sqlite3_backup_step(backup, -1);
                    sqlite3_backup_finish(backup);
                }
                // Backup errors are recorded on the destination connection, so the result is read
                // from `copy`, and after the backup is finished.
                rc = sqlite3_errcode(copy);
            }
            // The message belongs to the handle and is copied before the close. SQLite leaves the
            // handle null when it could not allocate one; closing null does nothing.
            const std::string message = copy ? sqlite3_errmsg(copy) : "out of memory";
            sqlite3_close(copy);
            if (rc != SQLITE_OK) {
                throw db::DatabaseError("cannot copy the database: " + message);
            }
            return 0;
        });
        try {
            co_await copying;
        } catch (...) {
            QFile::remove(databaseCopy);
            throw;
        }
    }
    const QByteArray configJson = QByteArray::fromStdString(configMap.dump());
    const QString profiles = layout.profilesPath();
    const QString scripts = layout.scriptsDirPath();
    // Captures by value, so the worker has its own paths, settings and options and does not depend
    // on this coroutine's frame.
    auto writing = onWorker([=] {
        try {
            writeArchive(archivePath, configJson, withDatabase ? databaseCopy : QString(), fileNames,
                         profiles, scripts, options);
        } catch (...) {
            QFile::remove(databaseCopy);
            throw;
        }
        QFile::remove(databaseCopy);
    });
    co_await writing;
    co_return archivePath;
}

namespace {

// Takes one of three routes after unpacking: a legacy archive is converted, one without a database
// returns its settings alone, and any other has its database checked and read. The first and last
// then stage the files of the profiles and scripts they found.
QCoro::Task<RestoreResult> readArchive(RestoreOptions options, const AppPath& layout) {
    const QString archivePath = layout.backupFilePath();
    const QString restoreFolder = layout.restoreDirPath();
    const QString home = layout.homeDirPath();
    const QString invalidText = AppLocalizations().invalidBackupFile();

    // Results are moved out of their futures, never copied: the settings are
    // outside input.
    auto unpacking =
        takeWhenDone(onWorker([=] { return unpack(archivePath, restoreFolder, options, invalidText); }));
    Unpacked unpacked = co_await unpacking;

    MigrationData data;
    QString sourceFolder = restoreFolder;
    if (isLegacyArchive(unpacked.configMap)) {
        // Converted inside the restore folder; staging brings the files home.
        const QString converted = restoreFolder + QStringLiteral("/.converted");
        auto converting =
            takeWhenDone(legacyConversionTask(std::move(*unpacked.configMap), restoreFolder, converted));
        LegacyConversion conversion = co_await converting;
        data = std::move(conversion.data);
        sourceFolder = converted;
    } else if (!unpacked.hasDatabase) {
        // The database is what names profiles and scripts here, so without it there are no ids to
        // stage and the list stays empty.
        data.configMap = std::move(unpacked.configMap);
        co_return RestoreResult{std::move(data), {}};
    } else {
        data.configMap = std::move(unpacked.configMap);
        db::Database restored(db::Database::Options{fs::path(encoded(restoreFolder).toStdString()), true});
        // A co_await is not allowed inside a catch block, so the error is kept here, the database
        // is closed, and then the error is thrown again.
        std::exception_ptr failure;
        try {
            auto checking = restored.read<std::string>([](db::SqliteConnection& connection) {
                // SQLite answers with the single row "ok" for a sound database; otherwise the
                // first row describes a problem and becomes part of the message.
                auto statement = connection.prepare("PRAGMA integrity_check");
                return statement.step() ? statement.text(0) : std::string("no answer");
            });
            const std::string verdict = co_await checking;
            if (verdict != "ok") {
                throw ArchiveError("the archive's database is damaged: " + verdict);
            }
            // The five reads are set up before the first is awaited, so none waits for this
            // coroutine to resume between them.
            auto profiles = takeWhenDone(restored.profilesDao().query().get());
            auto scripts = takeWhenDone(restored.scriptsDao().query().get());
            auto rules = takeWhenDone(restored.read<std::vector<Rule>>([](db::SqliteConnection& c) {
                return readAll<Rule>(c, db::rulesTable(), [](const db::Statement& row) {
                    return db::readRule(row, 0, std::nullopt);
                });
            }));
            auto links =
                takeWhenDone(restored.read<std::vector<ProfileRuleLink>>([](db::SqliteConnection& c) {
                    return readAll<ProfileRuleLink>(
                        c, db::profileRuleLinksTable(),
                        [](const db::Statement& row) { return db::readLink(row, 0); });
                }));
            auto groups = takeWhenDone(restored.read<std::vector<ProxyGroup>>([](db::SqliteConnection& c) {
                return readAll<ProxyGroup>(c, db::proxyGroupsTable(), [](const db::Statement& row) {
                    return db::readProxyGroup(row, 0);
                });
            }));
            data.profiles = co_await profiles;
            data.scripts = co_await scripts;
            data.rules = co_await rules;
            data.links = co_await links;
            data.proxyGroups = co_await groups;
        } catch (const ArchiveError&) {
            failure = std::current_exception();
        } catch (const std::exception& error) {
            failure = std::make_exception_ptr(
                ArchiveError(std::string("the archive's database cannot be read: ") + error.what()));
        }
        // Runs on success and on failure, so the file is closed before restoreTask may remove its
        // folder.
        auto closing = restored.close();
        co_await closing;
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    std::vector<std::int64_t> profileIds;
    std::vector<std::int64_t> scriptIds;
    for (const Profile& profile : data.profiles) {
        profileIds.push_back(profile.id);
    }
    for (const Script& script : data.scripts) {
        scriptIds.push_back(script.id);
    }
    auto staging = takeWhenDone(
        onWorker([profileIds = std::move(profileIds), scriptIds = std::move(scriptIds), sourceFolder, home] {
            return stageFiles(profileIds, scriptIds, sourceFolder, home);
        }));
    std::vector<StagedFile> staged = co_await staging;
    co_return RestoreResult{std::move(data), std::move(staged)};
}

}  // namespace

// On success the restore folder is kept and the staged files wait for commitStagedFiles or
// discardStagedFiles. On failure the restore folder is removed and the first error is thrown
// again.
QCoro::Task<RestoreResult> restoreTask(RestoreOptions options, const AppPath* paths) {
    const AppPath& layout = pathsOr(paths);
    const QString restoreFolder = layout.restoreDirPath();
    std::exception_ptr failure;
    try {
        auto reading = readArchive(std::move(options), layout);
        RestoreResult result = co_await reading;
        co_return result;
    } catch (...) {
        // Kept until after the handler, because the clean-up below has to be awaited and that
        // cannot be done in a catch block.
        failure = std::current_exception();
    }
    // Nothing of a refused archive stays behind.
    auto clearing = onWorker([restoreFolder] { QDir(restoreFolder).removeRecursively(); });
    co_await clearing;
    std::rethrow_exception(failure);
}

// Each rename replaces an existing target in one step. The first failure ends the loop: files
// before it are in place, and that one and those after it are still staged.
void commitStagedFiles(const std::vector<StagedFile>& staged) {
    for (const StagedFile& file : staged) {
        if (std::rename(encoded(file.staged).constData(), encoded(file.target).constData()) != 0) {
            throw ArchiveError("cannot move " + file.target.toStdString() +
                               " into place: " + std::strerror(errno));
        }
    }
}

// May also be called after a commit that stopped halfway: files already moved have no staged path
// any more, so removing them changes nothing.
void discardStagedFiles(const std::vector<StagedFile>& staged) {
    for (const StagedFile& file : staged) {
        QFile::remove(file.staged);
    }
}

// Lists files but deletes none. With known ids 3 and 5, "3.yaml" is left out, while "9.yaml" and
// "notes.txt" are listed. Staged names start with a dot and give no id, so they are listed as
// well; the result must not be used to delete files while a restore waits for its commit.
QStringList shakeProfiles(const std::vector<std::int64_t>& profileIds,
                          const std::vector<std::int64_t>& scriptIds, const AppPath& paths) {
    QStringList collected;
    auto scan = [&](const QString& folder, const std::vector<std::int64_t>& ids) {
        QDir dir(folder);
        if (!dir.exists()) {
            return;
        }
        const std::set<std::int64_t> known(ids.begin(), ids.end());
        std::error_code ec;
        auto it = fs::directory_iterator(fs::path(encoded(folder).toStdString()), ec);
        if (ec) {
            throw ArchiveError("cannot list " + folder.toStdString() + ": " + ec.message());
        }
        std::vector<QString> names;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                throw ArchiveError("cannot list " + folder.toStdString() + ": " + ec.message());
            }
            // Real folders are passed over. A link is treated as a file even when it points to a
            // folder.
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                continue;
            }
            names.push_back(QFile::decodeName(it->path().filename().c_str()));
        }
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            const std::optional<std::int64_t> id = storedIdOf(name);
            if (!id || !known.count(*id)) {
                collected.push_back(folder + QLatin1Char('/') + name);
            }
        }
    };
    scan(paths.profilesPath(), profileIds);
    // Entries in the providers folder are matched against the profile ids, not against ids of
    // their own.
    scan(paths.getProvidersRootPath(), profileIds);
    scan(paths.scriptsDirPath(), scriptIds);
    return collected;
}

// Takes the part before the last dot: "12.yaml" and "12" give 12, while "12.old.yaml" gives none
// because "12.old" is not a number. A dot in first place does not count as an extension, so ".5"
// gives none too.
std::optional<std::int64_t> storedIdOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    bool isNumber = false;
    const qlonglong id = (dot > 0 ? fileName.left(dot) : fileName).toLongLong(&isNumber, 10);
    return isNumber ? std::optional<std::int64_t>(id) : std::nullopt;
}

QFuture<QStringList> shakingProfileTask(std::vector<std::int64_t> profileIds,
                                        std::vector<std::int64_t> scriptIds, const AppPath* paths) {
    // A copy, not a reference: the worker may still run after the caller's object is gone.
    const AppPath layout = pathsOr(paths);
    return onWorker([profileIds, scriptIds, layout] { return shakeProfiles(profileIds, scriptIds, layout); });
}

}  // namespace brisel
