/*
 * Finds ware lines close to their expiry date, shows and saves them as a report, and keeps the
 * mark saying which lines were already dealt with. Lines come from two tables, supplier deliveries
 * and stock receptions, so each query is a UNION ALL of two halves and each update is split by
 * operation type. Build stores the parameters and shows the rows; SortBy, Preview and Save reuse
 * those parameters. A successful Save marks the shown rows as processed, which drops them from the
 * next query, and ReturnExpiryLines clears the mark so they can appear again.
 */
#include "warehouse/catalog/expiry_control_logic.h"

#include <algorithm>

#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/text.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using catalog_values::Flag;
using catalog_values::Int;
using catalog_values::Text;
using rtl::Variant;

// The sign carries the direction and the absolute value the column's position, so -6 gives " order
// by 6 desc" and 0 gives no clause. Positions are used because the result of a UNION is sorted by
// column number.
std::string ExpiryOrder(int order)
{
    if (order == 0)
        return {};
    return " order by " + std::to_string(order < 0 ? -order : order) + (order < 0 ? " desc" : " asc");
}

// Links a grid heading to the position of its column in the SELECT list of
// MakeExpiryDateControlSql, counted from 1.
struct TExpiryColumn {
    const char* caption;
    int position;
};
// Adding or moving a column in that SELECT means renumbering here, or a click would sort by the
// wrong column. Positions 7 and 8, provider and group, have no heading in this table and so cannot
// be sorted by.
const TExpiryColumn kExpiryControlColumns[] = {
    {"Код", 2},
    {"Наименование", 3},
    {"Дата поступления", 4},
    {"Документ поступления", 5},
    {"Срок годности до", 6},
    {"Текущий остаток партии*", 9},
    {"Себест-ть по приходу", 10},
    {"Последняя себест-ть", 11},
    {"Розничная цена", 12},
    {"Тип операции", 13},
};

// Each table's lines, updated in one transaction with their codes bound.
void UpdateExpiryLines(data::TShopStorage& s, const std::string& assignment,
                       const std::vector<std::int32_t>& supply, const std::vector<std::int32_t>& reception)
{
    // Both tables share one transaction, so a report is marked or returned as a whole. The
    // assignment text is joined into the SQL and must come from literals, as it does in both
    // callers.
    s.StartTransaction();
    try {
        // The same code number can exist in both tables and mean different lines, which is why the
        // two lists are kept apart up to this point.
        for (const auto& [table, codes] : {std::pair{"WaresInComings", &supply}, std::pair{"WaresInOps", &reception}}) {
            std::vector<std::vector<Variant>> rows;
            for (std::int32_t c : *codes)
                rows.push_back({Variant(c)});
            // An empty list is skipped, so a report with only supply lines runs a single UPDATE.
            if (!rows.empty())
                s.ExecSQLEach(std::string("UPDATE ") + table + " SET " + assignment + " WHERE Code = ?", rows);
        }
        s.CommitTransaction();
    } catch (...) {
        s.RollbackTransaction();
        throw;
    }
}

}  // namespace

// The two constants have to agree with the 0 and 3 that the queries put into OpType. Any other
// value gives an empty name.
std::string ExpiryOpTypeName(int opType)
{
    if (opType == kExpirySupplyLine)
        return "От поставщика";
    if (opType == kExpiryReceptionLine)
        return "Оприходование";
    return {};
}

std::vector<TExpiryProvider> ExpiryProviderList(const std::vector<TExpiryProviderSource>& rows)
{
    std::vector<TExpiryProvider> out;
    for (const TExpiryProviderSource& r : rows)
        if (r.isWareProvider)
            out.push_back({r.code, r.name});
    // CompareText orders the names without regard to case, and the stable sort keeps providers
    // with equal names in their incoming order.
    std::stable_sort(out.begin(), out.end(), [](const TExpiryProvider& a, const TExpiryProvider& b) {
        return rtl::text::CompareText(a.name, b.name) < 0;
    });
    // Inserted after sorting so that it stays on top whatever the names are. Its code -1 is the
    // value MakeExpiryDateControlSql reads as no provider filter.
    out.insert(out.begin(), {-1, kExpiryAllProviders});
    return out;
}

