/*
 * Plays the server side of a DNS lookup on the test's own event loop: sockets log each query, ask
 * a callback for the reply and send it, and a small builder makes reply bytes out of the query.
 * Callbacks and logs hold bare DNS messages on both transports, because the two-byte length that
 * frames a message on TCP is stripped and added here. Callbacks are looked up when a query
 * arrives, so a test may set them after construction.
 */
#pragma once

// A scripted DNS responder on 127.0.0.1 (UDP and TCP on one port) for the
// lookup tests: each query is answered by `answer(query, overTcp)`, which
// gives the reply's bytes or none for silence. `foreign`, when set, gives a
// datagram that another socket sends to the asker first.

#include "tests/support/free_port.h"

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisel::test {

class DnsTestResponder {
  public:
    using Answer = std::function<std::optional<QByteArray>(const QByteArray& query, bool overTcp)>;

    DnsTestResponder() {
        // One port for both: tried until a port is free for UDP and TCP alike.
        for (int attempt = 0; attempt < 100 && !tcp_.isListening(); ++attempt) {
            // Releases the UDP port of a round in which TCP could not listen, so that the socket
            // can be bound again. UDP goes first, so a listening server means that both hold the
            // port.
            udp_.close();
            const quint16 port = freePort();
            if (udp_.bind(QHostAddress::LocalHost, port)) tcp_.listen(QHostAddress::LocalHost, port);
        }
        foreignSocket_.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&udp_, &QUdpSocket::readyRead, [this] {
            while (udp_.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = udp_.receiveDatagram();
                // Logged before the callbacks run, so an answer can count attempts by
                // udpQueries.size(), which is 1 during the first.
                udpQueries.push_back(datagram.data());
                if (foreign) {
                    foreignSocket_.writeDatagram(foreign(datagram.data()), datagram.senderAddress(),
                                                 static_cast<quint16>(datagram.senderPort()));
                }
                if (auto reply = answer ? answer(datagram.data(), false) : std::nullopt) {
                    udp_.writeDatagram(*reply, datagram.senderAddress(),
                                       static_cast<quint16>(datagram.senderPort()));
                }
            }
        });
        QObject::connect(&tcp_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
                // A query may arrive in pieces, so a connection's bytes gather here until length
                // and body are complete.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (buffer->size() < 2) {
                        return;
                    }
                    // The quint8 casts stop a signed char from spreading its sign bit. Bytes 00 1d
                    // give 29, so the query is complete at 31 bytes.
                    const int length =
                        (static_cast<quint8>((*buffer)[0]) << 8) | static_cast<quint8>((*buffer)[1]);
                    if (buffer->size() < length + 2) {
                        return;
                    }
                    const QByteArray query = buffer->mid(2, length);
                    tcpQueries.push_back(query);
                    if (auto reply = answer ? answer(query, true) : std::nullopt) {
                        QByteArray framed;
                        framed.append(static_cast<char>(reply->size() >> 8));
                        framed.append(static_cast<char>(reply->size() & 0xff));
                        socket->write(framed + *reply);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return udp_.localPort(); }

    Answer answer;
    std::function<QByteArray(const QByteArray& query)> foreign;
    std::vector<QByteArray> udpQueries;
    std::vector<QByteArray> tcpQueries;

  private:
    // Declared after the callbacks and logs, so the sockets are destroyed before the members their
    // slots use.
    QUdpSocket udp_;
    QTcpServer tcp_;
    QUdpSocket foreignSocket_;
};

// Builds replies at byte level.
class DnsReplyBuilder {
  public:
    // The query needs its 12-byte header and one question with nothing behind it: build() copies
    // all bytes from offset 12, while its counts announce one question and no extra records.
    explicit DnsReplyBuilder(const QByteArray& query) : query_(query) {}

    DnsReplyBuilder& flags(quint8 high, quint8 low) {
        high_ = high;
        low_ = low;
        return *this;
    }
    DnsReplyBuilder& id(quint16 value) {
        id_ = value;
        return *this;
    }
    // An answer whose name is a pointer to the question's name.
    DnsReplyBuilder& answer(quint16 type, const QByteArray& rdata) {
        // The two top bits set mark a name pointer, and the rest is offset 12, right behind the
        // header.
        QByteArray record("\xc0\x0c", 2);
        appendShort(record, type);
        appendShort(record, 1);
        // A TTL of 3600 seconds; the explicit length keeps the leading zero bytes, which would end
        // a C string.
        record.append(QByteArray("\x00\x00\x0e\x10", 4));
        appendShort(record, static_cast<quint16>(rdata.size()));
        answers_.push_back(record + rdata);
        return *this;
    }
    // TXT RDATA of character-strings.
    static QByteArray txt(const std::vector<QByteArray>& strings) {
        QByteArray out;
        for (const QByteArray& s : strings) {
            // One length byte goes before the text, so a string can have at most 255 bytes: {"ab",
            // "c"} becomes 02 61 62 01 63.
            out.append(static_cast<char>(s.size()));
            out.append(s);
        }
        return out;
    }
    QByteArray build() const {
        QByteArray out;
        // Echoes the query's ID unless id() set another, which allows a reply that does not match.
        appendShort(out, id_ ? *id_
                             : static_cast<quint16>((static_cast<quint8>(query_[0]) << 8) |
                                                    static_cast<quint8>(query_[1])));
        out.append(static_cast<char>(high_));
        out.append(static_cast<char>(low_));
        appendShort(out, 1);
        appendShort(out, static_cast<quint16>(answers_.size()));
        appendShort(out, 0);
        appendShort(out, 0);
        out.append(query_.mid(12));
        for (const QByteArray& answer : answers_) {
            out.append(answer);
        }
        return out;
    }

  private:
    static void appendShort(QByteArray& out, quint16 value) {
        out.append(static_cast<char>(value >> 8));
        out.append(static_cast<char>(value & 0xff));
    }

    QByteArray query_;
    std::optional<quint16> id_;
    quint8 high_ = 0x81;
    quint8 low_ = 0x80;
    std::vector<QByteArray> answers_;
};

}  // namespace brisel::test
