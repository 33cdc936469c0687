#include "data/shop/ware_picker.h"

#include "data/db/db_adapter.h"
#include "data/db/sql_builder.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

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

int ResolveWareSearchMode(int mode, std::string_view text)
{
    if (mode != 0)
        return mode;
    return IsDigitRun(text) ? 2 : 1;
}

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

namespace {

std::vector<TWareHit> Hits(const std::string& sql)
{
    std::vector<TWareHit> hits;
    auto rs = dbx::OpenRecordSet(sql);
    for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
        auto at = [&](int c) { return rs->GetRowFieldByIndexOrName(r, rtl::Variant(c)); };
        const rtl::Variant service = at(2);
        hits.push_back({rtl::VarToInt(at(0)), at(1).IsNull() ? 0 : rtl::VarToInt(at(1)),
                        !service.IsNull() && !service.IsEmpty() && rtl::VarToBool(service)});
    }
    return hits;
}

std::string And(const std::string& filter) { return filter.empty() ? "" : " AND " + filter; }

}  // namespace

std::optional<TWareHit> FindPickedWare(std::string_view text, int kind, bool useMainQty, bool noStockControl,
                                       bool allowNegativeStock)
{
    const std::string filter = WareKindFilter(kind, useMainQty, noStockControl, allowNegativeStock);
    const bool services = WareKindAllowsServices(kind);
    const std::string trimmed = rtl::text::Trim(text);
    if (IsDigitRun(trimmed) && trimmed.size() <= 9) {
        const auto byCode = Hits("select code, groupcode, IsService from wares where code=" + trimmed + And(filter));
        if (!byCode.empty() && (services || !byCode.front().IsService))
            return byCode.front();
    }
    const std::string like = "%" + rtl::text::Upper(trimmed) + "%";
    const auto byName = Hits("select code, groupcode, IsService from wares where UPPER(name) like " +
                             SqlStringLiteral(like, false) + (services ? "" : " and IsService=false") + And(filter) +
                             " order by name");
    if (byName.empty())
        return std::nullopt;
    return byName.front();
}

std::vector<TWareHit> ListPickedWares(std::string_view pattern, int kind, bool useMainQty, bool noStockControl,
                                      bool allowNegativeStock)
{
    if (pattern.empty())
        return {};
    const std::string filter = WareKindFilter(kind, useMainQty, noStockControl, allowNegativeStock);
    return Hits("select w.code, w.groupcode, w.IsService from wares w where UPPER(w.name) like " +
                SqlStringLiteral(pattern, false) + And(filter) + " order by w.name");
}

void TWarePickerState::Chosen(std::int32_t group, std::int32_t code, bool inCatalogue)
{
    LastGroup = group;
    LastCode = code;
    LastCodeText = inCatalogue ? std::to_string(code) : std::string();
}

}  // namespace data
