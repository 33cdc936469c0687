/*
 * Turns a pick's options into SQL conditions, runs the ware searches with them and converts the
 * rows into hits. Options are read once and copied into the picker, so a changed configuration
 * needs a new picker. FbWareListFilter joins the kind's condition to the active-ware one, the
 * statement builders append the result, and Rows passes the statement to the storage. The list
 * search remembers its last pattern and option between calls to avoid repeating itself, while the
 * catalogue search keeps no state. The pacer stands apart: it knows nothing of wares and guards
 * whatever function it was given against starting inside itself.
 */
#include "data/shop/fb_ware_picker.h"

#include "data/shop/shop_storage.h"
#include "platform/os/registry.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

// The library is compiled in batches beside the desktop picker: these
// names stay apart from its helpers.
namespace {

// A null flag counts as active. The outer parentheses matter in each of these fragments that holds
// an OR, because they are joined to others with AND, which binds tighter.
const char* const kFbActiveWare = "((is_disabled IS NULL) OR (is_disabled = 0))";
const char* const kFbPriced = "(EnableFreePrice = 1 or ((Price is not null) and (Price <> 0)))";
// Starts with its own " and ", so it can only follow another condition. Services pass whatever
// their amount; goods need a known amount above zero.
const char* const kFbInStock = " and ((IsService = 1) or (Amount is not null and Amount > 0))";
const char* const kFbNotOnlyInSet = "((Sale_Only_In_Bundling is null) or (Sale_Only_In_Bundling = 0))";

// GroupWares and Analogues select the same twelve columns in this order, and all three results go
// through WareHitsOf, so a change here belongs in those two as well. The inner join leaves out a
// ware whose unit is not in unitdict.
const char* const kFbListColumns =
    "SELECT w.code, w.groupcode, w.IsService, w.name as WareName, w.Price, w.Amount, w.MainQty, u.name as UnitName, "
    "w.EnableFreePrice, w.analogGroupCode, w.ManufacturerCode, w.ExtIdentifier FROM wares w "
    "INNER JOIN unitdict u ON (w.units = u.code)";

// An empty filter gives an empty string, so no dangling AND is left behind. The filter is not
// wrapped in parentheses here: a top-level OR in it would escape the conditions before it.
std::string FbAnd(const std::string& filter) { return filter.empty() ? std::string() : " AND " + filter; }

bool FbIsDigits(std::string_view text)
{
    // Without this an empty text would pass the loop and count as a number.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

TFbWarePickOptions ReadFbWarePickOptions(TShopStorage& storage, int kind, TWarePickHost host, bool mainStore,
                                         bool negativeRemainders)
{
    TFbWarePickOptions o;
    o.Kind = kind;
    o.Host = host;
    o.MainStore = mainStore;
    o.NegativeRemainders = negativeRemainders;
    // Only the first row is used. With no row at all the warehouse options stay false, and the
    // caller's four values are still returned.
    const db::TDeskRows rows = storage.OpenRecordSet("SELECT Flags, Flags2 FROM TradeConfig");
    if (rows.Rows.empty())
        return o;
    // A null or empty option word reads as 0, which leaves all its options off. The unsigned cast
    // keeps the bit pattern of a word stored as a negative number, so the masks below still work.
    auto word = [&rows](std::size_t i) -> std::uint32_t {
        const rtl::Variant& v = rows.Rows[0][i];
        return v.IsNull() || v.IsEmpty() ? 0u : static_cast<std::uint32_t>(rtl::VarToInt(v));
    };
    const std::uint32_t flags = word(0), flags2 = word(1);
    o.ShowAnalogs = flags & 0x400000;
    o.ShowZeroWares = flags & 0x800000;
    o.SearchExtIdentifier = flags & 0x8000000;
    o.CashlessAtZeroPrice = flags & 0x20000;
    o.ExactExtIdentifier = flags2 & 0x1;
    return o;
}

namespace {
const char* const kFbPickKey = "\\Software\\Nirtek Systems\\Skladar";
const char* const kFbPickModeValue = "fbWarePick.PickMode";
}  // namespace

// The value comes back unchecked, whatever integer is stored; ResolveFbPickPage is what ignores
// anything other than 1 or 2.
std::optional<int> ReadPickPageMode(TWarePickHost host)
{
    if (!HostKeepsPageMode(host))
        return std::nullopt;
    os::TRegistry registry;
    if (!registry.OpenKeyReadOnly(kFbPickKey) || !registry.ValueExists(kFbPickModeValue))
        return std::nullopt;
    try {
        return registry.ReadInteger(kFbPickModeValue);
    } catch (const std::exception&) {
        return std::nullopt;  // a value of another type counts as none
    }
}

void WritePickPageMode(TWarePickHost host, int mode)
{
    if (!HostKeepsPageMode(host))
        return;
    os::TRegistry registry;
    // When the key cannot be opened the mode is simply not remembered, and the caller is not told.
    if (registry.OpenKey(kFbPickKey, true))
        registry.WriteInteger(kFbPickModeValue, mode);
}

std::string FbWareKindCondition(const TFbWarePickOptions& o)
{
    // On the workstation and the configurator the set and dish kinds have
    // no columns of their own to ask.
    const bool station = o.Host != TWarePickHost::Warehouse;
    // Letting remainders go negative removes the stock condition for kinds 0 and 8. Kind 3 does
    // not use this string and demands a positive remainder either way.
    const std::string inStock = o.NegativeRemainders ? "" : kFbInStock;
    switch (o.Kind) {
    case 0: {
        // ShowZeroWares drops the stock condition together with the price one. With it off and
        // negative remainders not allowed, kind 0 asks for a price, stock and a ware not sold only
        // in a set; with it on, just the last remains.
        const std::string priced = o.ShowZeroWares ? std::string() : kFbPriced + inStock;
        return priced.empty() ? kFbNotOnlyInSet : priced + " and " + kFbNotOnlyInSet;
    }
    case 1:
        return kFbPriced;
    case 2:
    case 5:
    case 7:
        return "(IsService = 0)";
    case 3: {
        // The same choice of column as in RemainderText, so the remainder tested is the one
        // displayed.
        const std::string q = o.MainStore ? "mainQty" : "amount";
        return "(IsService = 0) and ( " + q + " is not null and " + q + " > 0)";
    }
    case 8:
        if (station)
            return {};
        return std::string("(EnableFreePrice = 1") +
               (o.CashlessAtZeroPrice ? ")" : " or ((Price is not null) and (Price <> 0 )))") + inStock + " and " +
               kFbNotOnlyInSet;
    case 10:
        return station ? std::string() : "(WareType = 3)";
    case 11:
        return station ? std::string() : "(WareType = 4)";
    case 12:
        return station ? std::string() : "(WareType <> 2)";
    case 13:
        return station ? std::string() : "(WareType <> 2) and (WareType <> 4)";
    default:  // 4, 6, 9 and any other
        return {};
    }
}

std::string FbWareListFilter(const TFbWarePickOptions& options)
{
    // The result is never empty: a kind without a condition, such as 4, still gets the active-ware
    // one.
    const std::string own = FbWareKindCondition(options);
    return own.empty() ? std::string(kFbActiveWare) : own + " AND " + kFbActiveWare;
}

std::string FbWarePickCaption(int kind)
{
    return FbPickAllowsServices(kind) ? "Выбор товара или услуги" : "Выбор товара";
}

std::string MakeSearchTemplate(std::string_view text, bool atBeginning)
{
    const std::string trimmed = rtl::text::Upper(rtl::text::Trim(text));
    if (trimmed.empty())
        return {};
    // " milk  2%" becomes "%MILK%2%", or "MILK%2%" at the beginning. A typed "%" is treated like a
    // blank, and the check of the last character keeps a run of either down to one "%".
    std::string pattern = atBeginning ? "" : "%";
    for (char c : trimmed) {
        if (c == ' ' || c == '%') {
            if (pattern.empty() || pattern.back() != '%')
                pattern += '%';
        } else {
            pattern += c;
        }
    }
    // back() is valid here because the trimmed text is not empty, so the loop has left at least
    // one character in the pattern.
    if (pattern.back() != '%')
        pattern += '%';
    return pattern;
}

int ResolveFbPickPage(int callerPage, std::optional<int> remembered, std::string_view text)
{
    // A remembered value outside 1 and 2 is ignored. Remembered 1 beats a caller's 2; with nothing
    // remembered and a caller's 0, "123" opens page 2 and "milk" page 1. Any other caller's page
    // passes through unchanged.
    int page = remembered && (*remembered == 1 || *remembered == 2) ? *remembered : callerPage;
    if (page == 0)
        page = FbIsDigits(rtl::text::Trim(text)) ? 2 : 1;
    return page;
}

TFbWarePicker::TFbWarePicker(TShopStorage& storage, TFbWarePickOptions options)
    : storage_(storage), options_(options)
{
}

db::TDeskRows TFbWarePicker::Rows(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    return storage_.OpenRecordSet(sql, params);
}

void TFbWarePicker::SetListSort(TWarePickSort column, bool descending)
{
    // Nothing is read here. The same two fields also order GroupWares, so its rows follow the new
    // sort at the next call.
    sort_ = column;
    descending_ = descending;
    listPattern_.clear();  // the next search runs again in the new order
}

std::string TFbWarePicker::ListStatement(bool byBarcode) const
{
    // This text ends at its WHERE clause without an ORDER BY; SearchList appends one before
    // running it.
    if (byBarcode)
        return std::string(kFbListColumns) + " INNER JOIN barcodes b ON (b.warecode = w.code) WHERE b.barcode = ?";
    // The number of markers differs: one for the external identifier, two for name or code.
    // SearchList must bind as many values. The cast lets a fragment of digits match inside a code.
    const std::string where = options_.SearchExtIdentifier
                                  ? " WHERE UPPER(w.ExtIdentifier) like ?"
                                  : " WHERE (UPPER(w.name) like ? or cast(w.code as varchar(128)) like ?)";
    // The filter's columns carry no table prefix, while wares and unitdict are joined here. A new
    // condition on a column both have, such as code or name, would be ambiguous without "w.".
    return std::string(kFbListColumns) + where + FbAnd(FbWareListFilter(options_)) + " ORDER BY " +
           (sort_ == TWarePickSort::Code ? "w.code" : "w.name") + (descending_ ? " desc" : " asc");
}

TFbWarePicker::TListResult TFbWarePicker::SearchList(std::string_view typed, TWareSearchOption option,
                                                     std::int32_t currentCode)
{
    TListResult result;
    const std::string text = rtl::text::Upper(rtl::text::Trim(typed));
    if (text.empty()) {
        // Read before the pattern is cleared: Ran with no rows tells the caller that a list was
        // open and now closes, while false means there was none.
        result.Ran = !listPattern_.empty();
        listPattern_.clear();
        return result;
    }
    const bool byBarcode = option == TWareSearchOption::ByBarcode;
    std::string pattern;
    // A barcode keeps its typed case, since its statement compares with "=" and without UPPER. The
    // other patterns are upper-cased to match the UPPER in theirs.
    if (byBarcode)
        pattern = rtl::text::Trim(typed);
    else if (options_.SearchExtIdentifier && options_.ExactExtIdentifier)
        pattern = text;
    else
        pattern = MakeSearchTemplate(text, option == TWareSearchOption::AtBeginning);
    // The option is compared too, because equal patterns can belong to different statements: "123"
    // as a barcode and "123" as an exact external identifier. On this return Rows is empty
    // although the shown list is still good, so the caller must check Ran first.
    if (pattern == listPattern_ && option == listOption_)
        return result;
    listPattern_ = pattern;
    listOption_ = option;
    result.Ran = true;
    std::vector<rtl::Variant> params{rtl::Variant(pattern)};
    if (!byBarcode && !options_.SearchExtIdentifier)
        params.push_back(rtl::Variant(pattern));
    std::string sql = ListStatement(byBarcode);
    if (byBarcode)
        sql += std::string(" ORDER BY ") + (sort_ == TWarePickSort::Code ? "w.code" : "w.name") +
               (descending_ ? " desc" : " asc");
    result.Rows = WareHitsOf(Rows(sql, params));
    if (result.Rows.empty()) {
        // Forgetting the pattern also lets the same text run again next time, when a matching ware
        // may have been added.
        listPattern_.clear();  // the list closes
        return result;
    }
    result.KeepSelectionShown = result.Rows.size() == 1;
    // The first row is the fallback. With codes 5, 7, 9 and current code 7 this ends at 1; if a
    // code is listed twice, the later row wins.
    result.Current = 0;
    for (std::size_t i = 0; i < result.Rows.size(); ++i)
        if (result.Rows[i].Code == currentCode)
            result.Current = static_cast<int>(i);
    return result;
}

std::optional<TWareHit> TFbWarePicker::FirstAllowed(const db::TDeskRows& rows)
{
    const std::vector<TWareHit> hits = WareHitsOf(rows);
    if (hits.empty())
        return std::nullopt;
    // Only the first row is judged: a service there gives no hit even if goods follow it. The
    // statements passed in have no ORDER BY, so which of several matches comes first is up to the
    // engine.
    if (hits.front().IsService && !FbPickAllowsServices(options_.Kind))
        return std::nullopt;
    return hits.front();
}

std::string TFbWarePicker::CatalogueNameStatement() const
{
    return std::string("select code, groupcode, IsService, name from wares w where (UPPER(name) like ?) ") +
           (FbPickAllowsServices(options_.Kind) ? "" : "and IsService=0 ") + FbAnd(FbWareListFilter(options_));
}

std::optional<TWareHit> TFbWarePicker::SearchCatalogue(std::string_view typed, TWareSearchOption option)
{
    const std::string raw = rtl::text::Trim(typed);
    const std::string text = rtl::text::Upper(raw);
    if (text.empty())
        return std::nullopt;
    // Blanks inside the text stay as typed here, unlike in the list: "red tea" searches for "%RED
    // TEA%", where MakeSearchTemplate would give "%RED%TEA%".
    const std::string lead = option == TWareSearchOption::AtBeginning ? "" : "%";
    if (option == TWareSearchOption::ByBarcode) {
        const db::TDeskRows rows = Rows(
            "SELECT w.code as WareCode, w.groupcode as GroupCode FROM wares W JOIN barcodes B ON W.code = B.warecode "
            "JOIN unitdict U ON U.code = W.units WHERE b.barcode = ?",
            {rtl::Variant(raw)});
        if (rows.Rows.empty())
            return std::nullopt;
        // The last row read wins.
        TWareHit hit;
        // Only the code and group are filled in; the hit's other fields keep their defaults, so a
        // caller must not read a name or price from a barcode hit.
        hit.Code = rtl::VarToInt(rows.Rows.back()[0]);
        hit.GroupCode = rows.Rows.back()[1].IsNull() ? 0 : rtl::VarToInt(rows.Rows.back()[1]);
        return hit;
    }
    std::optional<TWareHit> found;
    if (options_.SearchExtIdentifier) {
        const std::string nm = options_.ExactExtIdentifier ? text : lead + text + "%";
        found = FirstAllowed(Rows(std::string("SELECT code, groupCode, isService, name FROM wares w WHERE ") +
                                      kFbActiveWare + " AND UPPER(ExtIdentifier) like ?",
                                  {rtl::Variant(nm)}));
    } else if (FbIsDigits(text) && text.size() <= 9) {
        // Nine digits are at most 999999999, which fits the 32-bit code; a longer number skips
        // this step and is searched as a name. Leading zeros drop out, so "007" looks for code 7.
        found = FirstAllowed(Rows("SELECT code, groupCode, isService, name FROM wares w WHERE w.code = ?" +
                                      FbAnd(FbWareListFilter(options_)),
                                  {rtl::Variant(static_cast<std::int32_t>(std::stol(text)))}));
    }
    // Reached both when the first lookup found nothing and when it met a service the kind does not
    // offer. Digits that are no ware's code may thus still match part of a name.
    if (!found)
        found = FirstAllowed(Rows(CatalogueNameStatement(), {rtl::Variant(lead + text + "%")}));
    return found;
}

std::vector<TWareHit> TFbWarePicker::GroupWares(std::int32_t group)
{
    return WareHitsOf(Rows("SELECT w.code, w.GroupCode, w.IsService, w.Name, w.Price, w.Amount, w.MainQty, "
                           "u.name as UnitName, w.EnableFreePrice, w.analogGroupCode, w.ManufacturerCode, "
                           "w.ExtIdentifier FROM Wares w, UnitDict u WHERE (w.GroupCode = ?) and (w.units = u.code)" +
                               FbAnd(FbWareListFilter(options_)) + " ORDER BY " +
                               (sort_ == TWarePickSort::Code ? "w.code" : "w.name") +
                               (descending_ ? " desc" : " asc"),
                           {rtl::Variant(group)}));
}

std::vector<TWareHit> TFbWarePicker::Analogues(const TWareHit& ware)
{
    // -1 marks a ware without an analog group, so no query is needed; the statement excludes such
    // wares on its own side too.
    if (ware.AnalogGroupCode == -1)
        return {};
    // The unit name comes from a subselect, so a ware whose unit is missing from unitdict stays in
    // the result with a null unit name, instead of dropping out as it would in a join.
    std::string sql = std::string(
                          "SELECT code, groupcode, IsService, name, Price, Amount, MainQty, "
                          "(SELECT u.name FROM unitdict u WHERE u.code = wares.units), EnableFreePrice, "
                          "AnalogGroupCode, ManufacturerCode, ExtIdentifier FROM wares WHERE ") +
                      kFbActiveWare +
                      " AND (not(analogGroupCode IS NULL) AND (analogGroupCode <> -1)) AND (code <> ?) AND "
                      "(analogGroupCode = ?)";
    if (!options_.ShowZeroWares) {
        sql += " AND (Price is not null) and (Price <> 0 or EnableFreePrice = 1)";
        if (!options_.NegativeRemainders)
            sql += kFbInStock;
    }
    // The values follow the order of the markers: the ware to leave out, then the group. Both are
    // integers, so swapping them would raise no error and would return the wrong wares.
    return WareHitsOf(Rows(sql + " ORDER BY name", {rtl::Variant(ware.Code), rtl::Variant(ware.AnalogGroupCode)}));
}

std::vector<std::string> TFbWarePicker::BarCodes(std::int32_t code)
{
    std::vector<std::string> codes;
    // The loop may run over the temporary result because Rows is a data member, which keeps the
    // whole result alive. Null and empty barcodes are skipped.
    for (const auto& row : Rows("select BarCode from barcodes where warecode = ? order by 1", {rtl::Variant(code)}).Rows)
        if (!row[0].IsNull() && !row[0].IsEmpty())
            codes.push_back(rtl::VarToStr(row[0]));
    return codes;
}

std::string TFbWarePicker::RemainderText(const TWareHit& ware) const
{
    return ware.IsService ? std::string() : rtl::FormatFloat("0.###", options_.MainStore ? ware.MainQty : ware.Amount);
}

void TWareSearchPacer::Tick()
{
    // Reached when search_ itself lets another tick in. The flags are plain bools, so all ticks
    // must come on one thread. However many arrive during a search, they add up to one more run.
    if (running_) {
        again_ = true;
        return;
    }
    running_ = true;
    try {
        do {
            // Cleared before the search, not after it, so that a tick arriving meanwhile is still
            // seen by the loop condition.
            again_ = false;
            search_();
        } while (again_);
    } catch (...) {
        // Without this reset a failed search would leave running_ set, and every later tick would
        // return without searching. The pending repeat is dropped, and the exception goes on to
        // the caller.
        running_ = false;
        again_ = false;
        throw;
    }
    running_ = false;
}

}  // namespace data
