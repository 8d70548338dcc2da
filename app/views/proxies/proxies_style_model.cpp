/*
 * Reads and writes the fields of one ProxiesStyleProps record as text, so that a settings sheet
 * needs no enum types. The getters turn the current enum values into names; a write copies the
 * record, parses the name into one field and sets the whole record back. The model keeps no copy
 * of the style: its getters read the cell, and the cell's changed signal serves as the notify
 * signal of all its properties.
 */
#include "app/views/proxies/proxies_style_model.h"

#include "app/store/global_state.h"
#include "app/store/state_container.h"

namespace brisel {

namespace {

template <BriselEnum E>
QString nameOf(E value) {
    const std::string_view name = enumName(value);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

template <BriselEnum E>
void assign(E& field, const QString& name) {
    // A name that parses to no value leaves the field as it was, so the record set afterwards
    // equals the old one.
    if (auto value = enumFromName<E>(name.toStdString())) field = *value;
}

}  // namespace

void writeProxiesStyleField(Cell<ProxiesStyleProps>& cell, const QString& field, const QString& value) {
    ProxiesStyleProps props = cell.value();
    if (field == QLatin1String("type")) {
        assign(props.type, value);
    } else if (field == QLatin1String("sortType")) {
        assign(props.sortType, value);
    } else if (field == QLatin1String("layout")) {
        assign(props.layout, value);
    } else if (field == QLatin1String("cardType")) {
        assign(props.cardType, value);
    } else if (field == QLatin1String("iconStyle")) {
        assign(props.iconStyle, value);
    }
    // An equal record is dropped by the cell: nothing is saved.
    cell.set(props);
}

ProxiesStyleModel::ProxiesStyleModel(QObject* parent)
    : ProxiesStyleModel(GlobalState::instance().container(), parent) {}

// The model keeps a reference to the container's cell, so the container must outlive it.
ProxiesStyleModel::ProxiesStyleModel(StateContainer& container, QObject* parent)
    : QObject(parent), cell_(container.settings().proxiesStyleSetting) {
    connect(&cell_, &CellBase::changed, this, &ProxiesStyleModel::changed);
}

QString ProxiesStyleModel::styleType() const { return nameOf(cell_.value().type); }
QString ProxiesStyleModel::sortType() const { return nameOf(cell_.value().sortType); }
QString ProxiesStyleModel::layoutName() const { return nameOf(cell_.value().layout); }
QString ProxiesStyleModel::cardType() const { return nameOf(cell_.value().cardType); }
QString ProxiesStyleModel::iconStyle() const { return nameOf(cell_.value().iconStyle); }

void ProxiesStyleModel::setField(const QString& field, const QString& value) {
    writeProxiesStyleField(cell_, field, value);
}

}  // namespace brisel
