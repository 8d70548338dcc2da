/*
 * Reads the bytes of a DNS query into a DnsQuery, builds the bytes of the matching reply, and maps
 * fault names to values and back. parseDnsQuery keeps the question section as it came;
 * buildDnsReply copies it right behind the 12-byte header, so the question's name sits at offset
 * 12, where records can point to it. Records are gathered in a string of their own because the
 * header in front of them must state how many there are. No state is kept between calls.
 */
#include "net_standin/dns_message.h"

#include <algorithm>
#include <cctype>

namespace net_standin {

namespace {

struct FaultName {
    DnsFault fault;
    const char* text;
};

// Both lookups and the list of names read this table, so a new DnsFault value needs a row here;
// without one dnsFaultText would give "ok" for it.
constexpr FaultName kFaultNames[] = {
    {DnsFault::none, "ok"},
    {DnsFault::truncate, "truncate"},
    {DnsFault::wrongId, "wrong-id"},
    {DnsFault::foreignSender, "foreign-sender"},
    {DnsFault::nameError, "name-error"},
    {DnsFault::cname, "cname"},
    {DnsFault::split, "split"},
    {DnsFault::silent, "silent"},
    {DnsFault::udpSilent, "udp-silent"},
};

// High byte first, as DNS wants it: 300 goes out as 0x01 0x2c.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xffff);
}

// The casts stop bytes of 0x80 and above from being sign-extended where char is signed. The caller
// must make sure that at + 1 lies inside the bytes.
unsigned get16(std::string_view bytes, std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}

// ownerName and rdata are copied unchanged, so both must already be in wire form; ownerName may be
// a pointer or full labels.
void putRecord(std::string& out, std::string_view ownerName, std::uint16_t type, std::string_view rdata) {
    out += ownerName;
    put16(out, type);
    put16(out, kDnsClassIn);
    // The record's time to live, in seconds.
    put32(out, 300);
    put16(out, static_cast<unsigned>(rdata.size()));
    out += rdata;
}

// Dropping the trailing dots lets "Example.ORG." and "example.org" compare equal.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

}  // namespace

std::optional<DnsFault> dnsFaultFromText(std::string_view text) {
    for (const auto& entry : kFaultNames) {
        if (text == entry.text) return entry.fault;
    }
    return std::nullopt;
}

std::string dnsFaultText(DnsFault fault) {
    for (const auto& entry : kFaultNames) {
        if (entry.fault == fault) return entry.text;
    }
    return "ok";
}

std::vector<std::string> dnsFaultNames() {
    std::vector<std::string> out;
    for (const auto& entry : kFaultNames) out.emplace_back(entry.text);
    return out;
}

// Each read is preceded by a check that the bytes are there. Bytes behind the question are
// ignored.
std::optional<DnsQuery> parseDnsQuery(std::string_view message) {
    if (message.size() < 12) {
        return std::nullopt;
    }
    const auto flags = static_cast<unsigned char>(message[2]);
    if (flags & 0x80) {
        return std::nullopt;  // a reply, not a query
    }
    // Bytes 4 and 5 hold the number of questions.
    if (get16(message, 4) != 1) {
        return std::nullopt;
    }
    DnsQuery query;
    query.id = static_cast<std::uint16_t>(get16(message, 0));
    query.opcode = static_cast<std::uint8_t>((flags >> 3) & 0x0f);
    query.recursionDesired = (flags & 0x01) != 0;
    std::size_t at = 12;
    std::string name;
    for (;;) {
        if (at >= message.size()) return std::nullopt;
        const auto length = static_cast<unsigned char>(message[at]);
        if (length == 0) {
            ++at;
            break;
        }
        // A compression pointer has its two top bits set and so reads as a length above 63.
        // Refusing it means the loop only ever moves forward through the message.
        if (length > 63 || at + 1 + length > message.size()) return std::nullopt;
        if (!name.empty()) name += '.';
        name.append(message.substr(at + 1, length));
        at += 1 + length;
        // 253 characters with dots make 255 bytes on the wire, the limit for a name: one more for
        // the first length byte and one for the closing zero.
        if (name.size() > 253) return std::nullopt;
    }
    if (at + 4 > message.size()) {
        return std::nullopt;
    }
    query.name = lowered(name);
    query.type = static_cast<std::uint16_t>(get16(message, at));
    query.klass = static_cast<std::uint16_t>(get16(message, at + 2));
    // Name, type and class in the sender's own letter case. For "a.b" the name takes 5 bytes, so 9
    // bytes are kept.
    query.question = std::string(message.substr(12, at + 4 - 12));
    return query;
}

