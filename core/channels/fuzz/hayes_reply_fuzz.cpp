// Fuzz target: the modem's command-mode output, whatever it holds, is cut
// into bounded lines and classified; every completed reply has a kind other
// than None and a text no longer than the line limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/channels/hayes_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::THayesReplyReader reader;
    for (std::size_t i = 0; i < size; ++i) {
        if (reader.Feed(data[i])) {
            if (reader.Reply() == core::THayesReply::None ||
                reader.Text().size() > core::THayesReplyReader::kMaxLine)
                std::abort();
            if (core::ClassifyHayesReply(reader.Text()) != reader.Reply() &&
                reader.Reply() != core::THayesReply::Unknown)
                std::abort();
        }
    }
    return 0;
}
