/*
 * Plays the server side of HTTP on the loopback address with canned answers. A test queues replies
 * with script(), points its client at port() and reads the recorded requests afterwards. Bytes
 * gather per socket until one whole request is there; it is recorded and takes the front reply off
 * the queue. The work is driven by socket signals, so the owning thread has to run its Qt event
 * loop.
 */
#pragma once

// A loopback HTTP server whose replies the test writes: it records each
// request and answers with the next scripted reply (raw status, headers and
// body), or keeps silent.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace brisel::test {

struct ScriptedReply {
    int status = 200;
    std::optional<QByteArray> protocol;  // the x-ombrix-helper-protocol header
    QByteArray body;
    QByteArray contentType = "application/json";
    bool silent = false;  // read the request, answer nothing
};

inline ScriptedReply silentReply() {
    ScriptedReply reply;
    reply.silent = true;
    return reply;
}

struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    QByteArray body;
};

class ScriptedHttpServer : public QObject {
  public:
    ScriptedHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    void script(ScriptedReply reply) { replies.push_back(std::move(reply)); }

    std::deque<ScriptedReply> replies;
    std::vector<RecordedRequest> requests;

  private:
    void serve(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        qsizetype length = 0;
        for (const QByteArray& line : buffer.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                // The header name with its colon is 15 characters long; trimmed() also removes the
                // carriage return that splitting at the newline leaves behind.
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        // A request may arrive in several reads. With the blank line found at 60 and a body of 10
        // bytes, nothing happens before 74 bytes are there.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        requests.push_back({first.value(0), first.value(1), buffer.mid(end + 4, length)});
        // This ends the life of `buffer`, so the request has to be recorded first.
        buffers_.erase(socket);
        ScriptedReply reply;
        // With an empty queue the default reply goes out: status 200 and no body.
        if (!replies.empty()) {
            reply = replies.front();
            replies.pop_front();
        }
        if (reply.silent) {
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        if (reply.protocol) {
            out += "x-ombrix-helper-protocol: " + *reply.protocol + "\r\n";
        }
        out += "Content-Type: " + reply.contentType +
               "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
               "\r\nConnection: close\r\n\r\n" + reply.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace brisel::test
