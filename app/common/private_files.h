#pragma once

// Files only this user may read: the private temporary folder and atomic
// writes with mode 0600.
//
// Temporary files (downloads, backups, exports) live in "<home>/.tmp"
// (mode 0700), on the home folder's file system so that a finished file is
// renamed into place; the folder is made at start and emptied of what a
// crash left behind. Writers create their temporary files exclusively.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace brisel {

class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Creates the private temporary folder of AppPath (mode 0700, also when it
// exists with wider rights) and deletes the files left in it. Throws
// FileWriteError when the folder cannot be made.
void preparePrivateTempDir();
void preparePrivateTempDir(const QString& folder);

// Makes `folder` (and its missing parents) with mode 0700 whatever the
// umask; an existing folder is left as it is. Throws FileWriteError.
void ensurePrivateFolder(const QString& folder);

// From here on, whatever umask the client was started with, every file and
// folder the process (and each program it starts: the core, the script
// runner, the web view's processes) creates is this user's alone: files
// 0600 at most, folders 0700. Called first thing at start.
void keepNewFilesPrivate();

// Makes the home folder when missing and narrows it to mode 0700, also when
// an earlier version made it wider, so that nothing below it (the database,
// profiles, settings) is reachable by another user. Throws FileWriteError.
void preparePrivateHome(const QString& home);

// Creates `path` exclusively with mode 0600 (its folder must exist; it is
// made 0700 when missing). Returns the open descriptor; throws FileWriteError.
int createPrivateFile(const QString& path);

// Creates `path` exclusively (0600) and writes `bytes` to it, flushed to
// disk. Throws FileWriteError; a partial file is removed.
void writePrivateFile(const QString& path, const QByteArray& bytes);

// Writes `bytes` to `path` atomically: a new exclusive 0600 file beside it,
// written, flushed to disk and renamed over `path`; the folder is synced.
// A crash leaves either the old or the new file. Throws FileWriteError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Copies the file `from` over `to` the same way, a piece at a time, so a
// large file is never held in memory. An unreadable source throws
// FileWriteError and leaves `to` as it was.
void copyFileAtomically(const QString& from, const QString& to);

}  // namespace brisel
