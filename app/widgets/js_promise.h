#pragma once

// A JavaScript promise that C++ settles: QML callers of an awaitable C++
// operation get `promise`, and the operation calls `resolve` with its result.

#include <QJSEngine>
#include <QJSValue>
#include <QVariant>

namespace brisel {

struct JsDeferred {
    QJSValue promise;
    QJSValue resolve;
    QJSEngine* engine = nullptr;

    // A fresh pending promise of `engine`; both values stay undefined
    // without an engine.
    static JsDeferred make(QJSEngine* engine);
    void settle(const QVariant& value) const;
};

}  // namespace brisel
