// Line pieces the extended drivers share; see the header.
#include "devices/pumps/drivers/extended/ex_line.h"

#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"

namespace pumps::extended {

namespace {

constexpr std::int64_t kRtsOnMicros = 3000;
constexpr std::int64_t kRtsOffMicros = 1500;
constexpr int kMaxErrorCount = 10;
constexpr int kReopenAtErrors = 5;

}  // namespace

void SendWithRts(core::TComChannel* port, const std::function<void()>& send)
{
    LineTiming& timing = CurrentLineTiming();
    auto* com = dynamic_cast<core::TComPort*>(port);
    const bool manual = com != nullptr && !port->AutoRS485();
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsOnMicros);
    }
    try {
        send();
    } catch (...) {
        if (manual) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsOffMicros);
        }
        throw;
    }
    if (manual) {
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsOffMicros);
    }
}

void ReopenAtFifthError(int errorCount, core::TComChannel* port, const std::function<void(const std::string&)>& log)
{
    if (errorCount != kReopenAtErrors) return;
    if (auto* com = dynamic_cast<core::TComPort*>(port)) {
        try {
            com->Reopen();
        } catch (const std::exception& e) {
            log(std::string("reopen: ") + e.what());
        }
    }
}

void CountLineError(int& errorCount, core::TComChannel* port, const std::function<void(const std::string&)>& log)
{
    if (errorCount < kMaxErrorCount) ++errorCount;
    ReopenAtFifthError(errorCount, port, log);
}

}  // namespace pumps::extended
