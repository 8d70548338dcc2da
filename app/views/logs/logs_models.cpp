/*
 * Supplies the list models for log lines and for requests, each over a live buffer cell. A
 * constructor hands its cell to follow(), which fills the rows at once; afterwards data() finds
 * the entry behind a row with itemAtRow(), while the base class asks accepts() which entries
 * become rows. The rules for query and keywords are left to the LogsState and TrackerInfosState
 * types. Exporting runs as a coroutine beside the rows and reports its outcome through a signal.
 */
#include "app/views/logs/logs_models.h"

#include "app/common/async/future.h"
#include "app/common/service_slot.h"
#include "app/enum/enum_support.h"
#include "app/l10n/app_localizations.h"
#include "app/store/global_state.h"
#include "app/views/connection/tracker_texts.h"

namespace brisel {

namespace {

// Null while no global state is registered or it has no container yet; a model made then follows
// no cell and stays empty.
TransientCells* globalTransient() {
    GlobalState* state = ServiceSlot<GlobalState>::get();
    if (state == nullptr || !state->hasContainer()) return nullptr;
    return &state->container().transient();
}

QString levelName(LogLevel level) {
    const std::string_view name = enumName(level);
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

// ---- logs

LogsModel::LogsModel(QObject* parent) : LiveListModel<Log>(false, parent) {
    if (TransientCells* transient = globalTransient()) follow(transient->logs);
}

LogsModel::LogsModel(const Cell<BufferPtr<Log>>& cell, QObject* parent) : LiveListModel<Log>(false, parent) {
    follow(cell);
}

// QML delegates bind to these names; LevelColorRole goes by "colorRole" there.
QHash<int, QByteArray> LogsModel::roleNames() const {
    return {{SerialRole, "serial"},
            {PayloadRole, "payload"},
            {LevelRole, "level"},
            {DateTimeRole, "dateTime"},
            {LevelColorRole, "colorRole"}};
}

QVariant LogsModel::data(const QModelIndex& index, int role) const {
    // itemAtRow() checks the range itself, so the row -1 of an invalid index gives null and ends
    // as an empty QVariant.
    const Log* log = itemAtRow(index.row());
    if (!index.isValid() || log == nullptr) return {};
    switch (role) {
        case SerialRole:
            return serialAt(index.row());
        case Qt::DisplayRole:
        case PayloadRole:
            return QString::fromStdString(log->payload);
        case LevelRole:
            return levelName(log->logLevel);
        case DateTimeRole:
            return QString::fromStdString(log->dateTime);
        // A level without a colour role of its own falls back to "onSurface".
        case LevelColorRole: {
            // The colour-scheme role the payload is drawn in.
            const std::string_view role = logLevelColorRole(log->logLevel).value_or("onSurface");
            return QString::fromLatin1(role.data(), static_cast<qsizetype>(role.size()));
        }
        default:
            return {};
    }
}

bool LogsModel::accepts(const Log& log) const {
    // The state made here carries nothing but the filter, so the verdict depends on this one entry
    // and the current query and keywords.
    LogsState state;
    state.keywords = keywords_;
    state.query = query_;
    return state.accepts(log);
}

QCoro::Task<bool> LogsModel::exportAll(Logs& logs) {
    GlobalState& state = GlobalState::instance();
    SafeRunOptions options;
    options.title = AppLocalizations::lookup(QStringLiteral("exportLogs"));
    options.silence = true;
    // The task refers to `logs` by reference, so the caller must keep it alive until the export
    // has ended.
    auto result = co_await state.safeRun([&logs] { return logs.exportLogs(); }, std::move(options));
    // Saved needs both a result from safeRun() and that result being true; a missing value or a
    // false one shows no success message.
    const bool saved = result.has_value() && *result;
    if (saved) {
        MessageOptions box;
        box.title = AppLocalizations::lookup(QStringLiteral("tip"));
        // The message is not awaited: the caller gets its answer without waiting for the user to
        // dismiss it.
        futureOf(state.showMessage(AppLocalizations::lookup(QStringLiteral("exportSuccess")), box));
    }
    co_return saved;
}

void LogsModel::exportLogs() {
    TransientCells* transient = globalTransient();
    if (transient == nullptr) return;
    QPointer<LogsModel> self(this);
    // The pointers are passed as parameters because a coroutine keeps those in its own frame,
    // while captures would die with the temporary lambda. The model may be destroyed during the
    // export, hence the check before the signal; exportAll() itself touches no member of the
    // model.
    futureOf([](QPointer<LogsModel> self, Logs* logs) -> QCoro::Task<void> {
        const bool saved = co_await self->exportAll(*logs);
        if (self) emit self->exported(saved);
    }(self, &transient->logs));
}

// ---- requests

RequestsModel::RequestsModel(QObject* parent) : LiveListModel<TrackerInfo>(true, parent) {
    if (TransientCells* transient = globalTransient()) follow(transient->requests);
}

RequestsModel::RequestsModel(const Cell<BufferPtr<TrackerInfo>>& cell, QObject* parent)
    : LiveListModel<TrackerInfo>(true, parent) {
    follow(cell);
}

QHash<int, QByteArray> RequestsModel::roleNames() const {
    return {{SerialRole, "serial"},
            {IdRole, "connectionId"},
            {DescRole, "desc"},
            {SourceRole, "source"},
            {ChainsRole, "chains"}};
}

QVariant RequestsModel::data(const QModelIndex& index, int role) const {
    // As in LogsModel, a row outside the list gives null and so an empty QVariant.
    const TrackerInfo* info = itemAtRow(index.row());
    if (!index.isValid() || info == nullptr) return {};
    switch (role) {
        case SerialRole:
            return serialAt(index.row());
        case IdRole:
            return QString::fromStdString(info->id);
        case Qt::DisplayRole:
        case DescRole:
            return QString::fromStdString(info->desc());
        case SourceRole:
            return trackerSourceText(*info);
        case ChainsRole:
            return trackerChains(*info);
        default:
            return {};
    }
}

// A row that has meanwhile left the list yields an empty list of details.
QVariantList RequestsModel::details(int row) const {
    const TrackerInfo* info = itemAtRow(row);
    return info != nullptr ? trackerDetailVariant(*info) : QVariantList{};
}

// Asks a state that holds only the filter, as LogsModel::accepts() does.
bool RequestsModel::accepts(const TrackerInfo& info) const {
    TrackerInfosState state;
    state.keywords = keywords_;
    state.query = query_;
    return state.accepts(info);
}

}  // namespace brisel
