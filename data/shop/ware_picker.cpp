/*
 * Finds wares for a picker: by code, by part of the name, by list pattern or by group. The numeric
 * kind and the stock settings become an SQL condition, which the lookups append to their own where
 * clause while typed values are bound as parameters. Ware rows then pass through one converter
 * that reads columns by position, so the select lists and that converter must change together. The
 * queries run on the process-wide desktop adapter and throw when it is not there.
 */
#include "data/shop/ware_picker.h"

#include "data/db/db_adapter.h"
#include "data/db/desk_db_adapter.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

// Returns a bare condition without a leading AND, or an empty string for a kind with no
// restriction. Columns carry no table alias, so the same text fits both the aliased and the plain
// queries. For kind 0 either stock flag lifts the stock condition but not the price one: with both
// flags off, a ware priced 50 with amount 0 is left out unless it is a service.
std::string WareKindFilter(int kind, bool useMainQty, bool noStockControl, bool allowNegativeStock)
{
    switch (kind) {
    case 0:
        return std::string("(Price is not null) and (Price <> 0)") +
               (noStockControl || allowNegativeStock
                    ? ""
                    : " and ((IsService = TRUE) or (Amount is not null and Amount > 0))");
    case 1:
        return "(Price is not null) and (Price <> 0)";
    case 2:
    case 5:
    case 7:
        return "(IsService = false)";
    case 3:
        return useMainQty ? "(IsService = false) and (MainQty is not null and MainQty > 0)"
                          : "(IsService = false) and (Amount is not null and Amount > 0)";
    case 9:
        return "(IsService = true)";
    default:
        return "";
    }
}

bool IsDigitRun(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Mode 0 decides by the text: "123" gives 2, while "12a" and empty text give 1. The text is not
// trimmed here, so " 12" also gives 1.
int ResolveWareSearchMode(int mode, std::string_view text)
{
    if (mode != 0)
        return mode;
    return IsDigitRun(text) ? 2 : 1;
}

// Builds an upper-case LIKE pattern in which the words must follow one another with anything
// between: " bolt  m8 " becomes "%BOLT%M8%". A typed % counts as a blank, and runs of blanks
// collapse into one %. Blank text gives an empty pattern, which ListPickedWares answers with no
// rows, whereas a lone "%" stays "%" and matches any name.
std::string WareListPattern(std::string_view text)
{
    const std::string trimmed = rtl::text::Trim(text);
    if (trimmed.empty())
        return "";
    std::string pattern = "%";
    for (char c : rtl::text::Upper(trimmed)) {
        const bool blank = c == ' ' || c == '%';
        if (blank) {
            if (pattern.back() != '%')
                pattern += '%';
        } else {
            pattern += c;
        }
    }
    if (pattern.back() != '%')
        pattern += '%';
    return pattern;
}

// Splits at the first semicolon only: "3;bolt; m8" gives kind 3 and text "bolt; m8". Without a
// semicolon the whole string is read as the kind; a kind that is not a number keeps the default.
TWarePickArgs ParseWarePickArguments(std::string_view arguments)
{
    TWarePickArgs args;
    const std::size_t semi = arguments.find(';');
    std::int32_t kind = 0;
    if (rtl::TryStrToInt(rtl::text::Trim(arguments.substr(0, semi)), kind))
        args.Kind = kind;
    if (semi != std::string_view::npos)
        args.Text = std::string(arguments.substr(semi + 1));
    return args;
}

std::vector<TWareHit> WareHitsOf(const db::TDeskRows& rows)
{
    std::vector<TWareHit> hits;
    for (const auto& row : rows.Rows) {
        // A column beyond the row's end reads as null, so the seven-column selects in this file
        // can share the converter with wider ones; the remaining fields then get their empty
        // values.
        auto at = [&](std::size_t c) { return c < row.size() ? row[c] : rtl::Variant::Null(); };
        auto null = [](const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); };
        auto number = [&](std::size_t c) { return null(at(c)) ? 0.0 : rtl::VarToDouble(at(c)); };
        auto text = [&](std::size_t c) { return null(at(c)) ? std::string() : rtl::VarToStr(at(c)); };
        TWareHit h;
        // The code has no null fallback, so a query must always supply it first.
        h.Code = rtl::VarToInt(at(0));
        h.GroupCode = null(at(1)) ? 0 : rtl::VarToInt(at(1));
        h.IsService = !null(at(2)) && rtl::VarToBool(at(2));
        h.Name = text(3);
        h.Price = number(4);
        h.Amount = number(5);
        h.MainQty = number(6);
        h.UnitName = text(7);
        h.EnableFreePrice = !null(at(8)) && rtl::VarToBool(at(8));
        // Absence is -1 here, unlike the 0 used for the group and the manufacturer.
        h.AnalogGroupCode = null(at(9)) ? -1 : rtl::VarToInt(at(9));
        h.ManufacturerCode = null(at(10)) ? 0 : rtl::VarToInt(at(10));
        h.ExtIdentifier = text(11);
        hits.push_back(std::move(h));
    }
    return hits;
}

