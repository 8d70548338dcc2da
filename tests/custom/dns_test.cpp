/*
 * Tests the lookup of base URLs through DNS TXT records, from single bytes up to several resolvers
 * asked together. A lookup sends its query over UDP and turns to TCP when the answer is truncated
 * or does not come. The TXT strings are then joined, decoded from base64 and read as a JSON
 * document, whose unusable URLs are dropped. The message tests call these steps directly, while
 * the lookup tests run DnsTxtHelper against local responders, whose answer callback chooses a
 * reply by query and transport, or stays silent by returning nothing.
 */
#include "app/custom/service/dns_message.h"
#include "app/custom/service/dns_txt_helper.h"
#include "tests/common/task_util.h"
#include "tests/custom/dns_test_responder.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::DnsReplyBuilder;
using test::DnsTestResponder;
using namespace std::chrono_literals;

const QString kOwner = QStringLiteral("_entry.brisel.test.");
// One of the three URLs has a scheme that is not accepted, so a successful lookup gives two.
const QByteArray kDocument =
    R"({"base_url": ["https://a.brisel.test", "ftp://x.test", "http://127.0.0.1:9"]})";

// The id is the first two bytes, high byte first: 0x12 and 0x34 give 0x1234. The casts to quint8
// keep a byte of 0x80 or more from becoming negative where char is signed. The message must hold
// at least two bytes.
quint16 idOf(const QByteArray& message) {
    return static_cast<quint16>((static_cast<quint8>(message[0]) << 8) | static_cast<quint8>(message[1]));
}

// The document as TXT RDATA: base64 in strings of up to `size` bytes.
QByteArray documentRdata(int size = 255, const QByteArray& document = kDocument) {
    const QByteArray encoded = document.toBase64();
    std::vector<QByteArray> strings;
    // A TXT string has a one-byte length, hence the default limit of 255. The 77 bytes of
    // kDocument become 104 base64 characters, which fit in one string by default and split into
    // 100 and 4 at a size of 100.
    for (qsizetype at = 0; at < encoded.size(); at += size) {
        strings.push_back(encoded.mid(at, size));
    }
    return DnsReplyBuilder::txt(strings);
}

DnsResolver resolverOf(const DnsTestResponder& responder) {
    return {QHostAddress::LocalHost, responder.port()};
}

// Long enough for a loaded machine; the tests of silence set their own.
DnsTimings quick() { return {3s, 3s, 3s, 8s}; }

TEST(DnsMessageTest, QueryBytes) {
    const QByteArray query = dns::buildQuery(kOwner, 0x1234);
    // The header holds the id 1234, the flag that asks for recursion and a count of one question.
    // Then come the labels, each after its length, such as 06 for "_entry", and a zero byte that
    // ends the name. Type 0x0010 is TXT and class 0x0001 is Internet.
    EXPECT_EQ(query.toHex(),
              "123401000001000000000000"
              "065f656e747279"
              "0662726973656c"
              "0474657374"
              "00"
              "00100001");
    // TCP puts the message length in front as two bytes: 12 for the header, 20 for the name and 4
    // for type and class make 36, or 0x24.
    EXPECT_EQ(dns::tcpFrame(query).left(2).toHex(), "0024");
    // A label may have at most 63 bytes, so 64 is one too many. Names with non-ASCII letters or
    // spaces, and the bare root, are refused too.
    EXPECT_THROW(dns::buildQuery(QString(64, QLatin1Char('a')) + QStringLiteral(".test"), 1),
                 dns::DnsFormatError);
    EXPECT_THROW(dns::buildQuery(QStringLiteral("bücher.test"), 1), dns::DnsFormatError);
    EXPECT_THROW(dns::buildQuery(QStringLiteral("a b.test"), 1), dns::DnsFormatError);
    EXPECT_THROW(dns::buildQuery(QStringLiteral("."), 1), dns::DnsFormatError);
}

