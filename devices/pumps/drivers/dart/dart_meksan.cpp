// The Meksan controller; see the header.
#include "devices/pumps/drivers/dart/dart_meksan.h"

#include "core/base/runtime/log.h"
#include "core/channels/com_channel.h"

namespace pumps::dart {

// Collects the nozzle totals of one counter acquisition over repeated CounterRead calls. The two
// flags, cleared here, remember which requests have gone out, so a call that finds no total sends
// at most one more.
void TMeksanPumpController::DoAcquireCounter()
{
    TotalRequested = false;
    SatelliteTotalRequested = false;
    TPumpControllerLocal::DoAcquireCounter();
}

void TMeksanPumpController::CounterRead()
{
    if (Connection == nullptr) {
        CounterState = pcsUnavailable;
        return;
    }
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        std::int64_t total = 0;
        if (Connection->GetTotal(Nozzle(), SatelliteNozzle, total)) {
            Totaliser = total;
            CounterState = pcsReady;
        } else if (State == psNoLink || State == psLinkLoss) {
            CounterState = pcsUnavailable;
        } else if (!TotalRequested) {
            // Set before the send, so a request that throws still counts as made.
            TotalRequested = true;
            Connection->RequestTotal(Nozzle());
        } else if (SatelliteNozzle > 0 && !SatelliteTotalRequested) {
            SatelliteTotalRequested = true;
            Connection->RequestTotal(SatelliteNozzle);
        }
    } catch (const std::exception& e) {
        // Caught here so that control reaches ReleaseAccess below and the port does not stay
        // taken.
        Log(core::kLogLevelLog, e.what());
    }
    port->ReleaseAccess();
}

}  // namespace pumps::dart
