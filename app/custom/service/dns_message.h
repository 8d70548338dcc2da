#pragma once

// The DNS messages of the TXT lookup: the query it sends and the reader of
// the replies, which come from outside and are read with bounds on every
// step (a read past the end is "DNS packet truncated", never an over-read).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace brisel::dns {

class DnsFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A read cursor over a reply; every read checks the bounds first.
class ByteReader {
  public:
    explicit ByteReader(const QByteArray& data) : data_(data) {}

    std::uint8_t readUnsignedByte();
    std::uint16_t readUnsignedShort();
    QByteArray readBytes(qsizetype count);
    void skip(qsizetype count);
    // Steps over an encoded name: labels up to a zero byte, or up to a
    // compression pointer (two bytes, not followed).
    void skipName();
    qsizetype position() const { return position_; }

  private:
    void need(qsizetype count) const;

    const QByteArray& data_;
    qsizetype position_ = 0;
};

// A standard recursive query for the TXT records (class IN) of `name`, with
// id `id`. The name is split at dots, empty parts dropped; each part must be
// 1 to 63 printable ASCII characters, else DnsFormatError.
QByteArray buildQuery(const QString& name, std::uint16_t id);

// The same preceded by its 2-byte length, as sent over TCP.
QByteArray tcpFrame(const QByteArray& message);

// Whether the reply's TC bit is set (a reply of at least 4 bytes).
bool isTruncated(const QByteArray& reply);

// The TXT texts of the answers joined in answer order, or none: a reply
// shorter than a header, another id, a non-zero RCODE, no TXT text, or a
// read past the end. Other answer types (a CNAME) are stepped over.
std::optional<QString> parseTxtAnswers(const QByteArray& reply, std::uint16_t expectedId);

// The character-strings of one TXT record joined, each byte one Latin-1
// character; a string running past the end ends the reading.
QString readTxtRdata(const QByteArray& rdata);

}  // namespace brisel::dns
