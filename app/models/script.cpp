/*
 * Keeps a script's body in a file located by the script's id, apart from the record that describes
 * it. Creating a record touches no file; the body is first written by save(). Records are treated
 * as values: save() leaves its own object unchanged, so the caller has to keep the returned copy
 * to hold the new time.
 */
#include "app/models/script.h"

#include "app/common/app_path.h"
#include "app/common/bytes.h"
#include "app/common/private_files.h"
#include "app/common/snowflake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace brisel {

Script Script::create(std::string label) {
    Script script;
    script.id = snowflake().id();
    script.label = std::move(label);
    script.lastUpdateTime = DateTime::now();
    return script;
}

QString Script::path() const { return appPath().getScriptPath(id); }

std::optional<std::string> Script::content() const {
    QFile file(path());
    // A missing file is an ordinary state, kept distinct from an empty one, which gives an empty
    // string.
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the script file " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever bytes it got even when reading fails, so without this check a
    // partial body would pass as the whole.
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error("cannot read the script file " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!isValidUtf8(Bytes(text.begin(), text.end()))) {
        throw std::runtime_error("the script file " + file.fileName().toStdString() + " is not UTF-8 text");
    }
    return text;
}

Script Script::save(const std::string& content) const {
    const QString target = path();
    const QString folder = QFileInfo(target).absolutePath();
    ensurePrivateFolder(folder);
    try {
        writeFileAtomically(target, QByteArray::fromStdString(content));
    } catch (const FileWriteError& error) {
        throw std::runtime_error("cannot write the script file " + target.toStdString() + ": " +
                                 error.what());
    }
    // Reached only once the write has succeeded, so a failed save yields no newer time.
    return copyWith({.lastUpdateTime = DateTime::now()});
}

std::optional<Script> getScript(const std::vector<Script>& scripts, std::optional<std::int64_t> id) {
    if (!id) {
        return std::nullopt;
    }
    for (const auto& script : scripts) {
        if (script.id == *id) {
            return script;
        }
    }
    return std::nullopt;
}

}  // namespace brisel