TEST(DnsMessageTest, ReadsTxtAnswers) {
    // The byte literals below are split after a length such as \x03, because a hex escape would
    // otherwise swallow the letters "cd" that follow it. The CNAME data ends in a pointer to
    // offset 12, where the question's name begins.
    const QByteArray query = dns::buildQuery(kOwner, 7);
    // A CNAME on the way, then two TXT records, the first split in two strings.
    const QByteArray reply = DnsReplyBuilder(query)
                                 .answer(5, QByteArray("\x03"
                                                       "cdn\xc0\x0c",
                                                       6))
                                 .answer(16, DnsReplyBuilder::txt({"ab", "", "cd"}))
                                 .answer(16, DnsReplyBuilder::txt({"ef"}))
                                 .build();
    // Strings and records are joined in order with nothing between them. The empty string adds
    // nothing, and the CNAME is stepped over.
    EXPECT_EQ(dns::parseTxtAnswers(reply, 7), QStringLiteral("abcdef"));
    EXPECT_EQ(dns::parseTxtAnswers(reply, 8), std::nullopt);
    EXPECT_FALSE(dns::isTruncated(reply));
    // The first flag byte, 0x83, is made of 0x80 for a response, 0x02 for truncated and 0x01 for
    // recursion desired.
    EXPECT_TRUE(dns::isTruncated(DnsReplyBuilder(query).flags(0x83, 0x80).build()));
    // The low four bits of the second flag byte are 3, a name error, so the text attached to the
    // reply is not used.
    EXPECT_EQ(dns::parseTxtAnswers(DnsReplyBuilder(query).flags(0x81, 0x83).answer(16, "\x02hi").build(), 7),
              std::nullopt);
    EXPECT_EQ(dns::parseTxtAnswers(DnsReplyBuilder(query).build(), 7), std::nullopt);
    // Every cut of the reply is read without a read past its end.
    for (qsizetype size = 0; size < reply.size(); ++size) {
        EXPECT_EQ(dns::parseTxtAnswers(reply.left(size), 7), std::nullopt) << size;
    }
    // A string that runs past its record ends the record's text.
    EXPECT_EQ(dns::readTxtRdata(QByteArray("\x02"
                                           "ab\x05"
                                           "cd",
                                           5)),
              QStringLiteral("ab"));
    // A pointer name takes two bytes.
    const QByteArray pointer("\xc0\x0c\x01", 3);
    dns::ByteReader reader(pointer);
    // The two top bits of 0xc0 mark a pointer, which ends the name. The reader stops before the
    // third byte and does not follow the pointer.
    reader.skipName();
    EXPECT_EQ(reader.position(), 2);
}

TEST(DnsMessageTest, QueryIdsWrapAfter65535) {
    // The seed counts as the last id used, so the first id is one higher. After 65535 the count
    // goes on at 1 and skips 0.
    DnsTxtHelper helper({kOwner, {}}, {}, 65534);
    EXPECT_EQ(helper.nextQueryId(), 65535);
    EXPECT_EQ(helper.nextQueryId(), 1);
    EXPECT_EQ(helper.nextQueryId(), 2);
    // The random seed lies in 1 to 65534, so the first id is never 0.
    for (int i = 0; i < 64; ++i) {
        DnsTxtHelper seeded({kOwner, {}});
        EXPECT_NE(seeded.nextQueryId(), 0);
    }
}

