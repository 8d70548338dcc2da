/*
 * Builds the TXT query byte by byte and takes a reply apart again with ByteReader, whose cursor
 * moves forward only after need() has approved the step. A caller sends buildQuery's bytes as they
 * are or wraps them with tcpFrame, checks the reply with isTruncated, then hands it to
 * parseTxtAnswers with the id it sent. Format errors are thrown as DnsFormatError: buildQuery lets
 * them reach the caller, while parseTxtAnswers turns them into an empty result.
 */
#include "app/custom/service/dns_message.h"

#include <QStringList>

namespace brisel::dns {
namespace {

constexpr const char* kTruncated = "DNS packet truncated";
constexpr std::uint16_t kTypeTxt = 16;
constexpr std::uint16_t kClassIn = 1;

// High byte first, the network order DNS uses: 300 goes out as 0x01 0x2c.
void appendShort(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xff));
}

}  // namespace

void ByteReader::need(qsizetype count) const {
    // Compares with the bytes left rather than adding count to position_, so a huge count cannot
    // overflow the sum. position_ never exceeds the size, which keeps the difference at zero or
    // more.
    if (count < 0 || count > data_.size() - position_) {
        throw DnsFormatError(kTruncated);
    }
}

std::uint8_t ByteReader::readUnsignedByte() {
    need(1);
    return static_cast<std::uint8_t>(data_[position_++]);
}

std::uint16_t ByteReader::readUnsignedShort() {
    need(2);
    const auto high = static_cast<std::uint8_t>(data_[position_]);
    const auto low = static_cast<std::uint8_t>(data_[position_ + 1]);
    position_ += 2;
    return static_cast<std::uint16_t>((high << 8) | low);
}

QByteArray ByteReader::readBytes(qsizetype count) {
    need(count);
    QByteArray out = data_.mid(position_, count);
    position_ += count;
    return out;
}

void ByteReader::skip(qsizetype count) {
    need(count);
    position_ += count;
}

void ByteReader::skipName() {
    while (true) {
        const std::uint8_t length = readUnsignedByte();
        if (length == 0) {
            return;
        }
        // Both top bits set mark a compression pointer, which ends the name. Its second byte is
        // read, not just stepped over in the cursor, so that a pointer cut off at the end still
        // throws.
        if (length >= 0xC0) {
            readUnsignedByte();
            return;
        }
        skip(length);
    }
}

QByteArray buildQuery(const QString& name, std::uint16_t id) {
    QByteArray out;
    appendShort(out, id);
    out.append(char(0x01));  // a standard query, recursion desired
    out.append(char(0x00));
    appendShort(out, 1);  // one question
    appendShort(out, 0);
    appendShort(out, 0);
    appendShort(out, 0);
    const QStringList labels = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.isEmpty()) {
        throw DnsFormatError("the DNS name is empty");
    }
    for (const QString& label : labels) {
        if (label.size() > 63) {
            throw DnsFormatError("a DNS label is longer than 63 characters");
        }
        // At most 63 after the check above, so the two top bits stay clear and the length cannot
        // be taken for a compression pointer.
        out.append(static_cast<char>(label.size()));
        for (const QChar c : label) {
            if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) {
                throw DnsFormatError("a DNS label holds a character outside printable ASCII");
            }
            out.append(static_cast<char>(c.unicode()));
        }
    }
    out.append(char(0));
    appendShort(out, kTypeTxt);
    appendShort(out, kClassIn);
    return out;
}

QByteArray tcpFrame(const QByteArray& message) {
    QByteArray out;
    appendShort(out, static_cast<std::uint16_t>(message.size()));
    return out + message;
}

bool isTruncated(const QByteArray& reply) {
    return reply.size() >= 4 && (static_cast<std::uint8_t>(reply[2]) & 0x02) != 0;
}

QString readTxtRdata(const QByteArray& rdata) {
    QString out;
    qsizetype at = 0;
    while (at < rdata.size()) {
        const auto length = static_cast<std::uint8_t>(rdata[at]);
        ++at;
        // A length beyond the remaining bytes keeps what was joined so far: the bytes 3 a b c 2 d
        // give "abc".
        if (length > rdata.size() - at) {
            break;
        }
        if (length > 0) {
            out += QString::fromLatin1(rdata.constData() + at, length);
        }
        at += length;
    }
    return out;
}

std::optional<QString> parseTxtAnswers(const QByteArray& reply, std::uint16_t expectedId) {
    if (reply.size() < 12) {
        return std::nullopt;
    }
    try {
        ByteReader reader(reply);
        if (reader.readUnsignedShort() != expectedId) {
            return std::nullopt;
        }
        reader.readUnsignedByte();
        // The low four bits of the second flag byte are the RCODE; zero means no error.
        if ((reader.readUnsignedByte() & 0x0f) != 0) {
            return std::nullopt;
        }
        const std::uint16_t questions = reader.readUnsignedShort();
        const std::uint16_t answers = reader.readUnsignedShort();
        reader.readUnsignedShort();
        reader.readUnsignedShort();
        for (std::uint16_t i = 0; i < questions; ++i) {
            reader.skipName();
            reader.skip(4);
        }
        QString joined;
        for (std::uint16_t i = 0; i < answers; ++i) {
            reader.skipName();
            const std::uint16_t type = reader.readUnsignedShort();
            reader.skip(2 + 4);  // class, TTL
            const std::uint16_t length = reader.readUnsignedShort();
            // Read for every type, since this is what moves the cursor to the next record. A
            // length past the end throws and drops the text already joined too.
            const QByteArray rdata = reader.readBytes(length);
            if (type == kTypeTxt) {
                joined += readTxtRdata(rdata);
            }
        }
        if (joined.isEmpty()) {
            return std::nullopt;
        }
        return joined;
    } catch (const DnsFormatError&) {
        return std::nullopt;
    }
}

}  // namespace brisel::dns
