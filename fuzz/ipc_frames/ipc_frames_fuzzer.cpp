// The bridge's frame reader: a byte stream from the peer, cut into chunks at
// any places, gives the same messages as the whole stream at once, never a
// message larger than the cap, and re-encoding the messages gives back the
// stream's consumed prefix.

#include "fuzz/fuzz_support.h"
#include "ipc_bridge/native/pipe_wire.h"

#include <string>
#include <vector>

namespace {

constexpr std::size_t kCap = 4096;

struct Outcome {
    std::vector<std::string> messages;
    bool ok = true;
};

template <class Chunks>
Outcome decode(std::string_view stream, Chunks&& nextChunk) {
    Outcome out;
    brisel::ipc::MessageDecoder decoder(kCap);
    std::size_t pos = 0;
    while (pos < stream.size() && out.ok) {
        const std::size_t n = std::min(nextChunk(), stream.size() - pos);
        out.ok = decoder.feed(reinterpret_cast<const std::uint8_t*>(stream.data() + pos), n,
                              [&](const std::uint8_t* data, std::size_t size) {
                                  brisel::fuzz::check(size <= kCap, "a message above the cap");
                                  out.messages.emplace_back(reinterpret_cast<const char*>(data), size);
                              });
        pos += n;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    if (size < 1) {
        return 0;
    }
    // First byte: the chunk size pattern; the rest is the stream.
    const std::uint8_t pattern = data[0];
    const std::string_view stream = fuzz::text(data + 1, size - 1);
    const Outcome whole = decode(stream, [&] { return stream.size(); });
    std::size_t step = 0;
    const Outcome chunked =
        decode(stream, [&] { return static_cast<std::size_t>(((pattern >> (step++ % 8)) & 7) + 1); });
    fuzz::check(whole.ok == chunked.ok, "chunking changes whether the stream fails");
    if (whole.ok) {
        fuzz::check(whole.messages == chunked.messages, "chunking changes the messages");
    }
    std::string encoded;
    for (const std::string& message : whole.messages) {
        const std::vector<std::uint8_t> frame = ipc::encodeMessage(message.data(), message.size());
        encoded.append(frame.begin(), frame.end());
    }
    fuzz::check(stream.substr(0, encoded.size()) == encoded, "messages do not re-encode to the stream");
    return 0;
}
