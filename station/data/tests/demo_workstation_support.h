// The data module of a demo station started on the caller's thread, as the
// workstation tests and benchmarks run it: the pump pollers are attached and
// run when the caller turns them, on its clock.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/db/station_demo.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/rtl/datetime.h"
#include "station/data/start_work.h"
#include "station/data/station_data.h"

namespace station::testing {

// The workstation start on the main computer today, every poller attached,
// the shift's start values and relay state loaded.
inline void StartDemoData(TData& data)
{
    pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
    TForecourtLoadOptions load;
    load.mainComputer = true;
    load.today = rtl::DateOf(rtl::Now());
    StartWork(data, load);
    for (pumps::TPumpPoller* poller : pumps::PumpPollers())
        poller->Attach();
    data.FillMissingStartValues();
    data.LoadRelayState();
}

// The pollers run on the caller's thread: a start-up that waited for one to
// take the activation would wait in vain, so the first pump of each point is
// activated by a posted request and the pollers take it.
inline void PostFirstPumpActivations(pumps::TForecourt& fc)
{
    for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) {
        pumps::TPump* first = point->EnabledPumps().front();
        first->Controller()->PostActivate(first->GetPrice());
    }
}

// A demo station with a shift open and the given number of sides, made
// afresh in a folder of that name below TMPDIR (or /tmp): the benchmarks'
// station, which runs outside the tests' own folders.
inline data::stationdb::TDemoStation FreshScratchDemoStation(const std::string& name, int sides)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
    std::filesystem::remove_all(folder);
    data::stationdb::TDemoStationOptions options;
    options.sides = sides;
    options.shiftOpen = true;
    return data::stationdb::BuildDemoStation(folder, options);
}

inline void DetachPollers()
{
    for (pumps::TPumpPoller* poller : pumps::PumpPollers())
        poller->Detach();
}

}  // namespace station::testing
