// DNS replies as the TXT lookup reads them: any bytes give a text or none,
// never a read past the reply; a text comes only from a reply that carries
// the query's id.

#include "app/custom/service/dns_message.h"
#include "fuzz/fuzz_support.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    const QByteArray reply =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    dns::isTruncated(reply);
    if (size >= 2) {
        const auto id = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
        if (const auto text = dns::parseTxtAnswers(reply, id)) {
            fuzz::check(!text->isEmpty(), "an empty TXT text was given");
        }
        fuzz::check(!dns::parseTxtAnswers(reply, static_cast<std::uint16_t>(id + 1)),
                    "another id was accepted");
    }
    dns::readTxtRdata(reply);
    return 0;
}
