/*
 * Turns the typed icon address into two results, rows of matching icon records and a preview of
 * the picture. setText() runs lookup() at once, while edit() restarts a single-shot timer that
 * ends in the same lookup(). Record answers come back through a future watcher and replace the
 * rows through apply(); the preview follows the icon's sourceChanged signal.
 */
#include "app/features/overwrite/icon_edit_model.h"

#include "app/common/service_slot.h"
#include "app/common/string_ext.h"
#include "app/database/database.h"
#include "app/features/overwrite/rule_list_model.h"

#include <QFutureWatcher>
#include <QPointer>

namespace brisel::overwrite {

IconEditModel::IconEditModel(QObject* parent)
    : RecordListModel<IconRecordRow, std::string>([](const IconRecordRow& row) { return row.url; }, parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(kIconLookupMs);
    connect(&timer_, &QTimer::timeout, this, &IconEditModel::lookup);
    connect(&icon_, &TargetIcon::sourceChanged, this, [this] {
        // Shown once the cache has a file; hidden again for every new
        // address (the page shrinks the old picture away first).
        if (icon_.source().isEmpty()) {
            if (shown_) {
                shown_ = false;
                emit previewChanged();
            }
            return;
        }
        // Copied rather than read through, so the last picture stays available to the page after
        // the icon's own source has been emptied.
        shownSource_ = icon_.source();
        shownSvg_ = icon_.isSvg();
        shown_ = true;
        emit previewChanged();
    });
}

IconEditModel::~IconEditModel() = default;

void IconEditModel::setText(const QString& text) {
    const QString limited = text.left(2048);
    // started_ lets the first call through even when the text is empty and so equals text_.
    if (started_ && limited == text_) return;
    text_ = limited;
    started_ = true;
    emit textChanged();
    lookup();
}

void IconEditModel::edit(const QString& text) {
    const QString limited = text.left(2048);
    if (limited != text_) {
        text_ = limited;
        emit textChanged();
    }
    started_ = true;
    // Starting a running timer begins its interval again: keys at 0, 300 and 500 ms give one
    // lookup, at 1100 ms.
    timer_.start();
}

void IconEditModel::lookup() {
    timer_.stop();
    updateRecords();
    updatePreview();
}

void IconEditModel::updateRecords() {
    // Cleared before the database is looked for, so without one the list ends up empty.
    apply({});
    Query query = query_;
    if (!query) {
        db::Database* database = ServiceSlot<db::Database>::get();
        if (!database) return;
        query = [database](std::string text) { return database->iconRecordsDao().query(std::move(text)); };
    }
    auto* watcher = new QFutureWatcher<std::vector<db::IconRecord>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Checked first because result() needs a result to be there.
        if (watcher->future().isCanceled() || watcher->future().resultCount() == 0) return;
        std::vector<db::IconRecord> records;
        try {
            records = watcher->future().result();
        } catch (const std::exception&) {
            return;  // a failed read lists nothing
        }
        std::vector<IconRecordRow> rows;
        for (std::size_t i = 0; i < records.size(); ++i) {
            IconRecordRow row;
            row.url = records[i].url;
            row.position = rowPosition(i, records.size());
            rows.push_back(std::move(row));
        }
        apply(rows);
    });
    watcher->setFuture(query(text_.toStdString()));
}

void IconEditModel::updatePreview() {
    // Only an address the icon rule lets through reaches the cache.
    icon_.setSrc(StringExtension::isUrl(text_) ? text_ : QString());
    // The sourceChanged handler may have hidden the preview already; testing shown_ keeps
    // previewChanged from being sent twice.
    if (icon_.source().isEmpty() && shown_) {
        shown_ = false;
        emit previewChanged();
    }
}

}  // namespace brisel::overwrite
