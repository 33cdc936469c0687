// Count and length guards for stream readers; see the header.
#include "core/base/stream_checks.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// Compares counts taken from a stream with the bytes that are left before memory is set aside for
// them. BytesLeft supplies the figure; where it is unknown, CheckCountFits lets the count pass and
// ReadExactBytes reads in pieces of 64 KiB. Refusals end in the one read error that RaiseTooLong
// builds.
constexpr std::int64_t kReadPiece = 64 * 1024;

[[noreturn]] void RaiseTooLong(std::string_view what, std::int64_t count, std::int64_t left) {
    std::string msg = "Stream read error: ";
    msg += what;
    msg += " of " + std::to_string(count);
    if (left >= 0) {
        msg += " exceeds the " + std::to_string(left) + " bytes left in the stream";
    } else {
        msg += " runs past the end of the stream";
    }
    throw rtl::EReadError(msg);
}

}  // namespace

std::int64_t BytesLeft(rtl::TStream& stream) {
    try {
        const std::int64_t pos = stream.Position();
        const std::int64_t size = stream.Size();
        // A position past the end counts as 0 left; a negative difference could be mistaken for
        // the -1 of an unknown length.
        return size > pos ? size - pos : 0;
    } catch (const rtl::Exception&) {
        return -1;
    }
}

void CheckCountFits(rtl::TStream& stream, std::int64_t count, std::int64_t minBytesEach,
                    std::string_view what) {
    if (count < 0) RaiseTooLong(what, count, BytesLeft(stream));
    if (count == 0 || minBytesEach <= 0) return;
    const std::int64_t left = BytesLeft(stream);
    if (left < 0) return;
    // Dividing avoids the overflow that count times minBytesEach could cause. With 10 bytes left
    // and 4 for each item, 10 / 4 is 2, so a count of 3 is refused.
    if (count > left / minBytesEach) RaiseTooLong(what, count, left);
}

std::string ReadExactBytes(rtl::TStream& stream, std::int64_t count, std::string_view what) {
    std::string out;
    if (count <= 0) {
        if (count < 0) RaiseTooLong(what, count, BytesLeft(stream));
        return out;
    }
    const std::int64_t left = BytesLeft(stream);
    if (left >= 0) {
        if (count > left) RaiseTooLong(what, count, left);
        out.resize(static_cast<size_t>(count));
        stream.ReadBuffer(out.data(), count);
        return out;
    }
    // A stream that cannot tell its end: grow with what really arrives.
    while (static_cast<std::int64_t>(out.size()) < count) {
        const std::int64_t want = std::min(kReadPiece, count - static_cast<std::int64_t>(out.size()));
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(want));
        std::int64_t got = 0;
        while (got < want) {
            // One Read may deliver less than was asked for, so the piece is filled step by step.
            const std::int64_t n = stream.Read(out.data() + at + got, want - got);
            if (n <= 0) RaiseTooLong(what, count, -1);
            got += n;
        }
    }
    return out;
}

}  // namespace core
