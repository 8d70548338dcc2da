/*
 * Creates a pending promise by running a small JavaScript factory, keeps its resolve function, and
 * lets C++ settle it later by calling that function.
 */
#include "app/widgets/js_promise.h"

namespace brisel {

JsDeferred JsDeferred::make(QJSEngine* engine) {
    if (!engine) return {};
    const QJSValue factory = engine->evaluate(QStringLiteral(
        "(function () { var d = {}; d.promise = new Promise(function (r) { d.resolve = r; }); return d; })"));
    const QJSValue d = factory.call();
    return {d.property(QStringLiteral("promise")), d.property(QStringLiteral("resolve")), engine};
}

void JsDeferred::settle(const QVariant& value) const {
    if (!resolve.isCallable()) return;
    QJSValue fn = resolve;
    // An invalid variant resolves the promise with undefined.
    fn.call({engine && value.isValid() ? engine->toScriptValue(value) : QJSValue()});
}

}  // namespace brisel
