// The slice viewer's items without its widgets: the wares of a group with
// their quantity, cost price and retail price at the slice's moment, the
// validity marks, the filters, the group counts, the search by code and
// the printed form's rows and filter text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data {
class TibcDatabase;
}

namespace warehouse {

struct TSliceViewFilter {
    bool wares = true;       // "товары"
    bool services = false;   // "услуги"
    bool onlyBundl = false;  // "только комплектующие"
    bool onlyWithRest = false;      // "только с остатком"
    bool onlyInvalid = false;       // "только некорректные"
    bool onlyWentNegative = false;  // "только уходившие в минус"
};

// "товары" and "услуги" cannot both be off: turning one off while the
// other is off turns the other on.
void SetSliceWaresShown(TSliceViewFilter& filter, bool shown);
void SetSliceServicesShown(TSliceViewFilter& filter, bool shown);
// The check list is usable only while wares are shown.
inline bool SliceCheckListEnabled(const TSliceViewFilter& f) { return f.wares; }

struct TSliceItem {
    std::int32_t code = 0;
    std::string name;
    std::int32_t groupCode = 0;
    std::string groupName;
    std::string unitName;
    bool inSlice = false;  // the slice has a row for the ware
    double qty = 0, selfPrice = 0, retPrice = 0;
    double selfSum = 0, retSum = 0;
    bool isValid = true;
    bool allwaysValid = true;
    std::optional<rtl::TDateTime> wasInvalidAt;
    std::optional<rtl::TDateTime> wasIncorrectAt;
};

// The items of a group (-1: every ware) under the filter, by name.
std::vector<TSliceItem> LoadSliceItems(data::TibcDatabase& db, std::int32_t sliceCode, std::int32_t groupCode,
                                       const TSliceViewFilter& filter);
// The sum of the slice quantities of the group's wares (-1: all wares).
double SliceGroupWareCount(data::TibcDatabase& db, std::int32_t sliceCode, std::int32_t groupCode);
// The code of the search field: the trimmed text as an integer of at
// least 0, else nothing.
std::optional<std::int32_t> SliceSearchCode(const std::string& text);
// The group a ware is in; nothing when there is no such ware.
std::optional<std::int32_t> SliceWareGroup(data::TibcDatabase& db, std::int32_t wareCode);
// The print's "FilterStr": "услуги" and "товары" joined by " и ", the
// check list's choices in parentheses joined by " и ".
std::string SliceFilterText(const TSliceViewFilter& filter);

}  // namespace warehouse
