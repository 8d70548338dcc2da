/*
 * Checks that an overwrite script's main function turns one JSON configuration into another, and
 * that a run which cannot do so ends in a ScriptError with a definite text. Successful runs are
 * compared with the expected JSON, while runError turns a failure into its message so that tables
 * of scripts can be checked in a loop. handleEvaluate does the same work behind a QFuture, whose
 * result() gives the value or rethrows the error. The time limit, memory limit and runner program
 * are settings that outlive a test, so a test that changes one sets it back before it ends.
 */
#include "app/common/script/script_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace brisel {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const Json kConfig = Json::parse(R"({
    "mixed-port": 7890, "mode": "rule", "ratio": 0.5, "name": "香港 \u2028 😀",
    "proxies": [{"name": "a", "type": "ss"}], "rules": ["MATCH,DIRECT"]
})");

// Gives "no error" when the script succeeds, so a test that searches for an expected text fails
// instead of passing by accident. The word is in lower case, so a search for "Error" does not
// match it either.
std::string runError(const std::string& script, std::chrono::milliseconds limit = 10s) {
    try {
        runOverwriteScript(script, kConfig, limit);
    } catch (const ScriptError& error) {
        return error.message();
    }
    return "no error";
}

TEST(ScriptRunner, IdentityGivesTheInputWithProvidersAdded) {
    // A top-level const does not become a property of the global object, so this also requires
    // that main is found as a plain name and not only as a global function.
    const Json out = runOverwriteScript("const main = (config) => config;", kConfig);
    Json expected = kConfig;
    expected["proxy-providers"] = Json::object();
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.dump(), expected.dump());  // same key order
}

TEST(ScriptRunner, ScriptSeesProvidersAsAnObject) {
    // Null, empty and filled providers must all reach the script as an object. In JavaScript
    // typeof null is "object" too, which is why the script reports the comparison with null
    // separately.
    for (const Json& providers : {Json(nullptr), Json::object(), Json{{"remote", {{"type", "http"}}}}}) {
        Json config = {{"proxy-providers", providers}, {"port", 1}};
        const Json out = runOverwriteScript(
            "function main(c) { return {kind: typeof c['proxy-providers'], isNull: c['proxy-providers'] === "
            "null,"
            " keys: Object.keys(c)}; }",
            config);
        EXPECT_EQ(out["kind"], "object");
        EXPECT_EQ(out["isNull"], false);
        // The key stays in its first place when null is replaced; it is not removed and added
        // again behind "port".
        EXPECT_EQ(out["keys"], Json::array({"proxy-providers", "port"}));
    }
}

TEST(ScriptRunner, ResultKeepsTheScriptsKeyOrder) {
    const Json out = runOverwriteScript(
        "function main(c) {\n"
        "  const r = {zeta: 1, alpha: {y: 2, b: [3, {k: 'v', a: null}]}, mid: true};\n"
        "  r['mixed-port'] = c['mixed-port'] + 1;\n"
        "  return r;\n"
        "}",
        kConfig);
    // "mixed-port" is assigned last, so it comes last, and 7890 + 1 must print as 7891 and not as
    // 7891.0. The text is compared because it shows the key order directly.
    EXPECT_EQ(out.dump(),
              R"({"zeta":1,"alpha":{"y":2,"b":[3,{"k":"v","a":null}]},"mid":true,"mixed-port":7891})");
}

TEST(ScriptRunner, ChangesAreCarriedOver) {
    const Json out = runOverwriteScript(
        "function main(config) {\n"
        "  config.rules.unshift('DOMAIN,example.com,DIRECT');\n"
        "  config.proxies.push({name: 'b', type: 'trojan', port: 443});\n"
        "  config.name += '!';\n"
        "  return config;\n"
        "}",
        kConfig);
    EXPECT_EQ(out["rules"], Json::array({"DOMAIN,example.com,DIRECT", "MATCH,DIRECT"}));
    EXPECT_EQ(out["proxies"][1], Json::parse(R"({"name":"b","type":"trojan","port":443})"));
    EXPECT_EQ(out["name"], std::string("香港 \u2028 😀!"));
    // JavaScript has one number type for both, so a port that went through the engine must still
    // come back as an integer, while 0.5 stays a fraction.
    EXPECT_TRUE(out["mixed-port"].is_number_integer());
    EXPECT_EQ(out["ratio"], 0.5);
}

