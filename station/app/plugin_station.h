// The station as plug-ins read it through the host table: the pumps with
// their jobs and the pump the operator's active view shows, the products,
// the event log, and the station database through the desk half of the
// host station. The data module stays as it is; this view reads it on the
// main thread (the host table brings every call there). This program keeps
// no shop storage and no front database of its own: those answer "not
// open" as the host station's defaults do.
#pragma once

#include <cstdint>
#include <functional>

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
    std::int32_t WorkstationNumber() override;
    void WriteEventInfo(const std::string& utf8) override;
    void WriteEventException(const std::string& utf8) override;

private:
    TData& data_;
    data::TEventLog* log_;
};

}  // namespace station
