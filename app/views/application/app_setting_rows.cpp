/*
 * Presents a fixed table of boolean settings as a list model, where an entry's member pointer
 * picks the field that its row reads and writes. Reads come from shown_, a copy of the last record
 * heard from the cell, while writes go to the cell alone. A write reaches the rows through the
 * listener set up in attach, which compares the old and new records.
 */
#include "app/views/application/app_setting_rows.h"

#include "app/store/global_state.h"

#include <iterator>
#include <utility>

namespace brisel {
namespace {

// An entry's position is its row number in data, setValue and the listener, so the order here is
// the order on the page. The title key need not match the field: isAnimateToPage is shown under
// tabAnimation.
constexpr AppSwitch kSwitches[] = {
    {"minimizeOnExit", &AppSettingProps::minimizeOnExit, "minimizeOnExit", "minimizeOnExitDesc"},
    {"autoLaunch", &AppSettingProps::autoLaunch, "autoLaunch", "autoLaunchDesc"},
    {"silentLaunch", &AppSettingProps::silentLaunch, "silentLaunch", "silentLaunchDesc"},
    {"autoRun", &AppSettingProps::autoRun, "autoRun", "autoRunDesc"},
    {"isAnimateToPage", &AppSettingProps::isAnimateToPage, "tabAnimation", "tabAnimationDesc"},
    {"openLogs", &AppSettingProps::openLogs, "logcat", "logcatDesc"},
    {"closeConnections", &AppSettingProps::closeConnections, "autoCloseConnections",
     "autoCloseConnectionsDesc"},
    {"onlyStatisticsProxy", &AppSettingProps::onlyStatisticsProxy, "onlyStatisticsProxy",
     "onlyStatisticsProxyDesc"},
    {"autoCheckUpdate", &AppSettingProps::autoCheckUpdate, "autoCheckUpdate", "autoCheckUpdateDesc"},
};

}  // namespace

AppSettingProps withSwitch(const AppSettingProps& props, const AppSwitch& row, bool value) {
    AppSettingProps copy = props;
    copy.*row.member = value;
    return copy;
}

AppSettingRowsModel::AppSettingRowsModel(QObject* parent) : QAbstractListModel(parent) {
    attach(&GlobalState::instance().container().settings().appSetting);
}

AppSettingRowsModel::AppSettingRowsModel(Cell<AppSettingProps>& cell, QObject* parent)
    : QAbstractListModel(parent) {
    attach(&cell);
}

void AppSettingRowsModel::attach(Cell<AppSettingProps>* cell) {
    cell_ = cell;
    shown_ = cell->value();
    // Only the rows whose field changed hear of a change.
    listen(*cell, this, [this](const AppSettingProps& next) {
        // The new record is in place before any signal goes out, because a view may answer
        // dataChanged by calling data at once, and that reads shown_. If only autoRun flips, row 3
        // alone is announced.
        const AppSettingProps before = std::exchange(shown_, next);
        for (int row = 0; row < rowCount(); ++row) {
            const auto member = kSwitches[row].member;
            if (before.*member != next.*member) emit dataChanged(index(row), index(row), {ValueRole});
        }
    });
}

int AppSettingRowsModel::rowCount(const QModelIndex& parent) const {
    // List rows have no children, so a valid parent gives zero.
    return parent.isValid() ? 0 : static_cast<int>(std::size(kSwitches));
}

QVariant AppSettingRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const AppSwitch& row = kSwitches[index.row()];
    switch (role) {
        case FieldRole:
            return QString::fromLatin1(row.field);
        case TitleKeyRole:
            return QString::fromLatin1(row.titleKey);
        case SubtitleKeyRole:
            return QString::fromLatin1(row.subtitleKey);
        case ValueRole:
            return shown_.*row.member;
        default:
            return {};
    }
}

QHash<int, QByteArray> AppSettingRowsModel::roleNames() const {
    return {{FieldRole, "field"},
            {TitleKeyRole, "titleKey"},
            {SubtitleKeyRole, "subtitleKey"},
            {ValueRole, "value"}};
}

// Starts from the cell's current record, so the other fields keep their values. shown_ is left to
// the listener. With nine entries, rows -1 and 9 are both ignored.
void AppSettingRowsModel::setValue(int row, bool value) {
    if (row < 0 || row >= rowCount()) return;
    // The cell stores only a record that differs.
    cell_->set(withSwitch(cell_->value(), kSwitches[row], value));
}

}  // namespace brisel
