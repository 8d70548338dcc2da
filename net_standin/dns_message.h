// DNS messages of the stand-in's TXT responder: reading a query and writing
// the reply that carries the bootstrap document, in the forms a resolver may
// send it (one record, strings split over several records, behind a CNAME,
// truncated, a name error). Pure functions over bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net_standin {

inline constexpr std::uint16_t kDnsTypeTxt = 16;
inline constexpr std::uint16_t kDnsTypeCname = 5;
inline constexpr std::uint16_t kDnsTypeAny = 255;
inline constexpr std::uint16_t kDnsClassIn = 1;

// What a resolver of the stand-in does with a query.
enum class DnsFault {
    none,           // the answer: one TXT record
    truncate,       // over UDP a reply with TC set and no answer; over TCP the answer
    wrongId,        // the answer with another id (UDP and TCP)
    foreignSender,  // over UDP first a forged answer from another port, then the real one
    nameError,      // RCODE 3 (UDP and TCP)
    cname,          // a chain of two CNAME records, then the document in two TXT records
    split,          // the document in short strings over two TXT records
    silent,         // no answer over UDP or TCP
    udpSilent,      // no answer over UDP; the answer over TCP
};

std::optional<DnsFault> dnsFaultFromText(std::string_view text);
std::string dnsFaultText(DnsFault fault);
std::vector<std::string> dnsFaultNames();

struct DnsQuery {
    std::uint16_t id = 0;
    std::uint8_t opcode = 0;
    bool recursionDesired = false;
    std::string name;  // lower-cased, labels joined by ".", no trailing dot
    std::uint16_t type = 0;
    std::uint16_t klass = 0;
    std::string question;  // the question section's bytes as sent
};

// Reads a standard query with exactly one question; none for anything else
// (a reply, a truncated message, a compressed or overlong name).
std::optional<DnsQuery> parseDnsQuery(std::string_view message);

// How the answer is written.
enum class DnsAnswerForm {
    plain,      // one TXT record, strings of up to 255 bytes
    split,      // two TXT records of strings of up to 40 bytes
    cname,      // CNAME to "alias.<owner>", CNAME on to "txt.alias.<owner>", two TXT records there
    truncated,  // TC set, no answer records
};

// The reply to `query`: for the owner name (any case) and type TXT or ANY the
// answer carrying `payload` in the given form; for another name a name error;
// for another type no answer. `rcode` other than 0 replaces all of it with an
// empty reply of that code. `id` is the reply's id.
std::string buildDnsReply(const DnsQuery& query, std::uint16_t id, std::string_view owner,
                          std::string_view payload, DnsAnswerForm form, std::uint8_t rcode = 0);

// A domain name as DNS labels; none for an empty label of more than 63 bytes.
std::optional<std::string> encodeDnsName(std::string_view name);

// The payload split into character-strings of at most `size` bytes each
// (length byte, bytes), as TXT RDATA.
std::string txtRdata(std::string_view payload, std::size_t size = 255);

}  // namespace net_standin
