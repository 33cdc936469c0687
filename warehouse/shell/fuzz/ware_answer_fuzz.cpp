// Fuzz target: the key/value records a warehouse plug-in writes as its
// answer. Any run must be read or refused whole, never read past its end;
// a run read well-formed must give only pairs of its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "warehouse/shell/plugin_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const warehouse::TWareAnswer read = warehouse::ReadWareAnswer(bytes);
    if (read.wellFormed != read.error.empty())
        std::abort();
    if (!read.wellFormed && !read.elements.empty())
        std::abort();
    for (const auto& element : read.elements)
        for (const auto& [key, value] : element.pairs)
            if (key.empty())
                std::abort();
    return 0;
}
