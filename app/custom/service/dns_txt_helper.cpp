/*
 * Runs TXT lookups as coroutines on top of single-use socket exchanges. fetchBaseUrls starts one
 * lookup per resolver; each builds a query, tries UDP and then TCP, joins the TXT text and decodes
 * it into URLs. The exchanges share one state object, held by shared_ptr, so a lookup still
 * suspended when the helper is destroyed keeps valid configuration and counters. ExchangeEnd gives
 * each exchange a single ending, whichever of reply, error, timeout or socket deletion comes
 * first.
 */
#include "app/custom/service/dns_txt_helper.h"

#include "app/common/async/future.h"
#include "app/common/bounded_json.h"
#include "app/common/bytes.h"
#include "app/custom/service/base64_strict.h"
#include "app/custom/service/dns_message.h"
#include "app/models/record_support.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <stdexcept>

namespace brisel {

// Coroutines and socket handlers hold this instead of a pointer to the helper, which may be gone
// when they resume. `closing` stops new sockets from being opened after that point, and `running`
// counts the exchanges that have not ended yet.
struct DnsTxtHelper::Shared {
    DnsLookupConfig config;
    DnsTimings timings;
    bool closing = false;
    int running = 0;
    // Parent of every socket of a running exchange.
    QObject sockets;
};

namespace {

using Reply = std::optional<QByteArray>;
using SharedPtr = std::shared_ptr<DnsTxtHelper::Shared>;

// Ends an exchange once: completes its future, closes its socket later.
class ExchangeEnd {
  public:
    ExchangeEnd(SharedPtr shared, QAbstractSocket* socket) : shared_(std::move(shared)), socket_(socket) {
        ++shared_->running;
        // A socket deleted with the helper ends its exchange with nothing.
        QObject::connect(socket, &QObject::destroyed, [state = state_, shared = shared_] {
            if (!state->done) {
                state->done = true;
                --shared->running;
                state->completer.complete(std::nullopt);
            }
        });
    }

    void finish(Reply reply) const {
        // Several endings can arrive for one exchange, such as an error followed by a timeout; the
        // first one counts and later calls do nothing.
        if (state_->done) {
            return;
        }
        state_->done = true;
        --shared_->running;
        if (QPointer<QAbstractSocket> socket = socket_; socket) {
            // Disconnecting comes before abort() so that the signals abort() may emit do not run
            // the handlers again. It also removes the destroyed handler, as this ending is already
            // counted.
            socket->disconnect();
            socket->abort();
            // finish() often runs inside one of the socket's own signal handlers, where deleting
            // it directly would pull the object from under the running emission.
            socket->deleteLater();
        }
        state_->completer.complete(std::move(reply));
    }
    Future<Reply> future() const { return state_->completer.future(); }

  private:
    struct State {
        bool done = false;
        Completer<Reply> completer;
    };
    SharedPtr shared_;
    QPointer<QAbstractSocket> socket_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

bool fromResolver(const QNetworkDatagram& datagram, const DnsResolver& resolver) {
    return datagram.senderPort() == resolver.port &&
           datagram.senderAddress().isEqual(resolver.address, QHostAddress::ConvertV4MappedToIPv4);
}

Future<Reply> startUdp(const SharedPtr& shared, const QByteArray& query, const DnsResolver& resolver) {
    // After the helper's destructor has begun, a lookup whose UDP exchange ended with nothing goes
    // on to TCP; this check makes that step end at once instead of opening a socket.
    if (shared->closing || resolver.address.isNull()) {
        return Future<Reply>::ready(std::nullopt);
    }
    auto* socket = new QUdpSocket(&shared->sockets);
    const ExchangeEnd end(shared, socket);
    const bool v6 = resolver.address.protocol() == QAbstractSocket::IPv6Protocol;
    // The family follows the resolver's address, and port 0 lets the system choose the source
    // port. Failure is handled here because errorOccurred is connected only further down.
    if (!socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0)) {
        end.finish(std::nullopt);
        return end.future();
    }
    // A child of the socket, so it is deleted with it and needs no cleanup of its own.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, [end] { end.finish(std::nullopt); });
    QObject::connect(socket, &QUdpSocket::errorOccurred, socket, [end] { end.finish(std::nullopt); });
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [end, socket, resolver] {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram(65536);
            if (fromResolver(datagram, resolver)) {
                end.finish(datagram.data());
                // finish() has aborted the socket, so the loop must not touch it again.
                return;
            }
            // Anyone else's datagram is no answer: keep waiting.
        }
    });
    timer->start(shared->timings.udpReply);
    // A datagram goes out whole or not at all, so any other count means that it was not sent.
    if (socket->writeDatagram(query, resolver.address, resolver.port) != query.size()) {
        end.finish(std::nullopt);
    }
    return end.future();
}

