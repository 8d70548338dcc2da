/*
 * Downloads a profile's configuration and puts it in place only after the core has accepted it.
 * The download step settles the label and subscription details on a copy of the profile, then
 * hands the bytes to the save step, which goes through temporary file, validation and rename in
 * that order. Nothing here stores the profile record itself, so callers must keep the returned
 * copy.
 */
#include "app/profile_io/profile_files.h"

#include "app/common/private_files.h"
#include "app/common/service_slot.h"
#include "app/common/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brisel {
namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

void removeQuietly(const QString& path) { QFile::remove(path); }

}  // namespace

ProfileFiles::ProfileFiles(CoreController& core, Request& request, const AppPath& paths)
    : core_(core), request_(request), paths_(paths) {}

QString ProfileFiles::file(const Profile& profile) const {
    const QString path = paths_.getProfilePath(profile.id);
    if (!QFileInfo::exists(path)) {
        ensurePrivateFolder(QFileInfo(path).absolutePath());
        QFile created(path);
        // Append keeps the open from truncating, so a file that appears after the existence check
        // keeps its content.
        if (!created.open(QIODevice::WriteOnly | QIODevice::Append)) {
            throw FileWriteError("cannot create " + path.toStdString() + ": " +
                                 created.errorString().toStdString());
        }
    }
    return path;
}

QCoro::Task<Profile> ProfileFiles::update(Profile profile, ProgressCallback onProgress) {
    auto downloading =
        request_.getFileResponseForUrl(QString::fromStdString(profile.url), std::move(onProgress));
    const HttpResponse response = co_await downloading;

    // Trimming makes a label of blanks count as empty. With label "  ", id 7 and no usable file
    // name in the header, the result is "7".
    std::string label = trimmed(profile.label);
    if (label.empty()) {
        const auto disposition = response.header("content-disposition");
        const auto name = utils().getFileNameForDisposition(
            disposition ? std::optional<QString>(QString::fromUtf8(*disposition)) : std::nullopt);
        if (name) {
            label = trimmed(name->toStdString());
        }
    }
    if (label.empty()) {
        label = std::to_string(profile.id);
    }
    const auto userInfo = response.header("subscription-userinfo");
    Profile next = profile;
    next.label = label;
    next.subscriptionInfo = SubscriptionInfo::formHString(
        userInfo ? std::optional<std::string>(userInfo->toStdString()) : std::nullopt);
    auto saving = saveFile(next, response.data);
    co_return co_await saving;
}

QCoro::Task<Profile> ProfileFiles::saveFile(Profile profile, QByteArray bytes) {
    const QString temporary = paths_.tempFilePath();
    writePrivateFile(temporary, bytes);
    std::string verdict;
    try {
        auto validating = core_.validateConfig(temporary);
        verdict = co_await validating;
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
    // An empty verdict means the core accepted the file; any other text is the rejection and
    // becomes the exception's message unchanged.
    if (!verdict.empty()) {
        removeQuietly(temporary);
        throw std::runtime_error(verdict);
    }
    const QString target = paths_.getProfilePath(profile.id);
    const QString folder = QFileInfo(target).absolutePath();
    try {
        ensurePrivateFolder(folder);
    } catch (const FileWriteError&) {
        removeQuietly(temporary);
        throw;
    }
    // rename replaces an existing target in one step but cannot cross file systems, so the
    // temporary file must stay on the same one as the profiles.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        // errno is read before the removal, which could overwrite it.
        const std::string reason = std::strerror(errno);
        removeQuietly(temporary);
        throw FileWriteError("cannot replace " + target.toStdString() + ": " + reason);
    }
    Profile next = profile;
    next.lastUpdateDate = DateTime::now();
    co_return next;
}

QCoro::Task<std::optional<Profile>> ProfileFiles::checkAndUpdateAndCopy(Profile profile) {
    // An existing file is enough to skip the download, even an empty one such as file() creates.
    if (QFileInfo::exists(paths_.getProfilePath(profile.id)) || profile.url.empty()) {
        co_return std::nullopt;
    }
    auto updating = update(profile);
    co_return co_await updating;
}

ProfileFiles& ProfileFiles::instance() {
    return ServiceSlot<ProfileFiles>::require("ProfileFiles::instance()");
}

}  // namespace brisel
