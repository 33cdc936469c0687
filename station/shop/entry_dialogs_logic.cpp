/*
 * Reads, checks and writes the values behind two small table dialogs, fuel prices and tank
 * reserves. Typed text goes through a checking function first, and only its result is meant for
 * the storing function. The price check reports a bad value by aborting, while the reserve check
 * returns false with a text for the caller to show.
 */
#include "station/shop/entry_dialogs_logic.h"

#include "core/base/convert/utils.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace station {

namespace {

std::string Trimmed(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    // Blank text must leave here: with no first character found, substr would throw on the
    // position.
    if (a == std::string::npos)
        return {};
    // For "  45,5 " the first kept position is 2 and the last is 5, which gives a length of 4.
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

std::vector<TPriceRow> ReadPriceRows(db::IDeskConnection& connection)
{
    const db::TDeskRows r = connection.Query(
        "SELECT prodstat.ProductCode, products.ProductName, prodstat.Price FROM prodstat "
        "JOIN products ON prodstat.ProductCode = products.ProductCode ORDER BY prodstat.ProductCode");
    std::vector<TPriceRow> rows;
    // The price stays a Variant so that an unset price remains distinguishable from zero.
    for (const auto& v : r.Rows)
        rows.push_back({rtl::VarToInt(v[0]), v[1].IsNull() ? std::string() : rtl::VarToStr(v[1]), v[2]});
    return rows;
}

rtl::Currency CheckedTypedPrice(const std::string& typed)
{
    const std::string text = Trimmed(typed);
    if (text.empty())
        return CheckedShiftPrice(rtl::Variant());
    double value = 0;
    if (!core::utils::Str2Dbl(text, value))
        core::ErrAbort("Неправильная цена.", "Ошибка");
    return CheckedShiftPrice(rtl::Variant(value));
}

void StorePrice(db::IDeskConnection& connection, std::int32_t productCode, rtl::Currency price)
{
    connection.Exec("UPDATE prodstat SET Price = ? WHERE ProductCode = ?",
                    {rtl::Variant(price.ToDouble()), rtl::Variant(productCode)});
}

std::int32_t ProductWithoutPrice(const std::vector<TPriceRow>& rows)
{
    // The comparison is negated on purpose of NaN: it fails "greater than 0.001" and so counts as
    // no price, as does 0.001 itself.
    for (const TPriceRow& r : rows)
        if (r.price.IsNull() || r.price.IsEmpty() || !(rtl::VarToDouble(r.price) > 0.001))
            return r.productCode;
    return -1;
}

std::vector<TReserveRow> ReadReserveRows(db::IDeskConnection& connection)
{
    const db::TDeskRows r = connection.Query("SELECT TankNo, ReserveRemainder FROM tankstat ORDER BY TankNo");
    std::vector<TReserveRow> rows;
    for (const auto& v : r.Rows)
        rows.push_back({rtl::VarToInt(v[0]), v[1].IsNull() ? 0.0 : rtl::VarToDouble(v[1])});
    return rows;
}

bool CheckedTypedReserve(const std::string& typed, double& reserve, std::string& error)
{
    error.clear();
    const std::string text = Trimmed(typed);
    if (text.empty()) {
        reserve = 0;
        return true;
    }
    double value = 0;
    // NaN passes the test for negative values, and only the comparison with itself catches it. On
    // refusal the caller's reserve keeps its old value.
    if (!core::utils::Str2Dbl(text, value) || value < 0 || value != value) {
        error = "Неправильное значение лимита";
        return false;
    }
    reserve = value;
    return true;
}

void StoreReserves(db::IDeskConnection& connection, const std::vector<TReserveRow>& rows)
{
    connection.BeginTransaction();
    try {
        for (const TReserveRow& r : rows)
            connection.Exec("UPDATE tankstat SET ReserveRemainder = ? WHERE TankNo = ?",
                            {rtl::Variant(r.reserve), rtl::Variant(r.tankNo)});
        connection.Commit();
    } catch (...) {
        // A failure on any tank takes back the tanks already updated, and the error still reaches
        // the caller.
        connection.Rollback();
        throw;
    }
}

}  // namespace station
