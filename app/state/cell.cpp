/*
 * Caches a cell's QML form between changes, building it on demand.
 */
#include "app/state/cell.h"

namespace brisel {

CellBase::CellBase(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
    setObjectName(name_);
}

CellBase::~CellBase() = default;

QVariant CellBase::variant() const {
    if (!variantBuilt_) {
        variant_ = makeVariant();
        variantBuilt_ = true;
    }
    return variant_;
}

void CellBase::notifyChanged() {
    // Dropped before `changed` goes out, so slots reading `variant()` get the new value.
    variantBuilt_ = false;
    variant_ = QVariant();
    emit changed();
}

}  // namespace brisel
