#pragma once

// Writing and listing ZIP archives in tests, entries given by name.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <zip.h>

#include <cstdint>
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

// Rewrites the uncompressed size that the archive at `path` declares for the
// entry `name`, in its local header and in the central directory, leaving
// its data as it is: an archive that claims gigabytes without holding them,
// or that inflates past what it claims. For archives of writeZip (no
// extensions, sizes in the headers).
inline bool setDeclaredSize(const QString& path, const std::string& name, std::uint32_t size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    auto u16 = [&](qsizetype at) {
        return static_cast<qsizetype>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    auto put32 = [&](qsizetype at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    int patched = 0;
    // Local headers: signature, name length at 26, name at 30, size at 22.
    // Central headers: signature, name length at 28, name at 46, size at 24.
    const struct {
        const char* signature;
        qsizetype nameLength, nameAt, sizeAt;
    } kinds[] = {{"PK\x03\x04", 26, 30, 22}, {"PK\x01\x02", 28, 46, 24}};
    for (const auto& kind : kinds) {
        for (qsizetype at = bytes.indexOf(kind.signature); at >= 0;
             at = bytes.indexOf(kind.signature, at + 4)) {
            if (at + kind.nameAt > bytes.size()) {
                break;
            }
            const qsizetype length = u16(at + kind.nameLength);
            if (bytes.mid(at + kind.nameAt, length).toStdString() == name) {
                put32(at + kind.sizeAt, size);
                ++patched;
                break;
            }
        }
    }
    return patched == 2 && file.seek(0) && file.write(bytes) == bytes.size();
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
