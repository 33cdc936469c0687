// Frames of the remote protocol arrive from the network: whatever the bytes,
// splitting them into frames, taking each body apart as a request and as a
// reply, checking a reply's head, and reading a client hello must end in a
// result or an exception, never in a read past the data or an allocation
// the bytes do not carry.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "data/sqlite/sq_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace data;
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    TSqClientHello hello;
    DecodeClientHello(stream.substr(0, kSqClientHelloBytes), hello);
    if (size >= kSqReplyHeadBytes) {
        try {
            ReplyBodyLength(data, 1u << 20);
        } catch (const std::exception&) {
        }
    }
    std::size_t rest = 0;
    try {
        for (std::string_view body : SplitFrames(stream, 1u << 20, rest)) {
            core::TByteSlice slice;
            slice.bytes.assign(body.begin(), body.end());
            slice.len = static_cast<std::int32_t>(body.size());
            try {
                DecodeRequest(slice);
            } catch (const std::exception&) {
            }
            slice.pos = 0;
            try {
                CheckReplyStatus(slice);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
