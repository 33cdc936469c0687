// The name columns of the data module's tables. Each shows a code of its
// row by the name a list gives that code and is edited by picking a name,
// which writes the code; the lists are the module's fixed ones, the port
// names, and the products, the tanks' products and the contractors as the
// station database holds them now. Two columns are computed from a mask:
// the products' agent attribute names and the quantity discounts' days.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace configurator {

struct TLookupFieldDef {
    const char* Component;  // tblProducts, ...
    const char* Field;      // the name column: FuelTypeName, ...
    const char* KeyField;   // the code it shows: FuelType, ...
    // mtFuelTypes and the other fixed lists, mtComNames, or kProductsList,
    // kTankProductsList, kContractorsList, kJobTitlesList, kUnitsList.
    const char* List;
};

inline constexpr const char* kProductsList = "products";
inline constexpr const char* kTankProductsList = "tankProducts";
inline constexpr const char* kContractorsList = "contractors";
inline constexpr const char* kJobTitlesList = "jobTitles";
inline constexpr const char* kUnitsList = "units";

const std::vector<TLookupFieldDef>& LookupFieldDefs();
// nullptr when the component has no such name column.
const TLookupFieldDef* FindLookupField(std::string_view component, std::string_view field);

// The labels the forecourt's tables give their fields (a page's own
// column titles go over them), and their display formats.
struct TFieldLabel {
    const char* Component;
    const char* Field;
    const char* Label;
};
const std::vector<TFieldLabel>& FieldLabels();

// "все" for all seven days; else the short names of the set bits (bit 0
// Monday .. bit 6 Sunday) joined by ", ".
std::string DaysOfWeekText(int mask);

}  // namespace configurator