// Empty labels are skipped, so "a..b." encodes like "a.b", and an empty name gives the lone zero
// byte of the root.
std::optional<std::string> encodeDnsName(std::string_view name) {
    std::string out;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t dot = name.find('.', at);
        if (dot == std::string_view::npos) dot = name.size();
        const std::string_view label = name.substr(at, dot - at);
        if (label.size() > 63) return std::nullopt;
        if (!label.empty()) {
            out += static_cast<char>(label.size());
            out += label;
        }
        at = dot + 1;
    }
    out += '\0';
    return out;
}

std::string txtRdata(std::string_view payload, std::size_t size) {
    // A string's length has to fit one byte, hence 255; the lower bound of 1 keeps the loop below
    // moving. With size 40, 100 bytes become strings of 40, 40 and 20, which is 103 bytes of
    // RDATA.
    size = std::clamp<std::size_t>(size, 1, 255);
    std::string out;
    for (std::size_t at = 0; at < payload.size(); at += size) {
        const std::string_view segment = payload.substr(at, size);
        out += static_cast<char>(segment.size());
        out += segment;
    }
    // TXT data must hold at least one string, so an empty payload becomes a string of length zero.
    if (payload.empty()) {
        out += '\0';
    }
    return out;
}

std::string buildDnsReply(const DnsQuery& query, std::uint16_t id, std::string_view owner,
                          std::string_view payload, DnsAnswerForm form, std::uint8_t rcode) {
    const bool ownName = query.name == lowered(owner);
    const bool wantsTxt = query.type == kDnsTypeTxt || query.type == kDnsTypeAny;
    // A code passed in wins over the name check. The right name with another type keeps code 0 and
    // ends up with no records.
    if (rcode == 0 && !ownName) {
        rcode = 3;
    }
    std::string records;
    unsigned answers = 0;
    // 0xc0 marks a compression pointer and 0x0c is the offset 12.
    const std::string pointer("\xc0\x0c", 2);  // the question's name
    if (rcode == 0 && wantsTxt && form != DnsAnswerForm::truncated) {
        // An odd byte goes to the second half: 5 bytes split into 2 and 3.
        const std::size_t half = payload.size() / 2;
        switch (form) {
            case DnsAnswerForm::plain:
                putRecord(records, pointer, kDnsTypeTxt, txtRdata(payload));
                answers = 1;
                break;
            case DnsAnswerForm::split:
                putRecord(records, pointer, kDnsTypeTxt, txtRdata(payload.substr(0, half), 40));
                putRecord(records, pointer, kDnsTypeTxt, txtRdata(payload.substr(half), 40));
                answers = 2;
                break;
            case DnsAnswerForm::cname: {
                // A chain of two aliases, written out in full labels, so a
                // reader meets both a pointer and plain labels as owner names.
                const std::string alias =
                    encodeDnsName("alias." + lowered(owner)).value_or(std::string(1, '\0'));
                const std::string target =
                    encodeDnsName("txt.alias." + lowered(owner)).value_or(std::string(1, '\0'));
                putRecord(records, pointer, kDnsTypeCname, alias);
                putRecord(records, alias, kDnsTypeCname, target);
                putRecord(records, target, kDnsTypeTxt, txtRdata(payload.substr(0, half)));
                putRecord(records, target, kDnsTypeTxt, txtRdata(payload.substr(half)));
                answers = 4;
                break;
            }
            case DnsAnswerForm::truncated:
                break;
        }
    }
    std::string out;
    put16(out, id);
    // 0x80 marks a reply and 0x04 an authoritative answer; the query's opcode goes back in the
    // bits between.
    unsigned char flags = 0x80 | static_cast<unsigned char>((query.opcode & 0x0f) << 3) | 0x04;
    if (query.recursionDesired) flags |= 0x01;
    // TC, which tells the client to ask again over TCP. It depends on the form and code alone, so
    // it is also set for types other than TXT.
    if (rcode == 0 && form == DnsAnswerForm::truncated) flags |= 0x02;
    out += static_cast<char>(flags);
    out += static_cast<char>(0x80 | (rcode & 0x0f));
    put16(out, 1);
    put16(out, answers);
    put16(out, 0);
    put16(out, 0);
    out += query.question;
    out += records;
    return out;
}

}  // namespace net_standin
