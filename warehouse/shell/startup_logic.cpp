#include "warehouse/shell/startup_logic.h"

#include <charconv>

#include "platform/rtl/text.h"

namespace warehouse {

TLogSizeChoice SkladarLogSize(const std::vector<std::string>& params)
{
    TLogSizeChoice choice;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (!rtl::text::SameText(params[i], "-LogSize"))
            continue;
        if (i + 1 == params.size())
            return choice;
        const std::string value = rtl::text::Trim(params[i + 1]);
        int size = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
        if (value.empty() || error != std::errc() || end != value.data() + value.size())
            choice.malformed = true;
        else
            choice.megabytes = size;
        return choice;
    }
    return choice;
}

std::string SkladarServerType(bool forShop, bool forRud, const std::string& srvTypeSetting)
{
    if (forShop)
        return "SHOP";
    if (forRud)
        return "RUD";
    return srvTypeSetting;
}

}  // namespace warehouse
