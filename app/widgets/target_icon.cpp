/*
 * Resolves an address into the picture a view should show. setSrc() starts fetch(), which clears
 * the old picture and then settles on inline data, a refusal or a cached network file. Results go
 * through show(), which sets the three published fields together before its one signal. Network
 * files arrive later, so a stream's answer counts only while generation_ still matches.
 */
#include "app/widgets/target_icon.h"

#include "app/common/common_print.h"
#include "app/common/service_slot.h"
#include "app/common/string_ext.h"
#include "app/database/database.h"
#include "app/database/proxy_groups_dao.h"
#include "app/desktop/image_cache.h"

namespace brisel {

TargetIcon::TargetIcon(QObject* parent) : QObject(parent) {}

TargetIcon::~TargetIcon() {
    if (stream_) stream_->disconnect(this);
}

void TargetIcon::setSrc(const QString& src) {
    if (src == src_) return;
    src_ = src;
    emit srcChanged();
    fetch();
}

void TargetIcon::show(const QUrl& source, bool svg, const QString& path) {
    if (source == source_ && svg == isSvg_ && path == path_) return;
    source_ = source;
    isSvg_ = svg;
    path_ = path;
    emit sourceChanged();
}

void TargetIcon::fetch() {
    ++generation_;
    if (stream_) {
        // Detaches from the old stream without deleting it.
        stream_->disconnect(this);
        stream_ = nullptr;
    }
    // The placeholder first, so a new address never shows the old picture.
    show({}, false, QStringLiteral("placeholder"));
    if (src_.isEmpty()) return;

    if (const auto bytes = StringExtension::getBase64(src_)) {
        // The limit is on decoded bytes: 512 * 1024 = 524288 still passes.
        if (bytes->size() > kMaxInlineBytes) {
            show({}, false, QStringLiteral("refused"));
            return;
        }
        show(QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes->toBase64())), false,
             QStringLiteral("inline"));
        return;
    }

    const QUrl url(src_);
    const QString scheme = url.scheme().toLower();
    ImageCache* cache = ServiceSlot<ImageCache>::get();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !url.isValid() || !cache) {
        show({}, false, QStringLiteral("refused"));
        return;
    }
    // The source stays empty until the stream delivers a file.
    show({}, false, QStringLiteral("network"));
    const QString address = src_;
    const int generation = generation_;
    QPointer<TargetIcon> self(this);
    // Captures the address alone, so the callback does not depend on this icon still existing.
    stream_ = cache->getFileStreamV2(address, [address] {
        commonPrint().log(QStringLiteral("The icon has been recorded: ") + address);
        if (db::Database* database = ServiceSlot<db::Database>::get()) {
            database->iconRecordsDao().putIfAbsent(address.toStdString());
        }
    });
    connect(stream_, &FileStream::file, this, [this, generation, address](const CachedFile& file) {
        if (generation != generation_) return;
        // The type is judged by the address, not by the file's content.
        show(QUrl::fromLocalFile(file.path), StringExtension::isSvg(address), QStringLiteral("network"));
    });
}

}  // namespace brisel
