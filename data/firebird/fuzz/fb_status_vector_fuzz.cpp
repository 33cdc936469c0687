// Walks arbitrary status vectors: the error class and the code list must
// never read past the 20 words, whatever the cluster types claim.
#include <cstring>
#include <vector>

#include "data/firebird/ib_component.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<ISC_STATUS> words(ISC_STATUS_LENGTH, 0);
    if (size > 0)
        std::memcpy(words.data(), data, std::min(size, words.size() * sizeof(ISC_STATUS)));
    // Short inputs give short vectors so the limit itself is exercised.
    const size_t count = std::min<size_t>(ISC_STATUS_LENGTH, size / sizeof(ISC_STATUS) + 1);
    (void)data::ClassifyStatusVector(words.data(), count);
    (void)data::StatusVectorCodes(words.data(), count);
    (void)data::AddDot(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