TExpiryStatement MakeExpiryDateControlSql(const TExpiryControlParams& p, int order)
{
    TExpiryStatement st;
    // The limit is exclusive and has no lower end: 10 finds lines with up to 9 days left and also
    // those already expired. A missing number counts as 0, which leaves only expired lines.
    const std::int32_t days = p.days.value_or(0);
    // IS DISTINCT FROM 1 lets through a mark that is NULL as well as 0, where a plain <> would
    // lose the NULL ones. A line without an expiry date fails the datediff comparison and is not
    // listed. Both halves must keep the same number and order of columns for the UNION.
    std::string supply =
        "SELECT WI.code as WareIncomingCode, WI.WareCode, W.Name, Cast(WC.datetime as date) as CreationDate, "
        "WC.docno, Cast(WI.ExpiryDate as date) as ExpiryDate, P.providername, WG.groupname, NULL as CurrentBalance, "
        "WI.SelfPrice as SelfPrice, (SELECT FIRST 1 WIC2.incprice FROM WaresInComings WIC2 JOIN WareComings WC2 ON "
        "WIC2.warecomingcode = WC2.code WHERE WIC2.warecode = WI.WareCode order by WC2.DateTime desc) as "
        "CurrentSelfPrice, WI.RetPrice as RetPrice, 0 as OpType FROM WaresIncomings WI JOIN Wares W ON WI.warecode = "
        "W.code JOIN WareComings WC ON WI.warecomingcode = WC.code JOIN providers P ON WC.providercode = "
        "P.providercode JOIN waregroups WG ON WG.groupcode = W.groupcode WHERE W.Amount > 0 AND "
        "WI.expirationreportprocessed IS DISTINCT FROM 1 AND datediff(day, current_date, WI.expirydate) < ?";
    std::vector<Variant> supplyParams{Variant(days)};
    std::string ops =
        "SELECT WIO.code as WareIncomingCode, WIO.warecode, W.name, CAST(WO.datetime as date) as CreationDate, "
        "WO.docno, CAST(WIO.expirydate as date) as ExpiryDate, NULL as ProviderName, WG.groupname, NULL as "
        "CurrentBalance, WIO.incselfprice as SelfPrice, WIO.incselfprice as CurrentSelfPrice, WIO.newprice AS "
        "RetPrice, WO.optype as OpType FROM wareops WO JOIN waresinops WIO ON WO.code = WIO.wareopcode JOIN wares W "
        "ON WIO.warecode = W.code JOIN waregroups WG ON WG.groupcode = W.groupcode WHERE W.amount > 0 AND "
        "WIO.expirationreportprocessed IS DISTINCT FROM 1 AND datediff(day, current_date, WIO.expirydate) < ? AND "
        "WO.optype = 3";
    std::vector<Variant> opsParams{Variant(days)};
    // The provider value is bound only in the supply half; the condition added to the other half
    // has no placeholder and so needs no parameter.
    if (p.providerCode != -1) {
        supply += " and WC.providercode = ?";
        supplyParams.push_back(Variant(p.providerCode));
        ops += " and 1 = 0";  // reception lines have no provider
    }
    // Group 0 stands for all groups. Both halves have the column, so each gets its own placeholder
    // and value.
    if (p.groupCode != 0) {
        supply += " and W.groupcode = ?";
        supplyParams.push_back(Variant(p.groupCode));
        ops += " and W.groupcode = ?";
        opsParams.push_back(Variant(p.groupCode));
    }
    st.sql = supply + " UNION ALL " + ops + ExpiryOrder(order);
    st.params = supplyParams;
    // Placeholders are filled from left to right, so the supply values must come before the
    // others. For 10 days, provider 7 and group 4 the list is 10, 7, 4, 10, 4.
    st.params.insert(st.params.end(), opsParams.begin(), opsParams.end());
    return st;
}

// An unknown heading gives 0, which SortBy takes as not sortable.
int ExpiryControlSortPosition(const std::string& caption)
{
    for (const TExpiryColumn& c : kExpiryControlColumns)
        if (caption == c.caption)
            return c.position;
    return 0;
}

