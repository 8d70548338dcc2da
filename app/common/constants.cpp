/*
 * Supplies the run's fixed values and the scaled sizes of the view. The free accessors look up the
 * installed RunConstants and return what it holds, while the make functions and getWidgetHeight
 * compute afresh from the text scale they are given.
 */
#include "app/common/constants.h"

#include "app/common/num_ext.h"
#include "app/common/service_slot.h"

#include <QRandomGenerator>

#include <algorithm>

namespace brisel {

namespace {

QString newCorePipeName() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString hex;
    for (const quint32 word : words) {
        // Padded with zeros to eight digits, so four words always give 32: 0x1f becomes
        // "0000001f".
        hex += QStringLiteral("%1").arg(word, 8, 16, QChar(u'0'));
    }
    return QStringLiteral("\\\\.\\pipe\\BriselCore_") + hex;
}

RunConstants& runConstants(const char* accessor) { return ServiceSlot<RunConstants>::require(accessor); }

}  // namespace

RunConstants::RunConstants() : corePipeName_(newCorePipeName()) {}

const EdgeInsets& RunConstants::baseInfoEdgeInsets() {
    // Threads that arrive during the first call wait for it to finish. Later changes of the text
    // scale don't alter the stored padding, so returned references keep their value.
    std::call_once(baseInfoOnce_, [this] { baseInfo_ = makeBaseInfoEdgeInsets(currentTextScale()); });
    return baseInfo_;
}

const EdgeInsets& RunConstants::listHeaderPadding() {
    std::call_once(listHeaderOnce_, [this] { listHeader_ = makeListHeaderPadding(currentTextScale()); });
    return listHeader_;
}

QString corePipeName() { return runConstants("corePipeName()").corePipeName(); }

double defaultTextScaleFactor() { return 1.0; }

EdgeInsets makeBaseInfoEdgeInsets(double textScale) {
    const double v = NumExt::mAp(16, textScale);
    return {v, v, v, v};
}

EdgeInsets makeListHeaderPadding(double textScale) {
    return {NumExt::mAp(16, textScale), NumExt::mAp(24, textScale), NumExt::mAp(8, textScale),
            NumExt::mAp(8, textScale)};
}

const EdgeInsets& baseInfoEdgeInsets() { return runConstants("baseInfoEdgeInsets()").baseInfoEdgeInsets(); }

const EdgeInsets& listHeaderPadding() { return runConstants("listHeaderPadding()").listHeaderPadding(); }

double getWidgetHeight(double n, double textScale) {
    const double spacing = NumExt::mAp(14, textScale);
    // There is one gap fewer than rows: with 80 and 14 unscaled, two rows give 2 x 94 - 14 = 174.
    // Zero rows would give -14, hence the floor at 0.
    return std::max(0.0, n * (NumExt::ap(80, textScale) + spacing) - spacing);
}

double getWidgetHeight(double n) { return getWidgetHeight(n, currentTextScale()); }

QString PackageInfoExtension::ua(const QString& version) {
    return QStringLiteral("BriselVPN/v") + version + QStringLiteral(" tandrel-verge Platform/windows");
}

}  // namespace brisel