Future<Reply> startTcp(const SharedPtr& shared, const QByteArray& query, const DnsResolver& resolver) {
    if (shared->closing || resolver.address.isNull()) {
        return Future<Reply>::ready(std::nullopt);
    }
    auto* socket = new QTcpSocket(&shared->sockets);
    const ExchangeEnd end(shared, socket);
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    auto buffer = std::make_shared<QByteArray>();
    // Takes what has arrived; true once the whole reply is there.
    auto collect = [end, socket, buffer] {
        // The largest length two bytes can express plus the prefix itself; reading never takes the
        // buffer beyond this.
        constexpr qsizetype kMost = 65535 + 2;
        const QByteArray chunk = socket->read(kMost - buffer->size());
        buffer->append(chunk);
        if (buffer->size() < 2) {
            return false;
        }
        const qsizetype length =
            (static_cast<std::uint8_t>((*buffer)[0]) << 8) | static_cast<std::uint8_t>((*buffer)[1]);
        if (buffer->size() < length + 2) {
            return false;
        }
        end.finish(buffer->mid(2, length));
        return true;
    };
    QObject::connect(timer, &QTimer::timeout, socket, [end] { end.finish(std::nullopt); });
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, timer, query, shared] {
        // Restarts the same timer, so the time spent connecting does not count against the wait
        // for the reply.
        timer->start(shared->timings.tcpReply);
        socket->write(dns::tcpFrame(query));
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [collect] { collect(); });
    // A server may close the connection right after answering, which arrives as an error or a
    // disconnect. Bytes still waiting in the socket are therefore collected before the exchange is
    // given up.
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [end, collect] {
        if (!collect()) {
            end.finish(std::nullopt);
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [end, collect] {
        if (!collect()) {
            end.finish(std::nullopt);
        }
    });
    timer->start(shared->timings.tcpConnect);
    socket->connectToHost(resolver.address, resolver.port);
    return end.future();
}

// Parameters are taken by value because the coroutine outlives its caller's expressions. Both
// transports send the same query with the same id, so one check in parseTxtAnswers serves either
// reply. A name that buildQuery rejects surfaces as an exception when the task is awaited.
QCoro::Task<std::optional<QString>> queryTxtWith(SharedPtr shared, DnsResolver resolver, std::uint16_t id) {
    const QByteArray query = dns::buildQuery(shared->config.ownerName, id);
    Reply reply = co_await startUdp(shared, query, resolver);
    if (reply && dns::isTruncated(*reply)) {
        reply = co_await startTcp(shared, query, resolver);
    }
    // Reached when UDP gave nothing, and also when the TCP exchange for a truncated reply gave
    // nothing, which is then tried once more.
    if (!reply) {
        reply = co_await startTcp(shared, query, resolver);
    }
    if (!reply) {
        co_return std::nullopt;
    }
    co_return dns::parseTxtAnswers(*reply, id);
}

QCoro::Task<std::optional<QStringList>> queryAndParseWith(SharedPtr shared, DnsResolver resolver,
                                                          std::uint16_t id) {
    const std::optional<QString> text = co_await queryTxtWith(shared, resolver, id);
    if (!text || text->isEmpty()) {
        co_return std::nullopt;
    }
    co_return DnsTxtHelper::parseUrls(DnsTxtHelper::decodePayload(*text));
}

}  // namespace

std::optional<DnsResolver> DnsResolver::fromText(const QString& text) {
    QString host = text.trimmed();
    quint16 port = 53;
    // Brackets separate an IPv6 address from its port. Nothing after the bracket keeps port 53;
    // anything else must be a colon and a number from 1 to 65535, so "[::1]5353" is refused.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return std::nullopt;
        }
        const QString rest = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!rest.isEmpty()) {
            bool ok = false;
            const uint value = rest.startsWith(QLatin1Char(':')) ? rest.mid(1).toUInt(&ok) : 0;
            if (!ok || value == 0 || value > 65535) {
                return std::nullopt;
            }
            port = static_cast<quint16>(value);
        }
    } else if (host.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const uint value = host.section(QLatin1Char(':'), 1).toUInt(&ok);
        if (!ok || value == 0 || value > 65535) {
            return std::nullopt;
        }
        port = static_cast<quint16>(value);
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    QHostAddress address;
    // Accepts numeric addresses only; a host name gives none, as no name lookup is made here.
    if (!address.setAddress(host)) {
        return std::nullopt;
    }
    return DnsResolver{address, port};
}

