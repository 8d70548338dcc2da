/*
 * Computes how a dismissed item looks at a moment of its animation, and compares two QML values as
 * lists. slide(), opacity() and heightFactor() keep no state and share curvedInterval(), differing
 * in the part of the time they use; sameEntries() brings both sides to plain lists first.
 */
#include "app/widgets/wrappers/wrapper_rules.h"

#include <QAbstractItemModel>
#include <QEasingCurve>
#include <QJSValue>
#include <QPointF>

#include <algorithm>

namespace brisel {

double curvedInterval(double t, double begin, double end) {
    static const QEasingCurve standard = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    // An empty or reversed interval becomes a jump at end, which also avoids dividing by zero.
    if (end <= begin) return t >= end ? 1.0 : 0.0;
    const double local = std::clamp((t - begin) / (end - begin), 0.0, 1.0);
    if (local <= 0.0) return 0.0;
    if (local >= 1.0) return 1.0;
    return standard.valueForProgress(local);
}

// Normal slides over the whole time and collapses from 30 %; Resize fades
// over the first 60 % and collapses from 20 %.
double WrapperRules::slide(int effect, double t) const {
    return effect == DismissEffect::Resize ? 0.0 : curvedInterval(t, 0.0, 1.0);
}

double WrapperRules::opacity(int effect, double t) const {
    return effect == DismissEffect::Resize ? 1.0 - curvedInterval(t, 0.0, 0.6) : 1.0;
}

double WrapperRules::heightFactor(int effect, double t) const {
    // For Resize at t = 0.6 the fade is complete while the collapse is halfway through its time:
    // (0.6 - 0.2) / 0.8 = 0.5.
    return 1.0 - curvedInterval(t, effect == DismissEffect::Resize ? 0.2 : 0.3, 1.0);
}

namespace {

QVariantList asList(const QVariant& v, bool& isList) {
    QVariant value = v;
    if (value.canConvert<QJSValue>()) value = value.value<QJSValue>().toVariant();
    // Tells an empty list from a value that is no list, as both return an empty result.
    isList = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
    if (isList) return value.toList();
    if (auto* model = value.value<QAbstractItemModel*>()) {
        isList = true;
        QVariantList out;
        for (int i = 0; i < model->rowCount(); ++i) out.push_back(model->index(i, 0).data());
        return out;
    }
    return {};
}

}  // namespace

bool WrapperRules::sameEntries(const QVariant& a, const QVariant& b) const {
    bool aList = false, bList = false;
    const QVariantList la = asList(a, aList);
    const QVariantList lb = asList(b, bList);
    if (!aList || !bList) return a == b;
    return la == lb;
}

}  // namespace brisel
