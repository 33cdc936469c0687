// Fuzz target for the torn-tail check of event files: any file end must give
// an answer inside the file, never crash or hang, and what it cuts back to
// must be judged whole when looked at again. The first two bytes place the
// first record and the window start; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/events/event_file_tail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
    const auto n = static_cast<std::int64_t>(file.size());
    const std::int64_t firstRecord = data[0] % 64;
    const std::int64_t windowStart = n == 0 ? 0 : data[1] % (n + 1);
    const std::int64_t end =
        data::WholeRecordsEnd(std::string_view(file).substr(static_cast<std::size_t>(windowStart)), windowStart,
                              firstRecord);
    if (end == -1) {
        if (firstRecord >= windowStart)
            std::abort();  // a window from the first record always tells
        return 0;
    }
    if (end > n || (end < n && end < firstRecord))
        std::abort();
    if (end < n) {
        const std::string cut = file.substr(0, static_cast<std::size_t>(end));
        if (data::WholeRecordsEnd(cut, 0, firstRecord) != end)
            std::abort();
    }
    return 0;
}
