// Fuzz target for the head of an HTTP answer as the client reads it: the
// input is cut into lines as the transfer hands them over, and whatever
// they hold, every header kept has a name without a colon and a value
// without blanks or a line end around it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/terminals/bank/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> headers;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::size_t n = end == std::string_view::npos ? rest.size() : end + 1;
        terminals::AddResponseHeaderLine(rest.substr(0, n), headers);
        rest.remove_prefix(n);
    }
    for (const auto& [name, value] : headers) {
        if (name.empty() || name.find(':') != std::string::npos) std::abort();
        if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                               value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
            std::abort();
    }
    return 0;
}
