#include "warehouse/stock/report_trade_sources.h"

#include <utility>

#include "data/tradedb/trade_statements.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

bool Present(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

Variant RowValue(const db::TDeskRows& rows, const std::vector<Variant>& row, std::string_view name)
{
    for (std::size_t i = 0; i < rows.Columns.size() && i < row.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name)) return row[i];
    return Variant();
}

double AsDouble(const Variant& v) { return Present(v) ? rtl::VarToDouble(v) : 0.0; }
std::int32_t AsInt(const Variant& v, std::int32_t def = 0) { return Present(v) ? rtl::VarToInt(v) : def; }
std::string AsText(const Variant& v) { return Present(v) ? rtl::VarToStr(v) : std::string(); }

// Tables some trade databases lack (the contractors and clients come with
// the office's dictionaries): a name look-up in one reads as nothing found.
bool TableExists(data::tradedb::ITradeStatements& db, const char* table)
{
    return Present(
        db.SelectValue("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {Variant(rtl::text::Upper(table))}));
}

// The rows of a fully fetched record set, read by column name.
class TDeskRowsCursor final : public IMotionRows {
public:
    explicit TDeskRowsCursor(db::TDeskRows rows) : rows_(std::move(rows)) {}
    int RowCount() override { return static_cast<int>(rows_.Rows.size()); }
    bool Eof() override { return at_ >= rows_.Rows.size(); }
    void Next() override { ++at_; }
    Variant Value(std::string_view column) override
    {
        if (Eof()) return Variant();
        const int index = IndexOf(column);
        const std::vector<Variant>& row = rows_.Rows[at_];
        return index < 0 || static_cast<std::size_t>(index) >= row.size() ? Variant()
                                                                          : row[static_cast<std::size_t>(index)];
    }

private:
    // The merge asks the same few names of every row: each is looked up
    // among the columns once.
    int IndexOf(std::string_view column)
    {
        for (const auto& [name, index] : indexes_)
            if (name == column) return index;
        int found = -1;
        for (std::size_t i = 0; i < rows_.Columns.size(); ++i)
            if (rtl::text::SameText(rows_.Columns[i], column)) {
                found = static_cast<int>(i);
                break;
            }
        indexes_.emplace_back(std::string(column), found);
        return found;
    }

    db::TDeskRows rows_;
    std::size_t at_ = 0;
    std::vector<std::pair<std::string, int>> indexes_;
};

std::optional<TMotionStart> Start(const db::TDeskRows& rows)
{
    if (rows.Rows.empty()) return std::nullopt;
    const std::vector<Variant>& r = rows.Rows.front();
    return TMotionStart{rtl::VarToDateTime(RowValue(rows, r, "DocDate")), AsDouble(RowValue(rows, r, "Quantity")),
                        AsDouble(RowValue(rows, r, "SelfPrice")), AsDouble(RowValue(rows, r, "RetPrice"))};
}

}  // namespace

// ---- the period reports ----

std::optional<std::int32_t> TTradeReportMakerData::SliceAt(rtl::TDateTime moment)
{
    const Variant code = db_.SelectValue("SELECT code FROM wslices WHERE created_at = ?", {Variant(moment)});
    if (!Present(code)) return std::nullopt;
    return rtl::VarToInt(code);
}

std::int32_t TTradeReportMakerData::MakeWareSlice(rtl::TDateTime moment)
{
    return hooks_.makeWareSlice ? hooks_.makeWareSlice(moment) : -3;
}

std::int64_t TTradeReportMakerData::CountFlaggedItems(std::int32_t sliceCode, std::int32_t groupCode)
{
    const Variant n = db_.SelectValue(
        "SELECT COUNT(si.Ware_Code) FROM Wslice_Items si, Get_Wares_Branch_Rems(?, 0, 1) gwb, wares w "
        "WHERE si.Slice_Code = ? AND si.Ware_Code = w.Code AND w.Groupcode = gwb.Groupcode "
        "AND si.Correct_In_Time <> 1",
        {Variant(groupCode), Variant(sliceCode)});
    return Present(n) ? rtl::VarToInt64(n) : 0;
}

std::vector<TBalanceWare> TTradeReportMakerData::BalanceWares(std::int32_t groupCode, bool byVat, bool byGroupPath)
{
    std::string sql =
        "SELECT w.Code AS WareCode, w.Name AS WareName, COALESCE(w.NDS, 0) AS NDS, COALESCE(w.IsService, 0) AS "
        "IsService, w.Groupcode, gwb.GroupPath AS GroupName FROM Wares w "
        "INNER JOIN Get_Wares_Branch_Rems(?, 0, 1) gwb ON w.GroupCode = gwb.groupCode";
    if (byVat && byGroupPath)
        sql += " ORDER BY w.IsService, w.NDS, gwb.GroupPath, w.name";
    else if (byGroupPath)
        sql += " ORDER BY w.IsService, gwb.GroupPath, w.name";
    else if (byVat)
        sql += " ORDER BY w.IsService, w.NDS, w.name";
    else
        sql += " ORDER BY w.IsService, w.name";
    const db::TDeskRows rows = db_.OpenRecordSet(sql, {Variant(groupCode)});
    std::vector<TBalanceWare> wares;
    for (const auto& r : rows.Rows)
        wares.push_back({AsInt(RowValue(rows, r, "WareCode")), AsText(RowValue(rows, r, "WareName")),
                         AsDouble(RowValue(rows, r, "NDS")), AsInt(RowValue(rows, r, "GroupCode")),
                         AsText(RowValue(rows, r, "GroupName")), AsInt(RowValue(rows, r, "IsService"))});
    return wares;
}

std::optional<TWareBalance> TTradeReportMakerData::BalanceOfWare(std::int32_t wareCode, bool byRetPrice,
                                                                 std::int32_t startSlice, std::int32_t endSlice,
                                                                 std::int32_t bundlingPayment, bool relayInProgress)
{
    const db::TDeskRows rows = db_.OpenRecordSet(
        "SELECT bsw.Qtyonstartperiod, bsw.Sumonstartperiod, bsw.Qtyincome, bsw.Sumincome, bsw.Qtydebit, "
        "bsw.Sumdebit, bsw.Qtyonendperiod, bsw.Sumonendperiod, bsw.DiscountSum, bsw.DifferenceSum "
        "FROM Get_Balance_Sheet_For_Ware(?, ?, ?, ?, ?, ?) bsw",
        {Variant(wareCode), Variant(byRetPrice ? 1 : 0), Variant(startSlice), Variant(endSlice),
         Variant(bundlingPayment), Variant(relayInProgress ? 1 : 0)});
    if (rows.Rows.empty()) return std::nullopt;
    const auto& r = rows.Rows.front();
    auto v = [&](const char* name) { return AsDouble(RowValue(rows, r, name)); };
    return TWareBalance{v("Qtyonstartperiod"), v("Sumonstartperiod"), v("Qtyincome"),      v("Sumincome"),
                        v("Qtydebit"),         v("Sumdebit"),         v("Qtyonendperiod"), v("Sumonendperiod"),
                        v("DiscountSum"),      v("DifferenceSum")};
}

bool TTradeReportMakerData::IsWareABundling(std::int32_t wareCode)
{
    return hooks_.isWareABundling && hooks_.isWareABundling(wareCode);
}

bool TTradeReportMakerData::RelayInProgress() { return hooks_.relayInProgress && hooks_.relayInProgress(); }

std::vector<TRemWare> TTradeReportMakerData::RemWares(std::int32_t groupCode, bool withSubgroups)
{
    const std::string where = withSubgroups
                                  ? "((GroupCode = ?) OR GroupCode IN (SELECT GroupCode FROM GET_WARES_BRANCH(?)))"
                                  : "(GroupCode = ?)";
    std::vector<Variant> params{Variant(groupCode)};
    if (withSubgroups) params.push_back(Variant(groupCode));
    const db::TDeskRows rows =
        db_.OpenRecordSet("SELECT Code, Name, Price, units FROM Wares WHERE (IsService = 0) AND " + where, params);
    std::vector<TRemWare> wares;
    for (const auto& r : rows.Rows)
        wares.push_back({AsInt(RowValue(rows, r, "Code")), AsText(RowValue(rows, r, "Name")),
                         AsDouble(RowValue(rows, r, "Price")), AsInt(RowValue(rows, r, "units"))});
    return wares;
}

std::string TTradeReportMakerData::WareBarcode(std::int32_t wareCode, std::int32_t unitCode)
{
    return AsText(db_.SelectValue("SELECT barCode FROM Barcodes WHERE (wareCode = ?) AND (unitCode = ?)",
                                  {Variant(wareCode), Variant(unitCode)}));
}

std::optional<double> TTradeReportMakerData::SliceQuantity(std::int32_t wareCode, std::int32_t sliceCode)
{
    const Variant q = db_.SelectValue("SELECT Quantity FROM Wslice_Items WHERE Ware_Code = ? AND Slice_Code = ?",
                                      {Variant(wareCode), Variant(sliceCode)});
    if (!Present(q)) return std::nullopt;
    return rtl::VarToDouble(q);
}

double TTradeReportMakerData::IncomeQty(std::int32_t wareCode, rtl::TDateTime from, rtl::TDateTime to)
{
    const std::vector<Variant> p{Variant(wareCode), Variant(from), Variant(to)};
    const double in =
        AsDouble(db_.SelectValue("SELECT SUM(wic.Incamount) FROM Waresincomings wic, Warecomings wc "
                                 "WHERE wic.Warecode = ? AND wic.WareComingCode = wc.Code AND wc.Flags = 0 "
                                 "AND wc.DateTime BETWEEN ? AND ?",
                                 p));
    const double back =
        AsDouble(db_.SelectValue("SELECT SUM(wim.Incamount) FROM Waresinmovings wim, WareMovings wm "
                                 "WHERE wim.Warecode = ? AND wim.WareMovingCode = wm.Code "
                                 "AND wm.DateTime BETWEEN ? AND ? AND (wm.Flags = 1)",
                                 p));
    return in - back;
}

double TTradeReportMakerData::SellQty(std::int32_t wareCode, rtl::TDateTime from, rtl::TDateTime to)
{
    const std::vector<Variant> p{Variant(from), Variant(to), Variant(wareCode)};
    const double closed =
        AsDouble(db_.SelectValue("SELECT SUM(rsd.amount) FROM relay_sell_details rsd, "
                                 "relay_sell_intervals rsi WHERE rsi.Start_DT >= ? AND rsi.End_DT <= ? "
                                 "AND rsi.code = rsd.interval_code AND rsd.Ware_Code = ?",
                                 p));
    const std::vector<Variant> q{Variant(wareCode), Variant(from), Variant(to)};
    const double sold =
        AsDouble(db_.SelectValue("SELECT SUM(amount) FROM WareSell WHERE WareCode = ? "
                                 "AND \"TIMESTAMP\" BETWEEN ? AND ? AND IsReturn <> 1",
                                 q));
    const double returned =
        AsDouble(db_.SelectValue("SELECT SUM(amount) FROM WareSell WHERE WareCode = ? "
                                 "AND \"TIMESTAMP\" BETWEEN ? AND ? AND IsReturn = 1",
                                 q));
    return closed + sold - returned;
}

std::vector<TAlcoWare> TTradeReportMakerData::AlcoWares()
{
    const db::TDeskRows rows = db_.OpenRecordSet(
        "SELECT w.Code, w.AlcoWareTypeCode, w.AlcoImporterCode, awt.Name, w.AlcoVolume FROM Wares w "
        "INNER JOIN AlcoWareType awt ON w.AlcoWareTypeCode = awt.Code WHERE (IsService = 0) AND (IsAlco = 1) "
        "ORDER BY AlcoWareTypeCode, AlcoImporterCode");
    std::vector<TAlcoWare> wares;
    for (const auto& r : rows.Rows) {
        TAlcoWare w;
        w.code = AsInt(RowValue(rows, r, "Code"));
        if (const Variant t = RowValue(rows, r, "AlcoWareTypeCode"); Present(t)) w.typeCode = rtl::VarToInt(t);
        if (const Variant i = RowValue(rows, r, "AlcoImporterCode"); Present(i)) w.importerCode = rtl::VarToInt(i);
        w.typeName = AsText(RowValue(rows, r, "Name"));
        if (const Variant v = RowValue(rows, r, "AlcoVolume"); Present(v)) w.alcoVolume = rtl::VarToDouble(v);
        wares.push_back(std::move(w));
    }
    return wares;
}

std::vector<TAlcoImporter> TTradeReportMakerData::AlcoImporters()
{
    if (!TableExists(db_, "Contractors")) return {};
    const db::TDeskRows rows = db_.OpenRecordSet(
        "SELECT ID, Name, INN, KPP, ProviderCode FROM Contractors INNER JOIN Providers ON ContractorId = Id");
    std::vector<TAlcoImporter> importers;
    for (const auto& r : rows.Rows)
        importers.push_back({AsInt(RowValue(rows, r, "ProviderCode"), -1), AsText(RowValue(rows, r, "Name")),
                             AsText(RowValue(rows, r, "INN")), AsText(RowValue(rows, r, "KPP"))});
    return importers;
}

// ---- the ware motion ----

std::optional<TMotionStart> TTradeMotionSource::LastSliceBefore(std::int32_t wareCode, rtl::TDateTime periodStart)
{
    return Start(db_.OpenRecordSet(
        "SELECT FIRST 1 created_at AS DocDate, quantity AS Quantity, Self_Price AS SelfPrice, "
        "COALESCE(sp.Retail_Price, 0) AS RetPrice FROM wslices S INNER JOIN wslice_items I ON S.code = I.slice_code "
        "LEFT JOIN Wslice_Prices sp ON sp.Slice_Code = i.Slice_Code AND i.Ware_Code = sp.Ware_Code "
        "WHERE is_active = 1 AND is_Valid = 1 AND created_at < ? AND i.ware_code = ? ORDER BY DocDate DESC",
        {Variant(periodStart), Variant(wareCode)}));
}

std::optional<TMotionStart> TTradeMotionSource::LastStockCountBefore(std::int32_t wareCode, rtl::TDateTime periodStart,
                                                                     bool mainStore)
{
    return Start(db_.OpenRecordSet(
        "SELECT FIRST 1 DateTime AS DocDate, NewAmount AS Quantity, IncSelfPrice AS SelfPrice, OldPrice AS RetPrice "
        "FROM wareOps wo INNER JOIN waresInOps wio ON wo.code = wio.wareOpCode WHERE wo.isComplete = 1 "
        "AND wo.fMainStore = ? AND wo.opType = 1 AND DateTime < ? AND wio.wareCode = ? ORDER BY DocDate DESC",
        {Variant(mainStore ? 1 : 0), Variant(periodStart), Variant(wareCode)}));
}

std::unique_ptr<IMotionRows> TTradeMotionSource::OpenRows(const std::string& sql)
{
    return std::make_unique<TDeskRowsCursor>(db_.OpenRecordSet(sql));
}

std::string TTradeMotionSource::Cached(std::map<std::int32_t, std::string>& cache, std::int32_t code,
                                       const std::function<std::string()>& read)
{
    const auto it = cache.find(code);
    if (it != cache.end()) return it->second;
    return cache.emplace(code, read()).first->second;
}

bool TTradeMotionSource::HasTable(std::optional<bool>& known, const char* table)
{
    if (!known) known = TableExists(db_, table);
    return *known;
}

std::string TTradeMotionSource::ProviderName(std::int32_t providerCode)
{
    if (!HasTable(hasContractors_, "Contractors")) return {};
    return Cached(providers_, providerCode, [&] {
        const Variant id =
            db_.SelectValue("SELECT ContractorID FROM Providers WHERE providerCode = ?", {Variant(providerCode)});
        return AsText(db_.SelectValue("SELECT Name FROM Contractors WHERE ID = ?", {Variant(AsInt(id))}));
    });
}

std::string TTradeMotionSource::TradeObjName(std::int32_t code)
{
    return Cached(tradeObjs_, code, [&] {
        return AsText(db_.SelectValue("SELECT name FROM TradeObjs WHERE code = ?", {Variant(code)}));
    });
}

std::string TTradeMotionSource::ClientName(std::int32_t clientCode)
{
    if (!HasTable(hasClients_, "Clients")) return {};
    return Cached(clients_, clientCode, [&] {
        return AsText(db_.SelectValue("SELECT clientName FROM Clients WHERE clientCode = ?", {Variant(clientCode)}));
    });
}

bool TTradeMotionSource::RelayInProgress() { return hooks_.relayInProgress && hooks_.relayInProgress(); }

}  // namespace warehouse
