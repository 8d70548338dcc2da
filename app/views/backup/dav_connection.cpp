/*
 * Each update builds the client first and then decides whether to ping, so a target that differs
 * in file name alone swaps the client and keeps the present value. A check takes its own
 * generation number, clears the value, pings, and publishes only while that number is still
 * current.
 */
#include "app/views/backup/dav_connection.h"

#include <utility>

namespace brisel {
namespace {

// Address, account and password: what a check depends on.
bool sameServer(const std::optional<DAVProps>& a, const std::optional<DAVProps>& b) {
    if (!a || !b) return !a && !b;
    return a->uri == b->uri && a->user == b->user && a->password == b->password;
}

}  // namespace

DAVConnectionController::DAVConnectionController(Factory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {
    if (!factory_) {
        factory_ = [](const DAVProps& props) { return std::make_shared<DAVClient>(props, DavTimeouts{}); };
    }
}

DAVConnectionController::~DAVConnectionController() { *alive_ = false; }

QCoro::Task<void> DAVConnectionController::update(std::optional<DAVProps> props) {
    if (disposed_) co_return;
    client_ = props ? factory_(*props) : nullptr;
    // given_ lets the first call through even without a target: last_ is empty then too, yet the
    // value must still go from none to false.
    if (given_ && sameServer(last_, props)) {
        last_ = std::move(props);
        co_return;
    }
    last_ = props;
    given_ = true;
    const int generation = ++generation_;
    setValue(std::nullopt);
    std::optional<bool> answer;
    // The client stays alive for the check even when a newer one replaces it.
    if (std::shared_ptr<DAVClient> client = client_) {
        // Copied into the coroutine's frame, since the controller may be destroyed during the ping
        // and its own alive_ with it.
        auto alive = alive_;
        auto pinging = client->ping();
        const bool reachable = co_await pinging;
        if (!*alive) co_return;
        answer = reachable;
    }
    if (!disposed_ && generation == generation_) setValue(answer.value_or(false));
}

void DAVConnectionController::dispose() {
    disposed_ = true;
    ++generation_;
}

void DAVConnectionController::setValue(std::optional<bool> value) {
    if (value == value_) return;
    value_ = value;
    emit valueChanged();
}

}  // namespace brisel
