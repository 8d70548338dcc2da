#pragma once

// Writing and listing ZIP archives in tests, entries given by name.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <zip.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brisel::test {

struct ZipEntry {
    ZipEntry(std::string name, QByteArray bytes = {}, std::optional<mode_t> unixMode = std::nullopt,
             QString fromFile = {})
        : name(std::move(name)), bytes(std::move(bytes)), unixMode(unixMode), fromFile(std::move(fromFile)) {}

    std::string name;
    QByteArray bytes;
    std::optional<mode_t> unixMode;  // e.g. S_IFLNK | 0777
    QString fromFile;                // streamed from this file instead of `bytes`
};

inline bool writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        return false;
    }
    for (const auto& entry : entries) {
        zip_source_t* source =
            entry.fromFile.isEmpty()
                ? zip_source_buffer(archive, entry.bytes.constData(),
                                    static_cast<zip_uint64_t>(entry.bytes.size()), 0)
                : zip_source_file(archive, QFile::encodeName(entry.fromFile).constData(), 0, -1);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
        if (entry.unixMode) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(*entry.unixMode) << 16);
        }
    }
    return zip_close(archive) == 0;
}

// Entry name -> content.
inline std::map<std::string, QByteArray> readZip(const QString& path) {
    std::map<std::string, QByteArray> out;
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        return out;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        out[stat.name] = bytes;
    }
    zip_discard(archive);
    return out;
}

}  // namespace brisel::test
