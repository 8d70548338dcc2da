#include "app/state/family.h"

namespace brisel {

FamilyBase::FamilyBase(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
    setObjectName(name_);
}

FamilyBase::~FamilyBase() = default;

CellHandle::CellHandle(QObject* parent) : QObject(parent) {}

CellHandle::~CellHandle() { disconnect(memberChanged_); }

void CellHandle::setFamily(FamilyBase* family) {
    if (family_ == family) {
        return;
    }
    family_ = family;
    emit familyChanged();
    rebind();
}

void CellHandle::setKey(const QVariant& key) {
    if (key_ == key) {
        return;
    }
    key_ = key;
    emit keyChanged();
    rebind();
}

QVariant CellHandle::value() const { return member_ ? member_->variant() : QVariant(); }

void CellHandle::rebind() {
    disconnect(memberChanged_);
    std::shared_ptr<CellBase> next;
    if (family_ && key_.isValid() && !key_.isNull()) {
        next = family_->watchVariant(key_);
    }
    // The new handle is taken before the old one goes, so a member watched
    // under the same key survives the switch.
    std::swap(member_, next);
    if (member_) {
        memberChanged_ = connect(member_.get(), &CellBase::changed, this, &CellHandle::valueChanged);
    }
    emit cellChanged();
    emit valueChanged();
}

}  // namespace brisel