DnsTxtHelper::DnsTxtHelper(DnsLookupConfig config, DnsTimings timings, std::optional<std::uint16_t> seed)
    : shared_(std::make_shared<Shared>()),
      queryId_(seed ? *seed : static_cast<int>(QRandomGenerator::system()->bounded(1, 65535))) {
    shared_->config = std::move(config);
    shared_->timings = timings;
}

DnsTxtHelper::~DnsTxtHelper() {
    // Set before any socket is deleted, so that lookups resumed by those endings cannot start
    // another exchange.
    shared_->closing = true;
    // Deleting the sockets ends every running exchange with nothing.
    const auto children = shared_->sockets.children();
    for (QObject* child : children) {
        delete child;
    }
}

std::uint16_t DnsTxtHelper::nextQueryId() {
    // Steps through 1 to 65535 and skips 0: 65534 is followed by 65535, then by 1. The int member
    // lets the sum reach 65536 without wrapping.
    queryId_ = queryId_ + 1 > 65535 ? 1 : queryId_ + 1;
    return static_cast<std::uint16_t>(queryId_);
}

int DnsTxtHelper::runningExchanges() const { return shared_->running; }

QCoro::Task<std::optional<QStringList>> DnsTxtHelper::fetchBaseUrls() {
    const auto& resolvers = shared_->config.resolvers;
    if (resolvers.empty()) {
        co_return std::nullopt;
    }
    Completer<std::optional<QStringList>> result;
    auto remaining = std::make_shared<std::size_t>(resolvers.size());
    for (const DnsResolver& resolver : resolvers) {
        // Each lookup runs on its own and reports to the shared result.
        [](SharedPtr shared, DnsResolver target, std::uint16_t id, Completer<std::optional<QStringList>> out,
           std::shared_ptr<std::size_t> left) -> QCoro::Task<void> {
            std::optional<QStringList> urls;
            try {
                urls = co_await queryAndParseWith(shared, target, id);
            } catch (const std::exception&) {
            }
            if (urls && !urls->isEmpty()) {
                out.complete(std::move(urls));
            } else if (--*left == 0) {
                out.complete(std::nullopt);
            }
        }(shared_, resolver, nextQueryId(), result, remaining);
    }
    // The overall limit cuts the wait, not the lookups, which go on until their own exchanges end.
    // By default one lookup may need 5 s for UDP and up to 10 s for TCP, so the 10 s limit can
    // pass first.
    const int index = co_await whenAny(shared_->timings.overall, result.future());
    if (index < 0) {
        co_return std::nullopt;
    }
    co_return result.future().result();
}

QCoro::Task<std::optional<QStringList>> DnsTxtHelper::queryAndParse(DnsResolver resolver) {
    auto running = queryAndParseWith(shared_, resolver, nextQueryId());
    co_return co_await running;
}

QCoro::Task<std::optional<QString>> DnsTxtHelper::queryTxt(DnsResolver resolver) {
    auto running = queryTxtWith(shared_, resolver, nextQueryId());
    co_return co_await running;
}

QCoro::Task<std::optional<QByteArray>> DnsTxtHelper::exchangeUdp(QByteArray query, DnsResolver resolver) {
    co_return co_await startUdp(shared_, query, resolver);
}

QCoro::Task<std::optional<QByteArray>> DnsTxtHelper::exchangeTcp(QByteArray query, DnsResolver resolver) {
    co_return co_await startTcp(shared_, query, resolver);
}

QString DnsTxtHelper::decodePayload(const QString& text) {
    // Each TXT byte was read as one Latin-1 character, so this conversion gives back the same
    // bytes.
    const QByteArray ascii = text.trimmed().toLatin1();
    const auto bytes =
        decodeBase64Strict(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())),
                           Base64Rules{Base64Alphabet::either, true});
    if (!bytes) {
        throw std::runtime_error("the TXT payload is not base64");
    }
    // Checked separately because QString::fromUtf8 does not fail on bad input but puts replacement
    // characters in its place.
    if (!isValidUtf8(Bytes(bytes->begin(), bytes->end()))) {
        throw std::runtime_error("the TXT payload is not UTF-8");
    }
    return QString::fromUtf8(*bytes).trimmed();
}

std::optional<QStringList> DnsTxtHelper::parseUrls(const QString& text) {
    try {
        const std::string utf8 = text.toStdString();
        const Json document = parseBoundedJson<Json>(utf8);
        if (!document.is_object()) {
            return std::nullopt;
        }
        const auto list = document.find("base_url");
        if (list == document.end() || !list->is_array()) {
            return std::nullopt;
        }
        QStringList out;
        for (const Json& item : *list) {
            const QString url =
                QString::fromStdString(item.is_string() ? item.get<std::string>() : item.dump());
            if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) {
                out.push_back(url);
            }
        }
        if (out.isEmpty()) {
            return std::nullopt;
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace brisel
