#pragma once

// A test client of the stand-in core: serves a pipe through the real bridge
// library, starts the real OmbrixCore on it and exchanges JSON requests,
// replies and events with it.

#include "ipc_bridge/binding/ipc_bridge.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_util.h"

#include <QProcess>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>

namespace brisel::test {

using Json = nlohmann::ordered_json;

inline QString freshPipeName() {
    QString hex;
    for (int i = 0; i < 16; ++i) {
        hex += QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral(R"(\\.\pipe\BriselCore_)") + hex;
}

class CoreHarness {
  public:
    CoreHarness() {
        bridge.init(brisel::test::programPath("/") + IpcBridge::libraryFileName());
        pipeName = freshPipeName();
        stream = bridge.restartServer(pipeName);
        QObject::connect(stream.get(), &IpcFrameStream::frame,
                         [this](quint8 type, const QByteArray& payload) { onFrame(type, payload); });
        QObject::connect(stream.get(), &IpcFrameStream::finished, [this] { finished = true; });
    }

    // The core ends by itself once the pipe has closed (status 2 after
    // "crash"), with no sanitizer report.
    ~CoreHarness() {
        bridge.stopServer();
        expectCleanExit(core, crashRequested ? 2 : 0);
    }

    // Starts the core and waits until it has connected.
    bool startCore() {
        if (!waitFor([&] { return ready; })) {
            return false;
        }
        core.start(brisel::test::programPath("/OmbrixCore"), {pipeName});
        return core.waitForStarted() && waitFor([&] { return connectedPid.has_value(); }, kCoreStartBudget);
    }

    // One request; the whole reply object, or absent when none came within
    // `limit` (initTandrel, which opens the geo data, wants kCoreStartBudget).
    std::optional<Json> request(const std::string& method, const Json& arguments = nullptr,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const std::string id = std::to_string(++lastId);
        crashRequested = crashRequested || method == "crash";
        Json call = Json::object();
        call["id"] = id;
        call["method"] = method;
        call["arguments"] = arguments;
        const std::string text = call.dump();
        bridge.send(QByteArray::fromStdString(text));
        if (!waitFor([&] { return replies.count(id) > 0; }, limit)) {
            return std::nullopt;
        }
        Json reply = replies[id];
        replies.erase(id);
        return reply;
    }

    // The "result" of a request (null when there was none).
    Json call(const std::string& method, const Json& arguments = nullptr,
              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto reply = request(method, arguments, limit);
        if (!reply || !reply->contains("result")) {
            return Json();
        }
        return (*reply)["result"];
    }

    // Events of one type received so far.
    std::vector<Json> eventsOf(const std::string& type) const {
        std::vector<Json> out;
        for (const auto& event : events) {
            if (event.value("type", "") == type) {
                out.push_back(event["data"]);
            }
        }
        return out;
    }

    IpcBridge bridge;
    QString pipeName;
    std::unique_ptr<IpcFrameStream> stream;
    QProcess core;
    bool crashRequested = false;
    bool ready = false;
    bool finished = false;
    bool disconnected = false;
    std::optional<quint32> connectedPid;
    std::map<std::string, Json> replies;
    std::vector<Json> events;
    std::vector<QString> errors;
    int lastId = 0;

  private:
    void onFrame(quint8 type, const QByteArray& payload) {
        if (type == 0) {
            ready = true;
        } else if (type == 1 && payload.size() == 4) {
            const auto* p = reinterpret_cast<const unsigned char*>(payload.constData());
            connectedPid =
                quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
        } else if (type == 2) {
            disconnected = true;
        } else if (type == 3) {
            const Json message = Json::parse(payload.toStdString());
            if (message.contains("method")) {
                const Json& arguments = message["arguments"];
                if (arguments.is_array()) {
                    for (const auto& event : arguments) {
                        events.push_back(event);
                    }
                } else {
                    events.push_back(arguments);
                }
            } else {
                replies[message["id"].get<std::string>()] = message;
            }
        } else if (type == 4) {
            errors.push_back(QString::fromUtf8(payload));
        }
    }
};

}  // namespace brisel::test
