// The method catalogue of the stand-in core: every request of the client is
// answered here, and the core's events go out as "message" calls.
#pragma once

#include "core_standin/core_config.h"
#include "core_standin/geo_store.h"
#include "core_standin/mixed_proxy.h"
#include "core_standin/provider_store.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace ombrix {

class MethodCatalogue {
  public:
    // `send` writes one message to the client; `written` runs once it is out.
    using Sender = std::function<void(std::string message, std::function<void()> written)>;
    // Asked to end the process with an exit status once the reply is out.
    using Exit = std::function<void(int status)>;

    MethodCatalogue(boost::asio::io_context& io, Sender send, Exit exit);

    // One message from the client (a JSON text).
    void handle(const std::string& text);
    // The pipe has closed.
    void shutdown();
    // The port the mixed listener uses until a configuration names one.
    void setInitialMixedPort(int port) { mixedPort_ = port; }
    // The geo file whose update reports its start and then never ends, as a
    // download that hangs: the tests of a core lost in the middle of an
    // update. Empty: every update ends.
    void setHeldGeoUpdate(std::string name) { heldGeoUpdate_ = std::move(name); }

  private:
    using Reply = std::function<void(Json result)>;
    using Fail = std::function<void(const std::string& code, const std::string& message)>;

    // One request as its handler sees it.
    struct Call {
        const std::string& method;
        const Json& arguments;
        const Reply& reply;
        const Fail& fail;
    };
    using Handler = void (*)(MethodCatalogue& core, const Call& call);

    // Answers `call` through its method's handler; a method of no handler
    // fails as "unknown_method".
    void dispatch(const Call& call);
    // Every method this core answers, by name (shutdown and crash, which end
    // the process, are answered before this table).
    static const std::unordered_map<std::string, Handler>& handlers();

    // The handlers that take more than a line.
    void initTandrel(const Call& call);
    void configFile(const Call& call);
    void totalTraffic(const Call& call);
    void connections(const Call& call);
    void closeConnections(const Call& call);
    void externalProviders(const Call& call);
    void externalProvider(const Call& call);
    // An update from the provider's source, or (`sideLoad`) from the bytes
    // the call carries.
    void refreshProvider(const Call& call, bool sideLoad);

    void sendEvents(Json events);
    void log(const std::string& level, const std::string& text);

    Json proxiesSnapshot() const;
    std::string currentOf(const GroupEntry& group) const;
    std::string changeProxy(const std::string& groupName, const std::string& proxyName);
    std::string setupConfig(const Json& arguments);
    std::string updateConfig(const Json& arguments);
    bool startListener();
    void testDelay(const Json& arguments, const Reply& reply);
    Json providerJson(const ProviderEntry& provider) const;
    std::string updateGeoData(const std::string& name);
    Json trafficSince(bool onlyProxy);

    boost::asio::io_context& io_;
    Sender send_;
    Exit exit_;
    MixedProxy proxy_;

    bool initialised_ = false;
    std::string homeDir_;
    GeoStore geo_;
    std::optional<CoreConfig> config_;
    int mixedPort_ = 7890;
    std::string heldGeoUpdate_;
    std::string logLevel_ = "info";
    std::string testUrl_ = "https://www.gstatic.com/generate_204";
    std::map<std::string, std::string> selections_;             // group -> chosen member
    std::map<std::string, std::map<std::string, int>> delays_;  // url -> proxy -> ms
    int delaysInFlight_ = 0;                                    // delay tests received and not yet answered
    bool logging_ = false;
    TrafficTotals lastSample_;
    std::chrono::steady_clock::time_point lastSampleAt_;
    std::string providersUpdatedAt_;
    ProviderStore providerStore_;
};

}  // namespace ombrix
