// The IFSF pump driver and controller base; see the header.
#include "devices/pumps/ifsf_pump.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "devices/pumps/lon_adapter.h"
#include "devices/pumps/pump_types.h"
#include "platform/rtl/format.h"

namespace pumps {

namespace {

// Links pump controllers to dispenser drivers held in one process-wide list, looked up by node and
// adapter. CreateController takes the adapter first, then finds or makes the dispenser driver and
// links the two both ways under DspLock. RemoveController and the destructor undo the links, and a
// dispenser driver goes once it has no controllers left. A controller does its state,
// lifted-nozzle and totaliser work through DspDriver, and a null pointer there gives a neutral
// answer or no action.
constexpr int kLogicalNozzleTotal = 20;  // Log_Noz_Vol_Total
constexpr int kLogNozState = 21;         // Log_Noz_State

// The dispenser drivers of every IFSF pump driver; the poller thread and
// the loading thread both reach it.
std::recursive_mutex& DspLock()
{
    // Recursive because CreateController holds it while it calls FindDspDriver, which locks it
    // again.
    static std::recursive_mutex lock;
    return lock;
}

// Call with DspLock held. The list owns the drivers, so erasing an entry destroys the driver
// behind any raw pointer to it.
std::vector<std::unique_ptr<TDspDriver>>& DspDrivers()
{
    static std::vector<std::unique_ptr<TDspDriver>> drivers;
    return drivers;
}

// Drops the controller from its dispenser driver, and the driver when it
// was its last.
void Detach(TIfsfPumpController* c)
{
    std::lock_guard<std::recursive_mutex> l(DspLock());
    TDspDriver* d = c->DspDriver;
    // A controller that was never attached, or is already detached, has nothing to undo.
    if (d == nullptr) return;
    d->Controllers.erase(std::remove(d->Controllers.begin(), d->Controllers.end(), c), d->Controllers.end());
    c->DspDriver = nullptr;
    if (!d->Controllers.empty()) return;
    auto& list = DspDrivers();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == d; }), list.end());
}

int WholeNumber(const std::string& text)
{
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole text must be consumed: "12a" stops after 2 of 3 characters and raises, and so do
    // an empty or out-of-range text, for which stoi throws.
    if (used == 0 || used != text.size()) {
        core::Raise(core::EDriverError(rtl::Format("'%s' is not a valid integer value", {text}), core::kDrvErrBadData));
    }
    return value;
}

}  // namespace

// The lock ends with the call, so a caller that goes on to use the result holds DspLock around
// both, as CreateController does.
TDspDriver* FindDspDriver(int node, const TPcltaDriver* adapter)
{
    std::lock_guard<std::recursive_mutex> l(DspLock());
    for (const auto& d : DspDrivers()) {
        if (d->Node == node && d->Adapter == adapter) return d.get();
    }
    return nullptr;
}

// ---- TIFSFPumpDriver

TIFSFPumpDriver::TIFSFPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params) {}

TIFSFPumpDriver::~TIFSFPumpDriver()
{
    // Controllers that were never removed still hold dispenser drivers on
    // this adapter; they go before the adapter does.
    {
        std::lock_guard<std::recursive_mutex> l(DspLock());
        auto& list = DspDrivers();
        for (const auto& d : list) {
            // A dispenser driver can also serve controllers of another pump driver on the same
            // adapter; those links stay.
            std::erase_if(d->Controllers, [&](TIfsfPumpController* c) { return c->Driver() == this; });
        }
        std::erase_if(list, [&](const auto& d) { return d->Adapter == Adapter && d->Controllers.empty(); });
    }
    if (Adapter != nullptr) ReleaseLtaDriver(Adapter);
}

void TIFSFPumpDriver::TakeAdapter()
{
    // Taking it just once keeps the single release in the destructor balanced.
    if (Adapter == nullptr) Adapter = GetLtaDriver(GetParam("drv", "OLDV"), GetParam("dev", "LON1"));
}

void TIFSFPumpDriver::Open(int /*portNumber*/)
{
    TakeAdapter();
    // Another user of the shared adapter may have opened it already; its identity is then left
    // alone.
    if (Adapter->IsOpened()) return;
    Adapter->SetDestination(2, 1, {}, {0x01}, 0);
    Adapter->Open();
}

std::unique_ptr<TDspDriver> TIFSFPumpDriver::CreateDspDriver(int node) { return std::make_unique<TDspDriver>(node); }