TEST(DnsMessageTest, PayloadAndDocument) {
    // Space around the text is ignored. The standard alphabet and the URL one without padding are
    // both accepted.
    EXPECT_EQ(DnsTxtHelper::decodePayload(QString::fromLatin1(" " + kDocument.toBase64() + "\n")),
              QString::fromUtf8(kDocument));
    EXPECT_EQ(DnsTxtHelper::decodePayload(QString::fromLatin1(
                  kDocument.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))),
              QString::fromUtf8(kDocument));
    // The first text is not base64. The second decodes well, but its bytes 0xff 0xfe are not
    // UTF-8.
    EXPECT_THROW(DnsTxtHelper::decodePayload(QStringLiteral("!!")), std::runtime_error);
    EXPECT_THROW(DnsTxtHelper::decodePayload(QString::fromLatin1(QByteArray("\xff\xfe").toBase64())),
                 std::runtime_error);
    EXPECT_EQ(DnsTxtHelper::parseUrls(QString::fromUtf8(kDocument)),
              (QStringList{QStringLiteral("https://a.brisel.test"), QStringLiteral("http://127.0.0.1:9")}));
    // No usable URL means an empty optional, not an empty list. The number 5 is passed over
    // without an exception, and the scheme must be lowercase here, whereas
    // DomainUtil::isTrustedCandidate also takes capitals.
    for (const char* none : {R"({"base_url": []})", R"({"base_url": "https://a"})", R"([1])", "nonsense",
                             R"({"base_url": ["ftp://a", 5]})", R"({"base_url": ["HTTPS://a"]})"}) {
        EXPECT_EQ(DnsTxtHelper::parseUrls(QString::fromLatin1(none)), std::nullopt) << none;
    }
}

TEST(DnsLookupTest, TruncatedUdpAnswerIsAskedAgainOverTcp) {
    DnsTestResponder responder;
    responder.answer = [](const QByteArray& query, bool overTcp) -> std::optional<QByteArray> {
        if (!overTcp) {
            return DnsReplyBuilder(query).flags(0x83, 0x80).build();
        }
        // The base64 text is split over two strings here, so the TCP answer is readable only if
        // they are joined before decoding.
        return DnsReplyBuilder(query).answer(16, documentRdata(100)).build();
    };
    DnsTxtHelper helper({kOwner, {resolverOf(responder)}}, quick());
    const auto urls = test::runTask(helper.queryAndParse(resolverOf(responder)));
    ASSERT_TRUE(urls);
    EXPECT_EQ(urls->size(), 2);
    ASSERT_EQ(responder.udpQueries.size(), 1u);
    ASSERT_EQ(responder.tcpQueries.size(), 1u);
    // The query is repeated unchanged over TCP, with the same id, so the check of the reply's id
    // works alike for both.
    EXPECT_EQ(responder.tcpQueries[0], responder.udpQueries[0]);
}

TEST(DnsLookupTest, SilentUdpFallsBackToTcp) {
    DnsTestResponder responder;
    responder.answer = [](const QByteArray& query, bool overTcp) -> std::optional<QByteArray> {
        if (!overTcp) {
            return std::nullopt;
        }
        return DnsReplyBuilder(query).answer(16, documentRdata()).build();
    };
    // The first timing is the wait for UDP; it is short so that the silence ends after 150 ms and
    // TCP gets its turn.
    DnsTxtHelper helper({kOwner, {}}, {150ms, 3s, 3s, 8s});
    EXPECT_TRUE(test::runTask(helper.queryAndParse(resolverOf(responder))));
    EXPECT_EQ(responder.tcpQueries.size(), 1u);
}

