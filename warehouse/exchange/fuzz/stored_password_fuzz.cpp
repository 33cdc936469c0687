// Fuzz target: a stored password text as the trade database hands it to the
// login. The first byte splits the input into the typed password and the
// stored text; a damaged text must match nothing rather than crash, and a
// huge iteration count must be refused before it is run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "warehouse/exchange/password_hash.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = data[0] % (all.size() + 1);
    warehouse::CheckPassword(all.substr(0, split), all.substr(split));
    return 0;
}
