// Fuzz target for the event index's state file: any bytes decode to a state
// the indexing run can trust (past the journal's head, an opening time the
// database can store) or to none, never to anything in between.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "station/evview/ev_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    station::ev::TEvIndexState state{7, 9, 11};
    if (!station::ev::DecodeIndexState(std::string_view(reinterpret_cast<const char*>(data), size), state)) {
        if (state.stamp != 7 || state.indexedSize != 9 || state.lastOpenTime != 11) std::abort();
        return 0;
    }
    if ((size != 16 && size != 24) || state.indexedSize < 8 || state.indexedSize > INT64_MAX) std::abort();
    if (size == 16 && state.indexedSize > 0xFFFFFFFFu) std::abort();
    if (!(state.lastOpenTime >= 0 && state.lastOpenTime <= station::ev::kLastIndexedTime)) std::abort();
    return 0;
}
