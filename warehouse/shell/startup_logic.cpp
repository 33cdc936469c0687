#include "warehouse/shell/startup_logic.h"

#include "platform/rtl/text.h"

namespace warehouse {

std::string SkladarServerType(bool forShop, bool forRud, const std::string& srvTypeSetting)
{
    if (forShop)
        return "SHOP";
    if (forRud)
        return "RUD";
    return srvTypeSetting;
}

}  // namespace warehouse
