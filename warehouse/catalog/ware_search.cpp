/*
 * Finds wares for the catalogue and builds the query of its cross-group list.
 * TCatalogSearch::Enter tries a code or name query, then the barcode, then the external
 * identifier, each later step only while nothing is found, and positions the window through the
 * port's callbacks. The last name match is kept between calls so that a repeated Enter goes on
 * from it, and Entered() drops it. The remaining functions keep no state and work from their
 * arguments alone.
 */
#include "warehouse/catalog/ware_search.h"

#include "core/base/convert/utils_text.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/catalog/ware_cat_logic.h"

namespace warehouse {
namespace {

using rtl::Variant;
namespace cv = catalog_values;

// The list's sortable column as a column name of Wares; CODE for another.
std::string SearchSortColumn(const std::string& column)
{
    // Returns the constant's spelling, not the caller's, so the result can be joined into SQL
    // text: "name" gives "NAME", and an unknown column gives "CODE".
    for (const char* c : {"CODE", "NAME", "EXTIDENTIFIER"})
        if (rtl::text::SameText(column, c))
            return c;
    return "CODE";
}

std::string SearchActivityCondition(TWareActivity activity)
{
    // The text starts with " AND", so it has to follow an existing condition. A NULL Is_Disabled
    // counts as active.
    switch (activity) {
    case TWareActivity::OnlyActive: return " AND (Is_Disabled = 0 OR Is_Disabled IS NULL)";
    case TWareActivity::OnlyInactive: return " AND Is_Disabled = 1";
    case TWareActivity::ShowAll: break;
    }
    return {};
}

// Latin letters in upper case, the rest as typed.
std::string SearchLatinUpper(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::optional<std::int32_t> IncrementalMatch(const std::string& text, const std::vector<TSearchListRow>& rows)
{
    if (text.empty())
        return std::nullopt;
    const std::string upper = rtl::text::Upper(text);
    // All names are tried before any code. With rows 5 "12 V lamp" and 12 "Bolt", the text "12"
    // returns 5; the second row is reached only when no name begins with "12".
    for (const TSearchListRow& r : rows)
        if (rtl::text::Upper(r.name).rfind(upper, 0) == 0)
            return r.code;
    std::int32_t code = 0;
    if (core::utils::AllDigits(text) && rtl::TryStrToInt(text, code))
        for (const TSearchListRow& r : rows)
            if (r.code == code)
                return r.code;
    return std::nullopt;
}

TCatalogSearch::TCatalogSearch(data::TShopStorage& storage) : storage_(storage) {}

void TCatalogSearch::Entered()
{
    // focusGrid_ is left alone here because Enter clears it at its own start.
    found_ = false;
    groupFound_ = false;
    lastName_.clear();
    lastKey_.reset();
    lastCode_ = 0;
}

std::optional<std::string> TCatalogSearch::Enter(const std::string& typed, const TCatalogSearchOptions& options,
                                                 const TCatalogSearchPort& port)
{
    const std::string text = rtl::text::Trim(typed);
    focusGrid_ = false;
    // Blank text ends the call before found_ is cleared, so the previous result and the position
    // of the name search remain.
    if (text.empty())
        return std::nullopt;
    found_ = false;
    const bool digits = core::utils::AllDigits(text);
    std::int32_t number = 0;
    bool codeQuery = false, nameQuery = false;
    std::optional<std::int32_t> soughtCode;  // none: no query ran
    std::int32_t codeQueryGroup = 0;
    db::TDeskRows rows;
    if (digits) {
        // Digits beyond the 32-bit range, such as "4601234567890", run no code query and go on to
        // the barcode step.
        if (rtl::TryStrToInt(text, number)) {
            codeQuery = true;
            rows = storage_.OpenRecordSet("SELECT name, groupCode FROM wares WHERE code = ?", {Variant(number)});
            soughtCode = number;
        }
    } else {
        nameQuery = true;
        const std::string column = SearchSortColumn(options.sortColumn);
        // A comparison with NULL is never true, so without COALESCE wares lacking an identifier
        // would drop out when the search continues.
        const std::string key = column == "EXTIDENTIFIER" ? "COALESCE(ExtIdentifier, '')" : column;
        const char* after = options.ascending ? " > " : " < ";
        std::string sql = "SELECT code, groupCode, name, " + key + " AS SortKey FROM wares WHERE UPPER(name) LIKE ?";
        std::vector<Variant> params{Variant("%" + core::utils::AsUppercase(text) + "%")};
        // Continues after the last match whatever the typed text is now; only Entered() or a
        // search without a match returns to the beginning. Sorted by NAME ascending after "Bolt"
        // with code 7, the next ware has a name above "Bolt", or the same name and a code above 7.
        if (lastKey_) {
            if (column == "CODE") {
                sql += std::string(" AND code") + after + "?";
                params.push_back(Variant(lastCode_));
            } else {
                sql += " AND (" + key + after + "? OR (" + key + " = ? AND code" + after + "?))";
                params.insert(params.end(), {*lastKey_, *lastKey_, Variant(lastCode_)});
            }
        }
        const std::string dir = options.ascending ? "" : " DESC";
        // By position: the sort key is also a column of its own name.
        sql += " ORDER BY 4" + dir + (column == "CODE" ? "" : ", 1" + dir);
        // Only the first match is taken.
        rows = storage_.OpenRecordSet(storage_.Adapter().FirstRows(sql, 1), params);
        // The old position is already in params, so it can be dropped here; it is set again only
        // if a row came back.
        lastName_.clear();
        lastKey_.reset();
        soughtCode = rows.Rows.empty() ? 0 : cv::Int(rows.Rows.front()[0]);
    }
    if ((codeQuery || nameQuery) && !rows.Rows.empty()) {
        const auto& r = rows.Rows.front();
        std::int32_t ware = number;
        std::int32_t group = 0;
        if (codeQuery) {
            group = cv::Int(r[1]);
            codeQueryGroup = group;
        } else {
            ware = cv::Int(r[0]);
            group = cv::Int(r[1]);
            lastName_ = cv::Text(r[2]);
            // A NULL key is stored as an empty string so that lastKey_ can be bound in the next
            // comparison.
            lastKey_ = r[3].IsNull() ? Variant(std::string()) : r[3];
            // Saved before the ware is located, so a match that the list hides is still passed by
            // on the next Enter.
            lastCode_ = ware;
        }
        // The group goes first because the ware is looked for in that group's list. A callback
        // that is not set counts as not located.
        groupFound_ = port.locateGroup && port.locateGroup(group);
        found_ = groupFound_ && port.locateWare && port.locateWare(ware);
    }
    // A code match wins over a barcode: only digits that located no ware, eight or more of them,
    // are tried here.
    if (digits && !found_ && rtl::text::Length(text) > 7 && port.locateBarcode)
        found_ = port.locateBarcode(text);
    if (!found_ && options.extIdentifiers) {
        // No wildcards are added, unlike in the name search, so a plain text must equal the whole
        // identifier. A match here sets lastName_ but leaves the name search's position as it was.
        const db::TDeskRows ext = storage_.OpenRecordSet(
            "SELECT groupCode, code, name FROM wares WHERE UPPER(ExtIdentifier) LIKE ?", {Variant(SearchLatinUpper(text))});
        if (!ext.Rows.empty()) {
            const auto& r = ext.Rows.front();
            groupFound_ = port.locateGroup && port.locateGroup(cv::Int(r[0]));
            lastName_ = cv::Text(r[2]);
            found_ = groupFound_ && port.locateWare && port.locateWare(cv::Int(r[1]));
        }
    }
    if (!found_) {
        if (port.bell)
            port.bell();
        // Separates a ware that is absent from one that exists but could not be shown. With no
        // query run, soughtCode is empty and the ware counts as absent.
        const bool exists =
            soughtCode &&
            cv::Int(storage_.SelectValue("SELECT COUNT(*) FROM wares WHERE code = ?", {Variant(*soughtCode)})) > 0;
        if (!exists)
            return std::string(kNoSuchWare);
        // The code query did return a row here. If its group was located, the list hides the ware;
        // otherwise the message names the group code stored with the ware.
        if (digits)
            return groupFound_ ? std::string(kHiddenWare) : kMissingGroup + std::to_string(codeQueryGroup);
        return std::nullopt;  // a name that the display conditions hide
    }
    focusGrid_ = digits;
    return std::nullopt;
}

TWareListQuery CrossGroupListQuery(const std::string& typed, TWareActivity activity, bool onlyBundleComponents,
                                   const std::string& orderBy)
{
    TWareListQuery q;
    const std::string text = rtl::text::Trim(typed);
    if (text.empty())
        return q;
    q.sql = "SELECT NAME, CODE, GROUPCODE, Is_Disabled FROM wares WHERE ";
    if (core::utils::AllDigits(text)) {
        std::int32_t code = 0;
        if (!rtl::TryStrToInt(text, code)) {
            // The text was already begun above, and callers read an empty sql as nothing to list.
            // "9999999999" ends here, being above 2147483647.
            q.sql.clear();
            q.error = "\"" + text + "\" - слишком большое число для кода товара";
            return q;
        }
        // The parentheses keep the conditions appended below applied to both alternatives, since
        // AND binds tighter than OR. Digits match a whole code or a whole name, not a part of one.
        q.sql += "(Code = ? OR UPPER(Name) = ?)";
        q.params = {Variant(code), Variant(core::utils::AsUppercase(text))};
    } else {
        q.sql += "UPPER(Name) LIKE ?";
        q.params = {Variant("%" + core::utils::AsUppercase(text) + "%")};
    }
    q.sql += SearchActivityCondition(activity);
    if (onlyBundleComponents)
        q.sql += " AND Code IN (SELECT Ware_Code FROM Wares_Bundling)";
    if (!orderBy.empty()) {
        // "NAME desc" splits into "NAME" and a descending flag. The size test requires at least
        // one character before the five of " desc".
        const bool desc = orderBy.size() > 5 && rtl::text::SameText(orderBy.substr(orderBy.size() - 5), " desc");
        const std::string column = SearchSortColumn(desc ? orderBy.substr(0, orderBy.size() - 5) : orderBy);
        q.sql += " ORDER BY " + column + (desc ? " DESC" : "");
    }
    return q;
}

std::string CrossGroupTitleClick(const std::string& column, const std::string& orderBy, bool& ascending)
{
    const bool code = rtl::text::SameText(column, "CODE");
    // Leaves ascending untouched as well as the order.
    if (!code && !rtl::text::SameText(column, "NAME"))
        return orderBy;
    const std::string name = code ? "CODE" : "NAME";
    // From descending to ascending, from anything else to descending.
    const bool wasDescending = rtl::text::SameText(orderBy, name + " desc");
    // Clicking NAME turns "NAME desc" into "NAME", while both "NAME" and "CODE desc" become "NAME
    // desc".
    ascending = wasDescending;
    return ascending ? name : name + " desc";
}

TBarcodeLocateStep BarcodeLocateStep(const TBarcodeLocateInput& in)
{
    // The order of the tests is the priority: several wares win over a single code, and silence
    // wins over offering a new ware's card. Code 0 counts as found; only negative codes mean none.
    if (!in.recognised)
        return TBarcodeLocateStep::Unknown;
    if (in.several)
        return TBarcodeLocateStep::Choose;
    if (in.wareCode >= 0)
        return TBarcodeLocateStep::Found;
    if (in.silent || in.messageOpen)
        return TBarcodeLocateStep::Silent;
    return in.downloadInfoAboutNewWare ? TBarcodeLocateStep::NewWare : TBarcodeLocateStep::NotFound;
}

}  // namespace warehouse
