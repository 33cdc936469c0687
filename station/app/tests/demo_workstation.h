// Test support: the data module of a demo station started as the
// workstation program starts it, with the pump pollers on the test's
// thread.
#pragma once

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/rtl/datetime.h"
#include "station/data/start_work.h"
#include "station/data/station_data.h"

namespace station::testing {

// StartWork on the main computer, the pollers attached to this thread, the
// start values and the shift's state loaded.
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

// The pollers run on this thread: a start-up that waited for one to take
// the activation would wait in vain, so the first pump of each point is
// activated by a posted request and the pollers take it.
inline void PostActivateFirstPumps(pumps::TForecourt& fc)
{
    for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) {
        pumps::TPump* first = point->EnabledPumps().front();
        first->Controller()->PostActivate(first->GetPrice());
    }
}

inline void DetachPollers()
{
    for (pumps::TPumpPoller* poller : pumps::PumpPollers())
        poller->Detach();
}

}  // namespace station::testing