namespace {

// The process's desktop tables, with the values bound.
db::TDeskRows DesktopRows(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    auto* desk = dynamic_cast<TDeskDbAdapter*>(GlobalDbAdapter());
    if (!desk)
        throw rtl::Exception("Нет соединения с базой данных станции");
    return desk->Database().Query(sql, params);
}

std::vector<TWareHit> Hits(const std::string& sql, const std::vector<rtl::Variant>& params = {})
{
    return WareHitsOf(DesktopRows(sql, params));
}

std::string And(const std::string& filter) { return filter.empty() ? "" : " AND " + filter; }

}  // namespace

// Tries digits as a ware code first, then falls back to the name, so "2024" can still find a ware
// with that number in its name. Among several name matches the first in name order wins. Inner
// spaces are matched literally, unlike in WareListPattern, and blank text matches any name.
std::optional<TWareHit> FindPickedWare(std::string_view text, int kind, bool useMainQty, bool noStockControl,
                                       bool allowNegativeStock)
{
    const std::string filter = WareKindFilter(kind, useMainQty, noStockControl, allowNegativeStock);
    const bool services = WareKindAllowsServices(kind);
    const std::string trimmed = rtl::text::Trim(text);
    // Nine digits reach at most 999999999, which fits a 32-bit code; longer runs are searched only
    // as names.
    if (IsDigitRun(trimmed) && trimmed.size() <= 9) {
        const auto byCode = Hits("select code, groupcode, IsService, name, price, amount, mainqty from wares where code = ?" +
                                     And(filter),
                                 {rtl::Variant(static_cast<std::int32_t>(std::stol(trimmed)))});
        // The kind's filter may say nothing about services, as for kind 1, so they are checked
        // separately here and in the name query.
        if (!byCode.empty() && (services || !byCode.front().IsService))
            return byCode.front();
    }
    const std::string like = "%" + rtl::text::Upper(trimmed) + "%";
    const auto byName = Hits("select code, groupcode, IsService, name, price, amount, mainqty from wares where "
                             "UPPER(name) like ?" +
                                 std::string(services ? "" : " and IsService=false") + And(filter) + " order by name",
                             {rtl::Variant(like)});
    if (byName.empty())
        return std::nullopt;
    return byName.front();
}

// The pattern is bound as it stands and compared with UPPER(name), so it must already be
// upper-case and carry its own % signs, as WareListPattern returns it.
std::vector<TWareHit> ListPickedWares(std::string_view pattern, int kind, bool useMainQty, bool noStockControl,
                                      bool allowNegativeStock)
{
    if (pattern.empty())
        return {};
    const std::string filter = WareKindFilter(kind, useMainQty, noStockControl, allowNegativeStock);
    return Hits("select w.code, w.groupcode, w.IsService, w.name, w.price, w.amount, w.mainqty from wares w where "
                "UPPER(w.name) like ?" +
                    And(filter) + " order by w.name",
                {rtl::Variant(std::string(pattern))});
}

// Takes only wares whose GroupCode equals the group; subgroups are not walked.
std::vector<TWareHit> WaresOfGroup(std::int32_t group, int kind, bool useMainQty, bool noStockControl,
                                   bool allowNegativeStock)
{
    const std::string filter = WareKindFilter(kind, useMainQty, noStockControl, allowNegativeStock);
    return Hits("select code, groupcode, IsService, name, price, amount, mainqty from wares where GroupCode = ?" +
                    And(filter) + " order by name",
                {rtl::Variant(group)});
}

std::vector<std::string> WareBarCodes(std::int32_t code)
{
    std::vector<std::string> codes;
    // A database without this table yields an empty list instead of a failed query.
    if (!dbx::TableExists("barcodes"))
        return codes;
    for (const auto& row : DesktopRows("select BarCode from barcodes where WareCode = ? order by BarCode", {rtl::Variant(code)}).Rows)
        if (!row[0].IsNull() && !row[0].IsEmpty())
            codes.push_back(rtl::VarToStr(row[0]));
    return codes;
}

// Empty text marks a service; a ware with zero stock still shows "0". At most three decimals are
// kept.
std::string WareStockText(const TWareHit& ware, bool useMainQty)
{
    return ware.IsService ? std::string() : rtl::FormatFloat("0.###", useMainQty ? ware.MainQty : ware.Amount);
}

// The code is remembered either way, but its text only for a catalogue ware: 42 leaves "42" or an
// empty string.
void TWarePickerState::Chosen(std::int32_t group, std::int32_t code, bool inCatalogue)
{
    LastGroup = group;
    LastCode = code;
    LastCodeText = inCatalogue ? std::to_string(code) : std::string();
}

}  // namespace data
