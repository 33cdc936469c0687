#include "core/text/person_names.h"

#include <vector>

#include "platform/rtl/text.h"

namespace core {

std::string ShortPersonName(const std::string& full)
{
    std::string out;
    for (const std::string& p : rtl::text::Split(rtl::text::Trim(full), ' ')) {
        if (p.empty())
            continue;
        if (out.empty()) {
            out = p;
            continue;
        }
        if (out.find(' ') == std::string::npos)
            out += ' ';
        // The first letter: one UTF-8 sequence.
        std::size_t n = 1;
        while (n < p.size() && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80)
            ++n;
        out += p.substr(0, n) + ".";
    }
    return out;
}

}  // namespace core