TEST(DnsLookupTest, AnswersOfOthersAndOfTheWrongQuery) {
    DnsTestResponder responder;
    responder.answer = [](const QByteArray& query, bool) -> std::optional<QByteArray> {
        return DnsReplyBuilder(query).answer(16, documentRdata()).build();
    };
    // A well-formed answer from another address and port comes first: it is
    // ignored and the resolver's own answer is taken.
    responder.foreign = [](const QByteArray& query) {
        return DnsReplyBuilder(query)
            .answer(16, documentRdata(255, R"({"base_url": ["https://evil.test"]})"))
            .build();
    };
    DnsTxtHelper helper({kOwner, {}}, quick());
    const auto urls = test::runTask(helper.queryAndParse(resolverOf(responder)));
    ASSERT_TRUE(urls);
    EXPECT_EQ(urls->at(0), QStringLiteral("https://a.brisel.test"));

    // A stray datagram with another id from the resolver ends its lookup.
    responder.foreign = nullptr;
    responder.answer = [](const QByteArray& query, bool) -> std::optional<QByteArray> {
        return DnsReplyBuilder(query)
            .id(static_cast<quint16>(idOf(query) + 1))
            .answer(16, documentRdata())
            .build();
    };
    EXPECT_EQ(test::runTask(helper.queryAndParse(resolverOf(responder))), std::nullopt);
    // A wrong id is not treated like silence, which would have led to a second try over TCP.
    EXPECT_TRUE(responder.tcpQueries.empty());

    // A name error gives nothing.
    responder.answer = [](const QByteArray& query, bool) -> std::optional<QByteArray> {
        return DnsReplyBuilder(query).flags(0x81, 0x83).build();
    };
    EXPECT_EQ(test::runTask(helper.queryAndParse(resolverOf(responder))), std::nullopt);
}

TEST(DnsLookupTest, FirstUsableResolverWinsAndSilenceEndsAtTheLimit) {
    // The usable resolver comes last, behind one that says nothing, one with a name error and one
    // whose text is not base64. None of these failures may end the search.
    DnsTestResponder silent, nameError, broken, good;
    nameError.answer = [](const QByteArray& query, bool) -> std::optional<QByteArray> {
        return DnsReplyBuilder(query).flags(0x81, 0x83).build();
    };
    broken.answer = [](const QByteArray& query, bool) -> std::optional<QByteArray> {
        return DnsReplyBuilder(query).answer(16, DnsReplyBuilder::txt({"@@not base64@@"})).build();
    };
    good.answer = [](const QByteArray& query, bool) -> std::optional<QByteArray> {
        return DnsReplyBuilder(query).answer(16, documentRdata()).build();
    };
    {
        // The ids start from 100 and are given out in the order of the resolvers, so the broken
        // one in third place accounts for the gap between 102 and 104.
        DnsTxtHelper helper(
            {kOwner, {resolverOf(silent), resolverOf(nameError), resolverOf(broken), resolverOf(good)}},
            quick(), 100);
        const auto urls = test::runTask(helper.fetchBaseUrls());
        ASSERT_TRUE(urls);
        EXPECT_EQ(urls->size(), 2);
        // Four lookups, four consecutive ids.
        EXPECT_EQ(idOf(silent.udpQueries.at(0)), 101);
        EXPECT_EQ(idOf(nameError.udpQueries.at(0)), 102);
        EXPECT_EQ(idOf(good.udpQueries.at(0)), 104);
    }

    DnsTestResponder silent2, silent3, silent4;
    // The overall limit of 150 ms runs out before the 400 ms of a single exchange, so
    // fetchBaseUrls returns while lookups are still open.
    DnsTxtHelper helper(
        {kOwner, {resolverOf(silent), resolverOf(silent2), resolverOf(silent3), resolverOf(silent4)}},
        {400ms, 400ms, 400ms, 150ms});
    EXPECT_EQ(test::runTask(helper.fetchBaseUrls()), std::nullopt);
    // The lookups left running end on their own.
    EXPECT_GT(helper.runningExchanges(), 0);
    // Waits for the count to reach zero before the helper and the responders leave scope.
    EXPECT_TRUE(test::waitFor([&] { return helper.runningExchanges() == 0; }));
}

TEST(DnsLookupTest, AllResolversFailingGiveNothingAtOnce) {
    DnsTestResponder a, b;
    for (DnsTestResponder* responder : {&a, &b}) {
        responder->answer = [](const QByteArray& query, bool) -> std::optional<QByteArray> {
            return DnsReplyBuilder(query).flags(0x81, 0x83).build();
        };
    }
    // With an overall limit of 60 seconds, a search that waited for it although both resolvers had
    // already failed would hold the test up for a minute.
    DnsTxtHelper helper({kOwner, {resolverOf(a), resolverOf(b)}}, {500ms, 500ms, 500ms, 60s});
    EXPECT_EQ(test::runTask(helper.fetchBaseUrls()), std::nullopt);
}

}  // namespace
}  // namespace brisel
