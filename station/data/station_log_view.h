// The station data module as the event log sees it (data::IStationData):
// the shift row, the statistics rows, queries on the station tables and the
// cash figures the shift records carry. A program hands it to the event
// log's services together with the data module.
#pragma once

#include "data/events/event_log_services.h"

namespace db {
struct TDeskRows;
}

namespace station {

class TData;

// The rows of a desk query as the event log's rows (by column name).
std::vector<data::TDataRow> DataRowsOf(const db::TDeskRows& rows);

class TStationLogView : public data::IStationData {
public:
    explicit TStationLogView(TData& data) : data_(data) {}
    bool IsLocalRelayInProgress() override;
    data::TDataRow RelayRow() override;
    data::TDataRow TankStatRow(int tankNo) override;
    data::TDataRow PumpStatRow(int pumpNo) override;
    // A table the station database does not have gives no rows (the work
    // time table of the shop, for one); other errors are passed on.
    std::vector<data::TDataRow> Query(std::string_view sql) override;
    data::TRelayCashInfo FillRelayCashInfo() override;
    rtl::Currency CashInDrawer() override;
    data::TCashStateFigures CashState() override;
    // Client balances belong to the accounts of the client module; until
    // it takes them the update is left to it.
    void ApplyClientBalanceUpdate(const void* record, std::size_t size) override {}
    // What the program's information record names: the forecourt's
    // administrator mode and whether the program is the session's shell.
    bool AdministratorMode() const override;
    bool RunsAsShell() const override;

private:
    TData& data_;
};

}  // namespace station