// Here an absent optional means no filter, unlike the -1 and 0 used by MakeExpiryDateControlSql,
// so a caller must not pass those values to mean all.
TExpiryStatement MakeProcessedSql(const TProcessedFilter& f, int order)
{
    std::string supply =
        "SELECT WI.Code AS WareIncomeCode, W.Name as WareName, WG.groupname as GroupName, WC.docno as DocNo, 0 as "
        "OpType, P.ProviderName as Provider, Cast(WC.datetime as date) as IncomeDate, Cast(WI.ExpiryDate as date) as "
        "ExpiryDate, WI.ExpirationReportProcessed as IsProcessed, Cast(WI.ExpiryReportDateProcessed as date) as "
        "DateProcessed FROM WaresIncomings WI JOIN Wares W ON WI.WareCode = W.Code JOIN WareComings WC ON "
        "WI.WareComingCode = WC.Code JOIN Providers P ON P.ProviderCode = WC.ProviderCode JOIN WareGroups WG ON "
        "WG.Groupcode = W.Groupcode WHERE WI.ExpirationReportProcessed = 1";
    std::string ops =
        "SELECT WIO.Code AS WareIncomeCode, W.Name as WareName, WG.groupname as GroupName, WO.docno as DocNo, 3 as "
        "OpType, '' as Provider, Cast(WO.datetime as date) as IncomeDate, Cast(WIO.ExpiryDate as date) as "
        "ExpiryDate, WIO.ExpirationReportProcessed as IsProcessed, Cast(WIO.ExpiryReportDateProcessed as date) as "
        "DateProcessed FROM waresinops WIO JOIN Wares W ON WIO.WareCode = W.Code JOIN wareops WO ON WIO.wareopcode = "
        "WO.Code JOIN WareGroups WG ON WG.Groupcode = W.Groupcode WHERE WIO.ExpirationReportProcessed = 1";
    std::vector<Variant> sp, op;
    if (f.providerCode) {
        supply += " and WC.providercode = ?";
        sp.push_back(Variant(*f.providerCode));
        ops += " and 1 = 0";
    }
    if (f.groupCode) {
        supply += " and WG.Groupcode = ?";
        sp.push_back(Variant(*f.groupCode));
        ops += " and WG.Groupcode = ?";
        op.push_back(Variant(*f.groupCode));
    }
    // Dates compare as dates: a bound of a day takes the whole day.
    const auto dateCond = [&](const std::optional<rtl::TDateTime>& d, const char* supplyCol, const char* opsCol,
                              const char* cmp) {
        if (!d)
            return;
        // The whole part of a TDateTime is the day and the fraction the time, so 45000.75 becomes
        // 45000. With the column cast to a date too, an upper bound still includes lines from
        // later that day.
        const Variant day(rtl::TDateTime(static_cast<double>(static_cast<std::int64_t>(d->Value()))));
        supply += std::string(" and Cast(") + supplyCol + " as date) " + cmp + " ?";
        sp.push_back(day);
        ops += std::string(" and Cast(") + opsCol + " as date) " + cmp + " ?";
        op.push_back(day);
    };
    // Each call adds its text and its value to both halves together, so placeholders and
    // parameters stay in step whatever the order of the calls.
    dateCond(f.incomeFrom, "WC.datetime", "WO.datetime", ">=");
    dateCond(f.expiryTo, "WI.ExpiryDate", "WIO.ExpiryDate", "<=");
    dateCond(f.processedTo, "WI.ExpiryReportDateProcessed", "WIO.ExpiryReportDateProcessed", "<=");
    dateCond(f.processedFrom, "WI.ExpiryReportDateProcessed", "WIO.ExpiryReportDateProcessed", ">=");
    TExpiryStatement st;
    int position = 0;
    // Position 1 is the line's code, which the order numbers pass over. Order 3 sorts by position
    // 4, and -3 becomes -4, giving " order by 4 desc".
    if (order != 0)
        position = (order < 0 ? -order : order) + 1;  // grid column index + 2
    st.sql = supply + " UNION ALL " + ops + ExpiryOrder(order < 0 ? -position : position);
    st.params = sp;
    st.params.insert(st.params.end(), op.begin(), op.end());
    return st;
}

std::vector<TProcessedRow> ReadProcessedRows(data::TShopStorage& storage, const TProcessedFilter& filter, int order)
{
    const TExpiryStatement st = MakeProcessedSql(filter, order);
    std::vector<TProcessedRow> out;
    // Cells are read by index, so this block follows the SELECT list of MakeProcessedSql and has
    // to change with it.
    for (const auto& r : storage.OpenRecordSet(st.sql, st.params).Rows) {
        TProcessedRow row;
        row.wareIncomeCode = Int(r[0]);
        row.wareName = Text(r[1]);
        row.groupName = Text(r[2]);
        row.docNo = Text(r[3]);
        row.opType = Int(r[4]);
        row.opTypeName = ExpiryOpTypeName(row.opType);
        row.provider = Text(r[5]);
        row.incomeDate = r[6];
        row.expiryDate = r[7];
        row.isProcessed = Flag(r[8]);
        row.dateProcessed = r[9];
        out.push_back(std::move(row));
    }
    return out;
}

int MarkExpiryLinesProcessed(data::TShopStorage& storage, const std::vector<TExpiryReportRow>& rows)
{
    std::vector<std::int32_t> supply, reception;
    // Rows of another type go into neither list and are left out of the returned count, which
    // counts the codes sent and not the rows the database changed.
    for (const TExpiryReportRow& r : rows) {
        if (r.opType == kExpirySupplyLine)
            supply.push_back(r.wareIncomingCode);
        else if (r.opType == kExpiryReceptionLine)
            reception.push_back(r.wareIncomingCode);
    }
    // CURRENT_DATE is the database server's day, the same clock the query uses to count the days
    // left.
    UpdateExpiryLines(storage, "ExpirationReportProcessed = 1, ExpiryReportDateProcessed = CURRENT_DATE", supply,
                      reception);
    return static_cast<int>(supply.size() + reception.size());
}

