// The station as plug-ins read it through the host table: the pumps with
// their jobs, the products, the station database and the event log. The
// data module stays as it is; this view reads it on the main thread (the
// host table brings every call there).
#pragma once

#include "station/plugins/plugin_host.h"

namespace data {
class TEventLog;
}

namespace station {

class TData;

class TPluginStation final : public IPluginHostStation {
public:
    // log may be null (no records are written then).
    TPluginStation(TData& data, data::TEventLog* log) : data_(data), log_(log) {}

    std::vector<std::int32_t> PumpIds() override;
    bool PumpJob(std::int32_t pumpId, TPluginPumpJob& job) override;
    std::vector<TPluginProduct> Products() override;
    std::vector<data::TDataRow> Query(const std::string& sql) override;
    void Exec(const std::string& sql) override;
    bool TableExists(const std::string& table) override;
    std::int32_t WorkstationNumber() override;
    void WriteEventInfo(const std::string& utf8) override;
    void WriteEventException(const std::string& utf8) override;

private:
    TData& data_;
    data::TEventLog* log_;
};

}  // namespace station
