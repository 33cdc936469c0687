/*
 * Adapts the station data object to the row and figure types the event log reads, holding no state
 * beyond a reference to that object, which must outlive the view. Database results pass through
 * DataRowsOf, which turns positional cells into rows keyed by column name; RelayRow and Query both
 * rely on it. Absent data comes back as an empty row or list, while other database failures reach
 * the caller as exceptions.
 */
#include "station/data/station_log_view.h"

#include "core/base/runtime/shell_services.h"
#include "data/db/desk_table_utils.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/text.h"
#include "station/data/station_data.h"

namespace station {

std::vector<data::TDataRow> DataRowsOf(const db::TDeskRows& rows)
{
    std::vector<data::TDataRow> out;
    out.reserve(rows.Rows.size());
    for (const auto& r : rows.Rows) {
        data::TDataRow row;
        // Stops at the shorter of the two, so a row with fewer cells than columns leaves the
        // trailing columns unset.
        for (std::size_t c = 0; c < rows.Columns.size() && c < r.size(); ++c)
            row.Set(rows.Columns[c], r[c]);
        out.push_back(std::move(row));
    }
    return out;
}

bool TStationLogView::AdministratorMode() const { return data_.Forecourt().site.adminMode; }

bool TStationLogView::RunsAsShell() const { return core::RunsAsShell(); }

bool TStationLogView::IsLocalRelayInProgress() { return data_.IsRelayInProgress(); }

data::TDataRow TStationLogView::RelayRow()
{
    const auto rows = DataRowsOf(data_.Connection().Query(
        "SELECT \"RelayID\", \"FirstOpID\", \"SecondOpID\", \"ThirdOpID\", \"RelayOrder\", \"StartTime\", \"EndTime\" "
        "FROM \"Relay\" WHERE \"WSID\" = ?",
        {rtl::Variant(data_.Wsid())}));
    if (rows.empty())
        return data::TDataRow();
    data::TDataRow row = rows.front();
    // Moments as date-times, not their stored texts.
    for (const char* name : {"StartTime", "EndTime"})
        row.Set(name, db::TDeskTable::FromStored(db::TFieldType::ftDateTime, row.Field(name), name));
    return row;
}

data::TDataRow TStationLogView::TankStatRow(int tankNo) { return data_.TankStatRow(tankNo).value_or(data::TDataRow()); }

data::TDataRow TStationLogView::PumpStatRow(int pumpNo) { return data_.PumpStatRow(pumpNo).value_or(data::TDataRow()); }

std::vector<data::TDataRow> TStationLogView::Query(std::string_view sql)
{
    try {
        return DataRowsOf(data_.Connection().Query(std::string(sql)));
    } catch (const std::exception&) {
        // Only a missing table is no rows; the statement names one table.
        const std::string text(sql);
        // The search runs on a lower-cased copy, but the name is cut from the original text to
        // keep its case: in "SELECT * FROM Tank WHERE 1" the match is at 8 and the name starts at
        // 14.
        const std::size_t from = rtl::text::Lower(text).find(" from ");
        if (from == std::string::npos)
            throw;
        std::string table = text.substr(from + 6);
        table = table.substr(0, table.find_first_of(" ;\t\r\n"));
        // The table exists, so the failure has another cause and the original exception goes on.
        if (data::DeskTableExists(data_.Connection(), table))
            throw;
        return {};
    }
}

data::TRelayCashInfo TStationLogView::FillRelayCashInfo() { return data_.FillRelayCashInfo(); }

rtl::Currency TStationLogView::CashInDrawer() { return data_.GetCashInDrawer(); }

data::TCashStateFigures TStationLogView::CashState()
{
    const TCashState& c = data_.OwnCash();
    data::TCashStateFigures f;
    f.ccash = c.income;
    f.ccsum = c.cardCredit;
    f.icr = c.startRemainder;
    f.ctb = c.toBank;
    f.icl = c.collections;
    f.fcr = c.GetCashInDrawer();
    return f;
}

}  // namespace station