std::string ReturnExpiryLines(data::TShopStorage& storage, const std::vector<TProcessedRow>& rows)
{
    std::vector<std::int32_t> supply, reception;
    std::vector<std::string> names;
    // The rows were selected as processed, so a cleared flag marks one to be returned. Going by
    // type first puts the supply names before the reception names in the message.
    for (int type : {kExpirySupplyLine, kExpiryReceptionLine})
        for (const TProcessedRow& r : rows)
            if (!r.isProcessed && r.opType == type) {
                (type == kExpirySupplyLine ? supply : reception).push_back(r.wareIncomeCode);
                names.push_back("\"" + r.wareName + "\"");
            }
    // Only the mark is reset and the processing date stays in the row. The 0 is enough for the
    // line to pass the IS DISTINCT FROM 1 test again.
    UpdateExpiryLines(storage, "ExpirationReportProcessed = 0", supply, reception);
    std::string joined;
    for (const std::string& n : names)
        joined += (joined.empty() ? "" : ", ") + n;
    return "Товары с наименованием " + joined +
           " были отмечены как необработанные по срокам годности и будут снова появляться при выборке товаров с "
           "указанным числом дней до истечения срока годности";
}

TExpiryControlLogic::TExpiryControlLogic(TExpiryControlContext context) : context_(std::move(context)) {}

IStockWindows& TExpiryControlLogic::Reports() const
{
    // Windows given in the context take precedence over the shared ones, which lets a caller
    // supply its own.
    return context_.reports ? *context_.reports : StockWindows();
}

bool TExpiryControlLogic::Build(const TExpiryControlParams& params)
{
    // Stopping before anything is stored keeps the previous parameters and rows, so sorting and
    // saving still refer to the report already shown.
    if (!params.days) {
        if (context_.error)
            context_.error("Введите колчество дней до окончания срока годности");
        return false;
    }
    params_ = params;
    // The sort chosen earlier is kept from one build to the next.
    rows_ = Reports().ShowExpiryDateReport(MakeExpiryDateControlSql(params_, order_));
    return true;
}

void TExpiryControlLogic::SortBy(const std::string& caption)
{
    const int position = ExpiryControlSortPosition(caption);
    if (position == 0)
        return;
    // The marker turns: ascending becomes descending, anything else ascending.
    const bool wasAscending = sortCaption_ == caption && order_ > 0;
    // Clicking "Код" gives 2, then -2, then 2 again; moving on to "Наименование" starts at 3,
    // ascending.
    order_ = wasAscending ? -position : position;
    sortCaption_ = caption;
    // With no rows shown the query is not run, and the new order waits for the next Build.
    if (!rows_.empty())
        rows_ = Reports().ShowExpiryDateReport(MakeExpiryDateControlSql(params_, order_));
}

void TExpiryControlLogic::Preview(const std::string& groupName, const std::string& providerName)
{
    // The number of days comes from the last successful Build, while the two names are passed
    // through as given.
    Reports().PrintExpiryDateReport(params_.days.value_or(0), groupName, providerName);
}

bool TExpiryControlLogic::Save(bool pdf, const std::string& groupName, const std::string& providerName)
{
    bool saved = false;
    try {
        const std::int32_t days = params_.days.value_or(0);
        saved = pdf ? Reports().SavePDFExpiryDateReport(days, groupName, providerName)
                    : Reports().SaveExcelExpiryDateReport(days, groupName, providerName);
    } catch (const std::exception& e) {
        // The box says only that the save failed; why stays in the log.
        core::Log("APP", std::string("Ошибка сохранения отчета: ") + e.what());
        if (context_.error)
            context_.error("Ошибка сохранения отчета");
        return false;
    }
    // A false result without an exception ends quietly: no message, and the lines stay
    // unprocessed.
    if (!saved)
        return false;
    // Marking comes only after the file is saved, so lines are not hidden from later reports
    // without one. It uses the rows as last shown, so it must run before they are replaced, and it
    // needs a storage in the context.
    MarkExpiryLinesProcessed(*context_.storage, rows_);
    // The same query is run again and the lines just marked no longer match it.
    rows_ = Reports().ShowExpiryDateReport(MakeExpiryDateControlSql(params_, order_));
    return true;
}

}  // namespace warehouse
