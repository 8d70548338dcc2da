// Mutated outside input through the readers of DNS replies and Set-Cookie
// headers, from a fixed seed: under the sanitizers of the test build any
// read past the input, undefined behaviour or crash fails the run, and every
// reading must end (a hang would time the test out).

#include "app/custom/service/dns_message.h"
#include "app/custom/service/set_cookie.h"
#include "tests/custom/dns_test_responder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace brisel {
namespace {

constexpr int kRounds = 100'000;

// The bytes in a heap block of exactly their size, so that a read one past
// the end is an error the address sanitizer reports.
class ExactBuffer {
  public:
    explicit ExactBuffer(const std::string& bytes)
        : size_(bytes.size()), data_(new char[size_ == 0 ? 1 : size_]) {
        std::memcpy(data_.get(), bytes.data(), size_);
    }
    QByteArray bytes() const { return QByteArray::fromRawData(data_.get(), static_cast<qsizetype>(size_)); }
    std::string_view view() const { return {data_.get(), size_}; }

  private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    std::string mutate(std::string input, const std::string& interesting) {
        const int steps = 1 + static_cast<int>(pick(4));
        for (int i = 0; i < steps; ++i) {
            switch (pick(7)) {
                case 0:  // flip a bit
                    if (!input.empty()) {
                        input[pick(input.size())] ^= static_cast<char>(1u << pick(8));
                    }
                    break;
                case 1:  // set a byte to a telling value
                    if (!input.empty()) {
                        static constexpr char kValues[] = {'\x00', '\x01', '\x3f', '\x40', '\x7f',
                                                           '\xc0', '\xff', ',',    ';',    '='};
                        input[pick(input.size())] = kValues[pick(sizeof kValues)];
                    }
                    break;
                case 2:  // cut
                    input.resize(pick(input.size() + 1));
                    break;
                case 3:  // insert a run of random bytes
                    input.insert(pick(input.size() + 1), randomBytes(1 + pick(8)));
                    break;
                case 4:  // remove a run
                    if (!input.empty()) {
                        const std::size_t at = pick(input.size());
                        input.erase(at, 1 + pick(input.size() - at));
                    }
                    break;
                case 5:  // repeat a slice
                    if (!input.empty() && input.size() < 4096) {
                        const std::size_t at = pick(input.size());
                        input.insert(pick(input.size() + 1), input.substr(at, 1 + pick(input.size() - at)));
                    }
                    break;
                default:  // splice in a known fragment
                    input.insert(pick(input.size() + 1), interesting);
                    break;
            }
        }
        return input;
    }

  private:
    std::size_t pick(std::size_t bound) {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }
    std::string randomBytes(std::size_t count) {
        std::string out(count, '\0');
        for (char& c : out) {
            c = static_cast<char>(pick(256));
        }
        return out;
    }

    std::mt19937 random_;
};

std::string asString(const QByteArray& bytes) { return bytes.toStdString(); }

TEST(MutationTest, DnsRepliesAreReadWithinTheirBounds) {
    const QByteArray query = dns::buildQuery(QStringLiteral("_entry.brisel.test"), 0x4242);
    const std::string seeds[] = {
        asString(test::DnsReplyBuilder(query)
                     .answer(5, QByteArray("\x03"
                                           "cdn\xc0\x0c",
                                           6))
                     .answer(16, test::DnsReplyBuilder::txt({"eyJiYXNlX3VybCI6", "IFsiaHR0cHM6Ly9hIl19"}))
                     .answer(16, test::DnsReplyBuilder::txt({"x"}))
                     .build()),
        asString(test::DnsReplyBuilder(query).flags(0x83, 0x80).build()),
        asString(test::DnsReplyBuilder(query).flags(0x81, 0x83).build()),
    };
    Mutator mutator(20261214);
    int read = 0;
    for (int round = 0; round < kRounds; ++round) {
        const ExactBuffer input(mutator.mutate(seeds[round % 3], "\xc0\x0c\x00\x10\x00\x01"));
        const QByteArray reply = input.bytes();
        dns::isTruncated(reply);
        if (dns::parseTxtAnswers(reply, 0x4242)) {
            ++read;
        }
        if (reply.size() > 12) {
            dns::readTxtRdata(QByteArray::fromRawData(reply.constData() + 12, reply.size() - 12));
        }
    }
    // The mutations keep some replies readable, so the reading paths ran.
    EXPECT_GT(read, 0);
}

TEST(MutationTest, SetCookieHeadersAreReadWithinTheirBounds) {
    const std::string seeds[] = {
        "uid=1001; Path=/; HttpOnly",
        "key=k3y; Expires=Wed, 21 Oct 2026 07:28:00 GMT, email=ann%40mail.test; Path=/, other=x",
        "uid=\"q\"; Max-Age=0; Expires=Sun, 06 Nov 94 08:49:37 GMT; SameSite=Lax",
    };
    Mutator mutator(6265);
    int taken = 0;
    for (int round = 0; round < kRounds; ++round) {
        const ExactBuffer input(
            mutator.mutate(seeds[round % 3], round % 2 ? ", uid=" : "; Expires=1 Jan 70 0:0:0"));
        taken += static_cast<int>(set_cookie::parseAll({input.bytes()}).size());
        set_cookie::parseCookieDate(input.view());
    }
    EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace brisel
