// Russian plural endings. The remainder by 100 is taken before dropping the
// sign, so the most negative int (whose absolute value does not fit) is as
// safe as any other count.
#include "core/text/plural.h"

namespace core {

std::string GetRusMaleSuffix(int count)
{
    int lastTwo = count % 100;
    if (lastTwo < 0)
        lastTwo = -lastTwo;
    if (lastTwo >= 11 && lastTwo <= 19)
        return "ов";
    switch (lastTwo % 10) {
    case 1:
        return "";
    case 2:
    case 3:
    case 4:
        return "а";
    default:
        return "ов";
    }
}

}  // namespace core