TPumpControllerLocal* TIFSFPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    std::unique_ptr<TIfsfPumpController> controller = NewController(desc);
    // The controllers come before Open: their dispenser drivers are found
    // and made on the adapter they will talk through.
    TakeAdapter();
    TDspDriver* dsp = nullptr;
    {
        // Held from the search to the insertion, so two threads cannot both miss a node and make
        // two drivers for it.
        std::lock_guard<std::recursive_mutex> l(DspLock());
        dsp = FindDspDriver(desc.fuelingPoint, Adapter);
        if (dsp == nullptr) {
            // Parsed before anything is made, so a bad dtn raises with the list unchanged.
            const int group = WholeNumber(GetParam("dtn", "1"));
            std::unique_ptr<TDspDriver> made = CreateDspDriver(desc.fuelingPoint);
            made->Adapter = Adapter;
            made->TrGroupByte = static_cast<std::uint8_t>(group);
            dsp = made.get();
            DspDrivers().push_back(std::move(made));
        }
        // Init comes before the links: if it throws, no dispenser driver is left pointing at a
        // destroyed controller.
        controller->Init(desc);
        controller->DspDriver = dsp;
        dsp->Controllers.push_back(controller.get());
    }
    return AddController(std::move(controller));
}

void TIFSFPumpDriver::RemoveController(TPumpControllerLocal* controller)
{
    // Unlinked first, while the controller is still there to be read.
    if (auto* c = dynamic_cast<TIfsfPumpController*>(controller)) Detach(c);
    TPumpDriver::RemoveController(controller);
}

// ---- TIfsfPumpController

TIfsfPumpController::TIfsfPumpController(TIFSFPumpDriver* driver) : TPumpControllerLocal(driver) {}

std::string TIfsfPumpController::GetIdent() const
{
    if (DspDriver == nullptr) return rtl::Format("??.%d.%d", {GetFpNumber(), GetNozzleNumber()});
    return rtl::Format("%d.%d.%d", {DspDriver->Node, GetFpNumber(), GetNozzleNumber()});
}

int TIfsfPumpController::NozzleMask() const
{
    const int nozzle = GetNozzleNumber();
    // Nozzle 3 gives 1 << 2 = 4; nozzle number 0 has no bit and gives 0.
    return nozzle >= 1 ? 1 << (nozzle - 1) : 0;
}

int TIfsfPumpController::GetFpState() const
{
    return DspDriver != nullptr ? DspDriver->GetFpState(GetFpNumber()) : 254;
}

void TIfsfPumpController::SetFpState(int value)
{
    if (DspDriver != nullptr) DspDriver->SetFpState(GetFpNumber(), value);
}

std::int32_t TIfsfPumpController::GetLiftedNozzle()
{
    LockGuard lock(*this);
    if (DspDriver == nullptr) return 0;
    TDeviceDb* fp = DspDriver->FpDb(GetFpNumber());
    if (fp == nullptr || !fp->IsValid(kLogNozState)) return 0;
    // One bit per nozzle, the lowest winning: on fuelling point 2 a mask of 0x06 stops at i = 1
    // and gives address 22. No valid state gives 0, the same answer as no nozzle lifted.
    const std::int64_t mask = fp->GetInt(kLogNozState) & 0xFF;
    for (int i = 0; i < 8; ++i) {
        if (mask & (1 << i)) return NozzleAddress(i + 1);
    }
    return 0;
}

void TIfsfPumpController::CounterRead()
{
    if (DspDriver == nullptr) return;
    std::lock_guard<std::recursive_mutex> l(DspDriver->Lock);
    // The total is fetched only while the pump is at rest, a reading is wanted and the link is up;
    // otherwise CounterState stays as it is for a later call.
    if ((State != psIdle && State != psInactive) || CounterState != pcsAcquiring || DspDriver->Idle == 0 ||
        !DspDriver->LinkUp()) {
        return;
    }
    TDeviceDb* nozzle = DspDriver->NozzleDb(GetFpNumber(), GetNozzleNumber());
    if (nozzle == nullptr) return;
    if (nozzle->IsValid(kLogicalNozzleTotal)) {
        // Rounded, not truncated, so a product such as 12344.9999 still becomes 12345.
        Totaliser = std::llround(nozzle->GetDouble(kLogicalNozzleTotal) * 1000);
        CounterState = pcsReady;
        // Marks the total as used, so the next acquisition has to request a new one instead of
        // taking this one again.
        nozzle->Invalidate(kLogicalNozzleTotal);
    } else {
        // Takes at least two calls: this one asks, and a later one finds the value valid and
        // stores it.
        nozzle->RequestRead(kLogicalNozzleTotal);
    }
}

}  // namespace pumps
