/*
 * Runs a script's main over a configuration in a JavaScript engine made for that one call. The
 * configuration enters as an object literal pasted after the script, and the result leaves as text
 * through JSON.stringify, so the two sides share no objects. A second thread counts the time
 * limit, which covers the library prelude, the script and the conversion of its result. That
 * thread has to be stopped before an outcome is judged, because an interrupted run looks like an
 * ordinary script error until the watchdog's flag is read.
 */
#include "app/common/qml/script_engine.h"

#include "app/common/bounded_json.h"

#include <QJSEngine>
#include <QJSValue>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace brisel {
namespace {

using Json = nlohmann::ordered_json;

// JSON allows U+2028 and U+2029 raw inside texts, older JavaScript does not;
// the configuration goes into the program as an object literal, so escape them.
std::string toScriptLiteral(const Json& config) {
    // The dump throws on text that is not valid UTF-8; evaluateOverwriteScript() turns that into a
    // ScriptError.
    std::string text = config.dump();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In UTF-8 the two separators are the bytes E2 80 A8 and E2 80 A9. The length test keeps
        // the look-ahead inside the text: with a size of 10, a match can begin at index 7 at the
        // latest.
        if (text[i] == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
            (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Library functions of newer ECMAScript editions that scripts written for
// other engines commonly use and that this engine lacks. They are plain
// language library, defined non-enumerable and only where missing; nothing
// of the host is exposed.
constexpr const char* kLibraryPrelude = R"JS(
(function (global) {
  function define(target, name, value) {
    if (!(name in target)) {
      Object.defineProperty(target, name, {value: value, writable: true, configurable: true});
    }
  }
  define(global, 'globalThis', global);
  define(Object, 'fromEntries', function fromEntries(entries) {
    var out = {};
    for (var entry of entries) out[entry[0]] = entry[1];
    return out;
  });
  define(Array.prototype, 'flat', function flat(depth) {
    var limit = depth === undefined ? 1 : Number(depth);
    var out = [];
    (function walk(list, level) {
      for (var i = 0; i < list.length; i++) {
        if (!(i in list)) continue;
        if (Array.isArray(list[i]) && level > 0) walk(list[i], level - 1);
        else out.push(list[i]);
      }
    })(this, limit);
    return out;
  });
  define(Array.prototype, 'flatMap', function flatMap(fn, thisArg) {
    return Array.prototype.map.call(this, fn, thisArg).flat(1);
  });
  define(String.prototype, 'replaceAll', function replaceAll(search, replacement) {
    if (search instanceof RegExp) {
      if (!search.global) throw new TypeError('replaceAll must be called with a global RegExp');
      return String(this).replace(search, replacement);
    }
    var pattern = String(search).replace(/[.*+?^${}()|\[\]\\\/]/g, '\\$&');
    return String(this).replace(new RegExp(pattern, 'g'), replacement);
  });
  define(String.prototype, 'trimStart', function trimStart() { return String(this).replace(/^\s+/, ''); });
  define(String.prototype, 'trimEnd', function trimEnd() { return String(this).replace(/\s+$/, ''); });
})(this);
)JS";

// Interrupts the engine from its own thread once the limit has passed,
// unless the run finished first.
class Watchdog {
  public:
    Watchdog(QJSEngine& engine, std::chrono::milliseconds limit)
        : thread_([this, &engine, limit] {
              // The predicate is tested before the first wait, so a run that ends before this
              // thread gets going is not missed.
              std::unique_lock lock(mutex_);
              if (!finishedCv_.wait_for(lock, limit, [this] { return finished_; })) {
                  fired_ = true;
                  engine.setInterrupted(true);
              }
          }) {}

    // Covers the paths that leave without calling stop(), such as the bad_alloc one; destroying a
    // joinable std::thread would end the program.
    ~Watchdog() { stop(); }

    // Ends the watch; returns whether the watchdog interrupted the run.
    bool stop() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        finishedCv_.notify_all();
        // A second call finds the thread already joined and returns the same answer, so the catch
        // blocks may call stop() again. The join also makes it sound to read fired_ without the
        // lock.
        if (thread_.joinable()) {
            thread_.join();
        }
        return fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable finishedCv_;
    bool finished_ = false;
    bool fired_ = false;
    // Declared last so that the mutex, the condition variable and both flags exist before the
    // thread starts using them.
    std::thread thread_;
};

[[noreturn]] void typeError(const std::string& what) {
    throw ScriptError("TypeError: the script's main must return an object, but it returned " + what);
}

// Whether `promisePrototype` is on the value's prototype chain.
bool isPromise(const QJSValue& value, const QJSValue& promisePrototype) {
    QJSValue proto = value.prototype();
    // The step limit bounds the walk on a very long chain, since the interrupt stops script code
    // and not this C++ loop.
    for (int depth = 0; depth < 1000 && proto.isObject(); ++depth) {
        if (proto.strictlyEquals(promisePrototype)) {
            return true;
        }
        proto = proto.prototype();
    }
    return false;
}

// Names the kinds of result that are refused; an empty text means none matched. Arrays, functions
// and promises are objects to QJSValue too, so evaluate() needs this answer before it asks
// isObject().
std::string describe(const QJSValue& value, const QJSValue& promisePrototype) {
    if (value.isUndefined()) {
        return "undefined";
    }
    if (value.isNull()) {
        return "null";
    }
    if (value.isBool()) {
        return "a boolean";
    }
    if (value.isNumber()) {
        return "a number";
    }
    if (value.isString()) {
        return "a text";
    }
    if (value.isArray()) {
        return "an array";
    }
    if (value.isCallable()) {
        return "a function";
    }
    if (value.isObject() && isPromise(value, promisePrototype)) {
        return "a promise (an asynchronous main is not supported)";
    }
    return {};
}

// Evaluates and converts; the caller holds the watchdog.
Json evaluate(QJSEngine& engine, const QString& program) {
    // Taken before the script runs, so a script that replaces them cannot
    // change how its result is judged or converted.
    const QJSValue promisePrototype =
        engine.globalObject().property(QStringLiteral("Promise")).property(QStringLiteral("prototype"));
    const QJSValue stringify =
        engine.globalObject().property(QStringLiteral("JSON")).property(QStringLiteral("stringify"));

    const QJSValue prelude = engine.evaluate(QString::fromUtf8(kLibraryPrelude));
    if (prelude.isError()) {
        throw ScriptError("the script library failed to load: " + prelude.toString().toStdString());
    }

    QStringList stack;
    const QJSValue result = engine.evaluate(program, QStringLiteral("script"), 1, &stack);
    // A script may throw a value that is not an Error, such as a plain text, which isError()
    // misses; the filled stack trace still shows the throw.
    if (!stack.isEmpty() || result.isError()) {
        throw ScriptError(result.toString().toStdString());
    }
    if (const std::string kind = describe(result, promisePrototype); !kind.empty()) {
        typeError(kind);
    }
    if (!result.isObject()) {
        typeError("a value that is not an object");
    }
    const QJSValue text = stringify.call({result});
    // A cyclic object makes stringify throw, and a toJSON that returns undefined makes it answer
    // undefined; neither gives a text.
    if (!text.isString()) {
        throw ScriptError("TypeError: the script's result cannot be converted: " +
                          text.toString().toStdString());
    }
    Json converted;
    try {
        converted = parseBoundedJson<Json>(text.toString().toStdString());
    } catch (const Json::exception& error) {
        throw ScriptError(std::string("TypeError: the script's result cannot be converted: ") + error.what());
    }
    // An object whose toJSON returns 5 passes the isObject() test above and becomes the number 5
    // here.
    if (!converted.is_object()) {
        typeError("an object whose JSON form is not an object");
    }
    return converted;
}

}  // namespace

Json evaluateOverwriteScript(const std::string& script, Json config, std::chrono::milliseconds limit) {
    if (!config.is_object()) {
        throw ScriptError("TypeError: the configuration given to the script is not an object");
    }
    auto providers = config.find("proxy-providers");
    if (providers == config.end() || providers->is_null()) {
        config["proxy-providers"] = Json::object();
    }
    std::string literal;
    try {
        literal = toScriptLiteral(config);
    } catch (const std::exception& error) {
        throw ScriptError(std::string("the configuration cannot be given to the script: ") + error.what());
    }
    // The line break after the script keeps a closing line comment from swallowing the call to
    // main, whose value becomes the value of the whole program.
    const std::string program = "      " + script + "\n      main(" + literal + ")\n    ";

    // The engine must outlive the watchdog, whose thread holds a reference to it; destruction in
    // reverse order joins the thread first.
    QJSEngine engine;
    Watchdog watchdog(engine, limit);
    try {
        Json result = evaluate(engine, QString::fromStdString(program));
        if (watchdog.stop()) {
            throw ScriptError(scriptTimeoutMessage(limit), true);
        }
        return result;
    } catch (const ScriptError& error) {
        // The time-out thrown above for a late result lands here too and passes on unchanged. Once
        // the watchdog has fired, another error counts as the effect of the interrupt and gives
        // way to the time-out message.
        if (watchdog.stop() && !error.timedOut()) {
            throw ScriptError(scriptTimeoutMessage(limit), true);
        }
        throw;
    } catch (const std::bad_alloc&) {
        // Out of memory is the runner's to report, not a conversion fault.
        throw;
    } catch (const std::exception& error) {
        if (watchdog.stop()) {
            throw ScriptError(scriptTimeoutMessage(limit), true);
        }
        throw ScriptError(std::string("TypeError: the script's result cannot be converted: ") + error.what());
    }
}

}  // namespace brisel
