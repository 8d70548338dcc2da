/*
 * Mirrors the saved card list into shown_ and writes edits back to the same settings cell. A
 * change travels from save() into the cell and returns through read(), which is the one place
 * where shown_ is set and cardsChanged is emitted. The card lists for the page are built from
 * shown_ on each request, so they agree with one another.
 */
#include "app/views/dashboard/dashboard_view_model.h"

#include "app/common/service_slot.h"
#include "app/enum/enum_support.h"
#include "app/store/global_state.h"
#include "app/views/dashboard/dashboard_layout.h"

#include <QVariantMap>

#include <algorithm>

namespace brisel {

namespace {

QString nameOf(DashboardWidget widget) {
    const std::string_view name = enumName(widget);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Null without a global state or container; the model then shows no cards and saves nothing.
Cell<AppSettingProps>* globalSettings() {
    GlobalState* state = ServiceSlot<GlobalState>::get();
    if (state == nullptr || !state->hasContainer()) return nullptr;
    return &state->container().settings().appSetting;
}

}  // namespace

DashboardViewModel::DashboardViewModel(QObject* parent) : DashboardViewModel(globalSettings(), parent) {}

DashboardViewModel::DashboardViewModel(Cell<AppSettingProps>* settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    if (settings_ != nullptr) {
        connect(settings_, &CellBase::changed, this, &DashboardViewModel::read);
    }
    // Fills the list at once, as the cell signals only later changes.
    read();
}

void DashboardViewModel::read() {
    auto next = settings_ != nullptr ? shownDashboardWidgets(settings_->value().dashboardWidgets)
                                     : std::vector<DashboardWidget>{};
    // The cell holds all application settings, so many of its changes leave the cards alone.
    // Comparing first keeps those from rebuilding the grid.
    if (next == shown_) return;
    shown_ = std::move(next);
    emit cardsChanged();
}

// The names put here are the ones save() and add() turn back into widgets, so both directions must
// use the same enum names.
QVariantMap DashboardViewModel::cardOf(DashboardWidget widget) {
    const std::string_view card = dashboardWidgetCard(widget);
    return {{QStringLiteral("name"), nameOf(widget)},
            {QStringLiteral("card"), QString::fromLatin1(card.data(), static_cast<qsizetype>(card.size()))},
            {QStringLiteral("columns"), dashboardWidgetColumns(widget)},
            {QStringLiteral("rows"), dashboardWidgetRows(widget)}};
}

QVariantList DashboardViewModel::cards() const {
    QVariantList out;
    for (DashboardWidget widget : shown_) out.append(cardOf(widget));
    return out;
}

QVariantList DashboardViewModel::addable() const {
    QVariantList out;
    // Worked out against shown_, which is why the addable list shares the cardsChanged signal.
    for (DashboardWidget widget : addableDashboardWidgets(shown_)) out.append(cardOf(widget));
    return out;
}

QStringList DashboardViewModel::cardNames() const {
    QStringList out;
    for (DashboardWidget widget : shown_) out.append(nameOf(widget));
    return out;
}

int DashboardViewModel::columnsFor(double width) const { return dashboardColumns(width); }

double DashboardViewModel::widgetHeight(int rows, double unit, double spacing) const {
    return dashboardWidgetHeight(rows, unit, spacing);
}

void DashboardViewModel::enterEdit() {
    if (editing_) return;
    editing_ = true;
    emit editingChanged();
}

void DashboardViewModel::save(const QStringList& names) {
    std::vector<DashboardWidget> list;
    for (const QString& name : names) {
        const auto widget = enumFromName<DashboardWidget>(name.toStdString());
        // Unknown names, cards not offered on this platform and repeats are skipped, and the order
        // of the rest is kept.
        if (widget && isDashboardWidgetOffered(*widget) &&
            std::find(list.begin(), list.end(), *widget) == list.end()) {
            list.push_back(*widget);
        }
    }
    // Tested after the skipping, so a list made up only of unusable names leaves the stored
    // arrangement as it was.
    if (list.empty() || settings_ == nullptr) return;
    // The update starts from the current settings and replaces one field, so the other settings
    // keep their values.
    settings_->update([&list](AppSettingProps props) {
        props.dashboardWidgets = list;
        return props;
    });
    // The shown list follows even when the stored one was equal already
    // (a card not offered here dropped from it).
    read();
}

// Edit mode ends even when save() found nothing to store. Outside edit mode the names are ignored.
void DashboardViewModel::saveAndExit(const QStringList& names) {
    if (!editing_) return;
    save(names);
    editing_ = false;
    emit editingChanged();
}

void DashboardViewModel::add(const QString& name) {
    if (!editing_) return;
    // The whole arrangement is saved with the new card at its end. A name that matches no card is
    // dropped by save(), which then stores the list without it.
    QStringList names = cardNames();
    if (names.contains(name)) return;
    names.append(name);
    save(names);
}

}  // namespace brisel
