// What the Kienzle driver tests without a simulated line share: a port
// whose every read fails as a broken device would, and the controller of
// point 1, nozzle 1 on a driver over such a port.
#pragma once

#include <cstdint>

#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::kienzle {

class FailingPort : public core::TComPort {
public:
    bool IsOpened() const override { return true; }
    void Close() override {}
    void AcquireAccess(bool) override {}
    void ReleaseAccess() override {}
    void PurgeComm() override {}
    void Reopen() override { ++reopens; }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    std::int32_t Read(void*, std::int32_t, std::int32_t) override
    {
        core::Raise(core::EDriverError("Ошибка чтения", core::kDrvErrNoAnswer));
    }
    int reopens = 0;
};

template <class TController, class TDriver>
TController* FirstNozzle(TDriver& driver)
{
    PumpControllerDesc desc;
    desc.number = 1;
    desc.nozzle = 1;
    return static_cast<TController*>(driver.CreateController(desc));
}

}  // namespace pumps::kienzle
