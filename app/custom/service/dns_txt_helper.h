#pragma once

// The DNS side of backend discovery: asks the TXT records of one owner name
// straight from a few recursive resolvers (UDP, TCP when the answer is
// truncated or missing) and reads the list of base URLs they carry: base64
// of the same JSON document as the bootstrap lists, {"base_url": [...]}.
//
// Every resolver is asked at once and the first usable list wins. An answer
// counts only when it comes from the queried resolver's own address and
// port; a datagram from anyone else is ignored and the wait goes on. Query
// ids start from a secure random seed and advance by one per query.
//
// Lookups hold their own sockets; destroying the helper aborts them (they
// end with nothing on the next turn of the event loop).

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brisel {

struct DnsResolver {
    QHostAddress address;
    quint16 port = 53;

    // "1.2.3.4", "1.2.3.4:5353", "[::1]:5353"; none when it is no address.
    static std::optional<DnsResolver> fromText(const QString& text);
    bool operator==(const DnsResolver&) const = default;
};

struct DnsLookupConfig {
    QString ownerName;
    std::vector<DnsResolver> resolvers;
};

struct DnsTimings {
    std::chrono::milliseconds udpReply{5000};
    std::chrono::milliseconds tcpConnect{5000};
    std::chrono::milliseconds tcpReply{5000};
    std::chrono::milliseconds overall{10000};
};

class DnsTxtHelper {
  public:
    // `seed` fixes the first query id's predecessor (tests); by default it
    // comes from the system's secure random source, 1 to 65534.
    explicit DnsTxtHelper(DnsLookupConfig config, DnsTimings timings = {},
                          std::optional<std::uint16_t> seed = std::nullopt);
    ~DnsTxtHelper();
    DnsTxtHelper(const DnsTxtHelper&) = delete;
    DnsTxtHelper& operator=(const DnsTxtHelper&) = delete;

    // A non-empty list of base URLs, or none; never fails.
    QCoro::Task<std::optional<QStringList>> fetchBaseUrls();
    // One resolver; may fail (a base64 or UTF-8 error of its answer).
    QCoro::Task<std::optional<QStringList>> queryAndParse(DnsResolver resolver);
    // The joined TXT text one resolver gives, or none.
    QCoro::Task<std::optional<QString>> queryTxt(DnsResolver resolver);
    // One exchange; the reply's bytes or none, never a failure.
    QCoro::Task<std::optional<QByteArray>> exchangeUdp(QByteArray query, DnsResolver resolver);
    QCoro::Task<std::optional<QByteArray>> exchangeTcp(QByteArray query, DnsResolver resolver);

    // {"base_url": [...]}: the texts that start with "http://" or "https://",
    // in order; none when there are none or the text is no such document.
    static std::optional<QStringList> parseUrls(const QString& text);
    // The joined TXT text's payload: trimmed base64 (either alphabet, padding
    // optional) of UTF-8; throws std::runtime_error on a base64 or UTF-8 error.
    static QString decodePayload(const QString& text);

    std::uint16_t nextQueryId();
    // Exchanges still running (sockets open).
    int runningExchanges() const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    int queryId_;
};

}  // namespace brisel
