// The station as plug-ins read it through the host table: the pumps with
// their jobs and the pump the operator's active view shows, the products,
// the event log, and the station database through the desk half of the
// host station. The data module stays as it is; this view reads it on the
// main thread (the host table brings every call there). The front database
// (front.db3 in the station's database folder) is the main computer's: the
// station names its file there, and the connection opens on the plug-ins'
// first statement or select and stays open until this object goes. Other
// workstations have none. This program keeps no shop storage of its own:
// it answers "not initialised" as the host station's default does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "station/plugins/plugin_host.h"

namespace data {
class TEventLog;
}

namespace station {

class TData;

class TPluginStation final : public TDeskPluginHostStation {
public:
    // log may be null (no records are written then).
    TPluginStation(TData& data, data::TEventLog* log);

    // The pump the active pump view shows (-1 none); absent: -1.
    std::function<std::int32_t()> activePumpId;

    std::vector<std::int32_t> PumpIds() override;
    bool PumpJob(std::int32_t pumpId, TPluginPumpJob& job) override;
    std::int32_t ActivePumpId() override;
    std::vector<TPluginProduct> Products() override;
    // The main computer's front database file; empty: none (the default).
    void SetFrontDbFile(std::string file) { frontFile_ = std::move(file); }
    bool HasFrontDb() override { return !frontFile_.empty(); }
    void FrontExec(const std::string& sql) override;
    TQueryTable QueryTable(TPluginDb db, const std::string& sql) override;
    std::int32_t WorkstationNumber() override;
    void WriteEventInfo(const std::string& utf8) override;
    void WriteEventException(const std::string& utf8) override;

private:
    // Opened on first use; raises "База данных front.db3 не открыта" with
    // the reason when it cannot be.
    db::IDeskConnection& Front();

    TData& data_;
    data::TEventLog* log_;
    std::string frontFile_;
    std::unique_ptr<db::IDeskConnection> front_;
};

}  // namespace station
