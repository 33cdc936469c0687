// ADAST dispensers (pump type 2): the driver with its table of unit prices
// per address and nozzle, and the controller of one nozzle.
//
// One poll, holding the port: the stop request while stopping, else the
// status request; the answer is handled by its kind:
//   status       nozzle state, the state moves of the status digit
//   'Q'          the dispenser asks to release a lifted nozzle: prices
//                (with "ups") or the enable with the order and prices
//   'R'          a running transaction: volume, output, overflow
//   'a'          a finished transaction: final volume, end state, confirm
// Five failures in a row reopen the port, more than ten lose the link; the
// next frame received restores it.
//
// The lifted nozzle of an address is kept per line (port and address), so
// two lines with dispensers at the same addresses never see each other's
// nozzles.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/pumps/drivers/adast/adast_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::adast {

class TAdastPumpDriver : public TPumpDriver {
public:
    TAdastPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(9999000); }
    void StopAll() override;

    void SetNozzlePrice(int address, int nozzle, rtl::Currency price);
    // One currency unit when none is stored.
    rtl::Currency GetNozzlePrice(int address, int nozzle) const;

private:
    std::map<int, std::map<int, rtl::Currency>> prices_;
};

extern const PumpDriverClass kAdastPumpDriverClass;

// The nozzle of an address on a line whose status is 3 or 4 (0 none).
int LiftedNozzleOf(const core::TComChannel* port, int address);
void SetLiftedNozzle(const core::TComChannel* port, int address, int nozzle);
void ClearLiftedNozzles();

class TAdastPumpController : public TPumpControllerLocal {
public:
    explicit TAdastPumpController(TAdastPumpDriver* driver);

    void Init(const PumpControllerDesc& desc);

    std::int32_t GetLiftedNozzle() override;
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    bool IsCustomerStartEnabled() override;
    void PollDevice() override;
    void DoReset() override;
    void DoStop() override;
    void DoSetPrice() override;
    void DoAcquireCounter() override;
    void CounterRead() override {}

    bool SendFrame(const TAdastFrame& frame);
    std::unique_ptr<TAdastFrame> ReceiveFrame();
    bool ReceiveAndHandle();
    void HandleStatus(const TStatusResponseFrame& answer);
    void HandleAuthorisation(const TTransEnableResponseFrame& answer);
    void HandleTransactionInfo(const TTransInfoResponseFrame& answer);
    void HandleTransactionEnd(const TTransEndResponseFrame& answer);
    // The own status digit of a status answer (-1 for a global one) and the
    // nozzle state it gives; also the line's lifted nozzle.
    int UpdateNozzleState(const TStatusResponseFrame& answer);

    int FailCount = 0;
    bool TransactionClosed = true;
    bool OldProtocol = false;
    bool PriceBeforeStart = false;
    bool CustomerStartSupport = false;
    bool CustomerStartPrepay = false;
    std::int32_t CustomerStartVolume = 0;
    std::int64_t CustomerStartMoney = 0;  // 1/10000 of the currency unit
    // The wait for an answer's first byte. A simulated dispenser answers
    // from a thread that a loaded machine may run later than the line's
    // 21 ms; its tests lengthen the wait.
    std::int32_t FirstByteMs = kFirstByteMs;

private:
    void CountFailure();
    void Log(int level, const std::string& text) const;
    std::vector<PriceEntry> Entries(const TTransEnableResponseFrame& answer) const;

    TAdastPumpDriver* driver_;
    TStatusRequestFrame status_;
    TStopRequestFrame stop_;
    TTransEnableRequestFrame enable_;
    TTransPEnableRequestFrame pEnable_;
    TConfirmTransactionRequestFrame confirm_;
    TSetPricesFrame prices_;
    TAdastFrame receive_;
};

}  // namespace pumps::adast
