// The stand-in's DNS responder takes datagrams from anyone on loopback: any
// bytes give a query or none, and every reply to a query echoes its id and
// question, is marked a reply and never reads as a query itself.

#include "fuzz/fuzz_support.h"
#include "net_standin/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace net_standin;
    const auto query = parseDnsQuery(brisel::fuzz::text(data, size));
    if (!query) {
        return 0;
    }
    brisel::fuzz::check(query->question.size() >= 5 && 12 + query->question.size() <= size,
                        "the question lies outside the message");
    for (const auto form :
         {DnsAnswerForm::plain, DnsAnswerForm::split, DnsAnswerForm::cname, DnsAnswerForm::truncated}) {
        for (const std::uint8_t rcode : {0, 3}) {
            const std::string reply = buildDnsReply(*query, query->id, "_bootstrap.brisel-standin.test",
                                                    "eyJiYXNlX3VybCI6W119", form, rcode);
            brisel::fuzz::check(reply.size() >= 12 + query->question.size(),
                                "a reply shorter than its question");
            brisel::fuzz::check(static_cast<unsigned char>(reply[0]) == query->id >> 8 &&
                                    static_cast<unsigned char>(reply[1]) == (query->id & 0xff),
                                "a reply with another id");
            brisel::fuzz::check(reply.compare(12, query->question.size(), query->question) == 0,
                                "a reply without the question");
            brisel::fuzz::check(!parseDnsQuery(reply), "a reply that reads as a query");
        }
    }
    return 0;
}
