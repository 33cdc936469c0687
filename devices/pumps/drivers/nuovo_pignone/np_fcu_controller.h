// Nuovo Pignone dispensers behind a forecourt control unit (pump type 20):
// one TFCU object a port holds the unit's state and that of every pump
// behind it (up to 30); one controller a nozzle drives its pump through
// it. A controller's address is the pump number on the FCU.
//
// After start, or after ten failed cycles, the first poll of any pump
// initialises the FCU (every pump then needs its init again); each pump is
// initialised and gets its prices before it is polled for its status. A
// pump the FCU calls uninitialised ("1") is initialised again.
//
// A fuelling: preset (money, also for a volume: its cost) and authorise,
// "ou" while delivering, "oc" when done; the transaction is confirmed by a
// stop and a transaction read.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/nuovo_pignone/np_fcu_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace core {
class TComChannel;
}

namespace pumps::nuovo_pignone::fcu {

constexpr int kPumps = 30;
constexpr int kNozzles = 8;
constexpr std::int32_t kFcuMaxDoseMl = 999990;

// The FCU reports a status other than "0".
class EFCUError : public core::EDriverError {
public:
    EFCUError(std::string message, std::uint8_t status) : core::EDriverError(std::move(message), -1), status_(status) {}
    std::uint8_t Status() const { return status_; }

private:
    std::uint8_t status_;
};

// The pump reports a fault.
class EPumpError : public rtl::Exception {
public:
    EPumpError(std::string message, std::uint8_t status) : rtl::Exception(std::move(message)), status_(status) {}
    std::uint8_t Status() const { return status_; }

private:
    std::uint8_t status_;
};

class EPumpNotRespondingError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TFCU {
public:
    explicit TFCU(core::TComChannel* port);

    // One exchange: the answer (checked) for the request.
    std::string Exchange(int cod, int dn, const std::string& data = {});
    bool Service(int pump, int nozzle);
    void InitFcu();
    void InitPump(int pump, int nozzle);
    void SendPrices(int pump);
    void SetPrice(int pump, int nozzle, Currency money);
    TFcuStatus ReadStatus(int pump);
    void Stop(int pump);
    void Resume(int pump);
    void Start(int pump, int nozzle, Currency money, std::int32_t volumeMl, bool byMoney);
    void Authorise(int pump);
    std::int32_t ReadTransaction(int pump);
    std::int64_t GetTotal(int pump, int nozzle);
    bool CountError();
    void SetPort(core::TComChannel* port) { port_ = port; }
    core::TComChannel* Port() const { return port_; }

    bool FcuInitNeeded = true;
    std::array<bool, kPumps + 1> PumpInitNeeded{};
    std::array<int, kPumps + 1> NozzleCount{};
    std::array<std::array<std::int64_t, kNozzles + 1>, kPumps + 1> Totals{};
    std::array<bool, kPumps + 1> TotalsRead{};
    std::array<std::array<Currency, kNozzles + 1>, kPumps + 1> Prices{};
    std::array<bool, kPumps + 1> PricesNeeded{};
    std::array<bool, kPumps + 1> SingleNozzle{};
    // A single-nozzle pump configured with another nozzle than 0: its
    // controllers stop with this text instead of the program.
    std::array<std::string, kPumps + 1> ConfigError{};
    int MessageNumber = 0;
    int ErrorCount = 0;
    std::int32_t byteTimeoutMs = 50;
    // The wait for an answer's first byte; 0: the command's own (tests
    // shorten it).
    std::int32_t firstByteTimeoutMs = 0;

private:
    std::string Receive(std::int32_t firstTimeoutMs);

    core::TComChannel* port_;
};

class TNpgnWithFCUPumpDriver : public TPumpDriver {
public:
    TNpgnWithFCUPumpDriver(core::TComChannel* port, const std::string& params);
    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kFcuMaxDoseMl); }
};

extern const PumpDriverClass kNpgnWithFCUPumpDriverClass;

// The port's FCU (its port replaced by the given one); made on first use,
// freed when its last controller goes.
TFCU* AcquireFCU(core::TComChannel* port);
void ReleaseFCU(TFCU* fcu);
int FCUCount();

class TNpgnWithFCUPumpController : public TPumpControllerLocal {
public:
    explicit TNpgnWithFCUPumpController(TPumpDriver* driver);
    ~TNpgnWithFCUPumpController() override;
    void Init(const PumpControllerDesc& desc, const TPumpDriver& driver);

    void PollDevice() override;
    void DoStart() override;
    void DoAcquireCounter() override;
    void CounterRead() override;

    TFCU* Fcu() const { return fcu_; }
    int CounterRetries = 0;
    int NotResponding = 0;
    bool Started = false;
    bool StartWithNozzleUp = false;

private:
    void Cycle(TFCU& fcu);
    void Finish(TFCU& fcu, bool& bl, bool ou);

    TFCU* fcu_ = nullptr;
};

}  // namespace pumps::nuovo_pignone::fcu