TEST(ScriptRunner, FailuresCarryTheEnginesText) {
    struct Case {
        const char* script;
        const char* text;
    };
    // A thrown Error is reported as its name and message, a thrown string as it is. For the
    // missing property only the error's type is expected, as the rest of the wording belongs to
    // the engine.
    const std::vector<Case> cases = {
        {"function main(c) { throw new Error('boom'); }", "Error: boom"},
        {"function main(c) { throw new RangeError('out'); }", "RangeError: out"},
        {"function main(c) { throw 'plain text'; }", "plain text"},
        {"const notMain = 1;", "ReferenceError: main is not defined"},
        {"function main(c) { return c.missing.deeper; }", "TypeError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The second runError call is evaluated only when the check fails, to show the actual
        // text.
        EXPECT_NE(runError(c.script).find(c.text), std::string::npos) << runError(c.script);
    }
    // This script fails while it is being parsed, before main exists, yet it has to arrive as the
    // same kind of error.
    EXPECT_NE(runError("function main(c) { return {; }").find("SyntaxError"), std::string::npos);
}

TEST(ScriptRunner, ResultsThatAreNotObjectsFail) {
    struct Case {
        const char* script;
        const char* what;
    };
    // Each text must name what main returned. A Date is an object to the language, but its JSON
    // form is a string, so it is refused along with the plain values.
    const std::vector<Case> cases = {
        {"function main(c) {}", "undefined"},
        {"function main(c) { return null; }", "null"},
        {"function main(c) { return 42; }", "a number"},
        {"function main(c) { return 'text'; }", "a text"},
        {"function main(c) { return true; }", "a boolean"},
        {"function main(c) { return [c]; }", "an array"},
        {"function main(c) { return main; }", "a function"},
        {"function main(c) { return Promise.resolve(c); }", "a promise"},
        {"function main(c) { return new Date(0); }", "not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string text = runError(c.script);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix check.
        EXPECT_EQ(text.rfind("TypeError: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.what), std::string::npos) << text;
    }
    // An object that contains itself has no JSON form, so it is refused as a TypeError instead of
    // being followed without end.
    const std::string cyclic = runError("function main(c) { c.self = c; return c; }");
    EXPECT_EQ(cyclic.rfind("TypeError: ", 0), 0u) << cyclic;
}

// This engine has no asynchronous functions: such a script fails to compile,
// so an asynchronous main fails the run as well.
TEST(ScriptRunner, AsynchronousMainFails) {
    const std::string text = runError("async function main(c) { return c; }");
    EXPECT_NE(text.find("Error"), std::string::npos) << text;
}

TEST(ScriptRunner, NewerLibraryFunctionsAreAvailable) {
    // In the replacement text "$&" stands for the match, so each "." becomes ".-" and 'a.b.c'
    // gives "a.-b.-c"; a replaceAll that inserted its argument literally would fail. flat()
    // without an argument opens one level, so [[1, [2]], 3] keeps the inner [2].
    const Json out = runOverwriteScript(
        "function main(c) { return {g: typeof globalThis, e: Object.fromEntries([['a', 1]]),"
        " f: [[1, [2]], 3].flat(), fm: [1, 2].flatMap(x => [x, x]), r: 'a.b.c'.replaceAll('.', '$&-'),"
        " t: '  x '.trimStart() + '|' + ' y  '.trimEnd(), keys: Object.keys([].concat)}; }",
        kConfig);
    EXPECT_EQ(out, Json::parse(R"({"g":"object","e":{"a":1},"f":[1,[2],3],"fm":[1,1,2,2],)"
                               R"("r":"a.-b.-c","t":"x | y","keys":[]})"));
    // Not enumerable: a for-in over an array sees only its items.
    EXPECT_EQ(runOverwriteScript(
                  "function main(c) { var k = []; for (var i in [5]) k.push(i); return {k: k}; }", kConfig),
              Json::parse(R"({"k":["0"]})"));
}

TEST(ScriptRunner, ConfigurationThatIsNotValidTextFails) {
    // The byte 0xff cannot occur in UTF-8, so this configuration cannot be handed over as JSON
    // text. The failure must still be a ScriptError, not the JSON library's own exception.
    EXPECT_THROW(runOverwriteScript("function main(c) { return c; }", Json{{"bad", std::string("\xff")}}),
                 ScriptError);
    // The top level of a configuration has to be an object; an array is refused even though it is
    // valid JSON.
    EXPECT_THROW(runOverwriteScript("function main(c) { return c; }", Json::array()), ScriptError);
}

TEST(ScriptRunner, ReplacingBuiltInsDoesNotChangeTheJudgement) {
    // If the result were converted with the script's own JSON.stringify, it would read as the
    // array [1] and be refused. The conversion has to use what was there before the script ran.
    const Json out = runOverwriteScript(
        "JSON.stringify = () => '[1]'; Promise = function() {};\n"
        "function main(c) { return {ok: 1}; }",
        kConfig);
    EXPECT_EQ(out, Json({{"ok", 1}}));
    // P keeps the real Promise while the global name now means Object. The returned value must
    // still be recognized as a promise.
    EXPECT_NE(runError("var P = Promise; Promise = Object; function main(c) { return P.resolve(c); }")
                  .find("a promise"),
              std::string::npos);
}

TEST(ScriptRunner, EachRunHasAFreshEngineWithoutHostObjects) {
    // Leaves a global and a change to Object.prototype behind; the second run must see neither.
    runOverwriteScript("this.leftOver = 1; Object.prototype.polluted = 2; function main(c) { return c; }",
                       kConfig);
    // typeof on an undeclared name gives "undefined" instead of throwing, so one script can ask
    // for all these names.
    const Json out = runOverwriteScript(
        "function main(c) { return {leftOver: typeof leftOver, polluted: typeof ({}).polluted,"
        " print: typeof print, console: typeof console, qt: typeof Qt, gc: typeof gc,"
        " xhr: typeof XMLHttpRequest, require: typeof require, timer: typeof setTimeout,"
        " qsTr: typeof qsTr}; }",
        kConfig);
    for (const auto& [name, type] : out.items()) {
        EXPECT_EQ(type, "undefined") << name;
    }
}

TEST(ScriptRunner, WatchdogStopsARunawayScript) {
    // The endless loop sits in main, in the top-level code, in a loop that keeps changing the
    // configuration, and in toJSON, which runs only while the result is converted. The limit
    // therefore has to cover loading, calling and conversion.
    const std::vector<std::string> scripts = {
        "function main(c) { while (true) {} }",
        "while (true) {} function main(c) { return c; }",
        "function main(c) { for (;;) { c.n = (c.n || 0) + 1; } }",
        "function main(c) { return {toJSON() { for (;;) {} }}; }",
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script);
        try {
            runOverwriteScript(script, kConfig, 50ms);
            ADD_FAILURE() << "the run ended";
        } catch (const ScriptError& error) {
            EXPECT_TRUE(error.timedOut());
            EXPECT_EQ(error.message(), scriptTimeoutMessage(50ms));
        }
    }
    // A run after an interrupted one is not affected. Its limit is the default:
    // 50 ms is less than a loaded machine may take to run even this script.
    EXPECT_EQ(runOverwriteScript("function main(c) { return {ok: 1}; }", kConfig), Json({{"ok", 1}}));
}

TEST(ScriptRunner, TimeLimitIsASetting) {
    EXPECT_EQ(scriptTimeLimit(), 10s);
    EXPECT_EQ(scriptTimeoutMessage(10s), "The overwrite script did not finish within 10 s and was stopped");
    EXPECT_EQ(scriptTimeoutMessage(250ms),
              "The overwrite script did not finish within 250 ms and was stopped");
    setScriptTimeLimit(40ms);
    // The setting is back at 10 s before the result is awaited, so the run has to keep the 40 ms
    // that were in force when it was submitted, and its message has to name them.
    QFuture<Json> future = handleEvaluate("function main(c) { while (true) {} }", kConfig);
    setScriptTimeLimit(10s);
    try {
        future.result();
        ADD_FAILURE() << "the run ended";
    } catch (const ScriptError& error) {
        EXPECT_TRUE(error.timedOut());
        EXPECT_EQ(error.message(), scriptTimeoutMessage(40ms));
    }
}

// Scripts that defeat the engine's own interrupt or grab memory end at the
// limits all the same, with the limit's own text.
TEST(ScriptRunner, HostileScriptsEndAtTheirLimits) {
    // In the first script each level that catches an error calls f again, so the work roughly
    // doubles with each level of depth and unwinding does not end in any useful time.
    const std::vector<std::string> defeatsTheInterrupt = {
        // Catches the stack overflow (and the interrupt) and recurses again.
        "function main(c) { function f() { try { f(); } catch (e) { f(); } } f(); }",
        "function main(c) { for (;;) { try { (function r() { r(); })(); } catch (e) {} } }",
    };
    for (const auto& script : defeatsTheInterrupt) {
        SCOPED_TRACE(script);
        const auto started = std::chrono::steady_clock::now();
        try {
            runOverwriteScript(script, kConfig, 300ms);
            ADD_FAILURE() << "the run ended";
        } catch (const ScriptError& error) {
            EXPECT_TRUE(error.timedOut());
            EXPECT_EQ(error.message(), scriptTimeoutMessage(300ms));
        }
        // Well within the limit plus the runner's start, not minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    }

    const std::uint64_t before = scriptMemoryLimit();
    // 256 << 20 is 268435456 bytes, or 256 MiB. The first script asks for 2^30 characters at once,
    // the second grows in arrays of 65536 items, so both a single large request and steady growth
    // meet the cap.
    setScriptMemoryLimit(std::uint64_t{256} << 20);
    const std::vector<std::string> memoryHungry = {
        "function main(c) { return {s: 'x'.repeat(2 ** 30)}; }",
        "function main(c) { var a = []; for (;;) a.push(new Array(1 << 16).fill(a.length)); }",
    };
    for (const auto& script : memoryHungry) {
        SCOPED_TRACE(script);
        // Only the memory cap may end these: under the sanitizer on a busy
        // machine filling 256 MiB has taken more than 20 s.
        QFuture<Json> future = handleEvaluate(script, kConfig, 180s);
        try {
            future.result();
            ADD_FAILURE() << "the run ended";
        } catch (const ScriptError& error) {
            // The two causes exclude each other here: an end by memory must not also be reported
            // as a timeout.
            EXPECT_TRUE(error.outOfMemory()) << error.message();
            EXPECT_FALSE(error.timedOut());
            EXPECT_EQ(error.message(),
                      "The overwrite script needed more than 256 MiB of memory and was stopped");
        }
    }
    setScriptMemoryLimit(before);
    // The value saved above is the default of 1 GiB, and whole GiB are named as such in the
    // message.
    EXPECT_EQ(scriptMemoryLimit(), std::uint64_t{1} << 30);
    EXPECT_EQ(scriptMemoryMessage(std::uint64_t{1} << 30),
              "The overwrite script needed more than 1 GiB of memory and was stopped");

    // The next run is not affected.
    EXPECT_EQ(runOverwriteScript("function main(c) { return {ok: 1}; }", kConfig), Json({{"ok", 1}}));
}

TEST(ScriptRunner, MissingRunnerProgramFailsClearly) {
    setScriptRunnerProgram("/nonexistent/BriselScriptRunner");
    const std::string text = runError("function main(c) { return c; }");
    // Undone right after the run, so that the later runs find a working runner again; the last
    // check of this test confirms it.
    setScriptRunnerProgram({});
    EXPECT_EQ(
        text,
        "The overwrite script runner cannot be started (/nonexistent/BriselScriptRunner): No such file or "
        "directory");
    EXPECT_EQ(runOverwriteScript("function main(c) { return {ok: 1}; }", kConfig), Json({{"ok", 1}}));
}

TEST(ScriptRunner, HandleEvaluateRunsOnAWorker) {
    // Both runs are submitted before either result is read, so each future must deliver its own
    // outcome: a value from one, the script's error from the other.
    QFuture<Json> ok = handleEvaluate("function main(c) { c.mode = 'global'; return c; }", kConfig);
    QFuture<Json> bad = handleEvaluate("function main(c) { throw new Error('nope'); }", kConfig);
    EXPECT_EQ(ok.result()["mode"], "global");
    try {
        bad.result();
        ADD_FAILURE() << "the run succeeded";
    } catch (const ScriptError& error) {
        EXPECT_EQ(error.message(), "Error: nope");
        EXPECT_FALSE(error.timedOut());
    }
}

}  // namespace
}  // namespace brisel
