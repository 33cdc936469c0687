// The terminal's ports over the running station: the fiscal register and
// the card manager of the station services, the station values from the
// data module and its tables, and the card results the data module hands
// the self-service terminal first.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "data/modules/front_db.h"
#include "station/app/power_monitor.h"
#include "station/logistics/fuel_delivery.h"
#include "station/data/device_results.h"
#include "station/terminal/pt_acceptor.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_money.h"

namespace devices {
class TBillAcceptor;
class TEcr;
struct TEcrEvent;
}  // namespace devices
namespace terminals {
struct TOpData;
}

namespace station {
class TCardReaderManager;
class TPowerEvents;
class TData;
class TStationServices;
}  // namespace station

namespace station::terminal {

// The self-service terminal's own exit asks what the operator's exit asks,
// as far as this program has it: no workstation connected to the link
// server (connectedWorkstations; absent: none), no pump busy, and no money
// in the bill acceptor (the cash inserted and not yet spent). A refusal is
// shown in the warning box "Предупреждение" and answers false.
std::function<bool()> PtExitGuard(TData& data, const TPtApp& app, std::function<int()> connectedWorkstations = {});

class TPtEcrPort final : public IPtRegister {
public:
    explicit TPtEcrPort(devices::TEcr* ecr) : ecr_(ecr) {}
    bool IsPresent() override;
    bool IsReady() override;
    bool HasZReportBuffer() override;
    void PrintZReportsFromBuffer() override;
    std::int32_t RegisterFuelSaleRec(const pumps::TFuelReceipt& receipt) override;

private:
    devices::TEcr* ecr_;
};

class TPtCardsPort final : public IPtCards {
public:
    explicit TPtCardsPort(TCardReaderManager& cards) : cards_(cards) {}
    ~TPtCardsPort() override;
    bool InitPending() override;
    std::int32_t LoyaltyTerminal() override;
    std::vector<TPtCardPayment> PaymentsAll() override;
    bool TermSupportsBonusCards(std::int32_t terminal) override;
    std::int32_t QueryMaxBonusDose(std::int32_t terminal, std::int32_t productCode, double price) override;
    std::int32_t MaxBonusDoseOf(std::int32_t tranId) override;
    void ProductDiscount(std::int32_t terminal, std::int32_t productCode, std::uint8_t& kind, double& value) override;

private:
    TCardReaderManager& cards_;
    // The query records live until their result is read.
    std::map<std::int32_t, std::unique_ptr<terminals::TOpData>> queries_;
};

// The station values the terminal reads from the data module and the
// configuration row (MaxDozeDigits, BonusParams) and whether the advance
// coupon of the code exists.
TPtStation ReadPtStation(TData& data, std::int32_t advanceCouponCode);

// The card results go to the terminal before the station's own handling;
// the terminal has no card operation windows, so the rest is the
// station's own (fiscal receipts and other workstations' records to the
// card manager).
class TPtCardResults final : public TStationCardResults {
public:
    TPtCardResults(TData& data, TPtApp& app) : TStationCardResults(data), app_(app) {}
    void SelfService(const TTranResult& r, bool& messageShown) override;

private:
    TPtApp& app_;
};

// The advance receipts and the banknote report on the station's register;
// the outcome of the advance receipt it queued is told by OnEcrEvent.
class TPtMoneyEcrPort final : public IPtMoneyRegister {
public:
    explicit TPtMoneyEcrPort(devices::TEcr* ecr) : ecr_(ecr) {}
    bool RegisterAdvance(rtl::Currency amount) override;
    void PrintNonFiscalDoc(const std::string& title, const std::vector<std::string>& lines) override;
    // An advance receipt's outcome to the money path; a printed fuel
    // receipt's identity to the job that starts at its fuelling point.
    void OnEcrEvent(const devices::TEcrEvent& event, TPtMoney& money);

private:
    devices::TEcr* ecr_;
    std::int32_t advanceTid_ = 0;
};

// The terminal's money path over the running station: the store in the
// front database (front.db3 here on the main computer, prepared at every
// start; through the SQLite server elsewhere), the workstation's bill
// acceptor from its "Devices" row, the register, the shop and station event
// logs and the pumps' job notices. Made before the application's Create()
// and freed after the application's last use; Recover() once the
// application stands at its first state.
class TPtStationMoney {
public:
    // dbDir: the station's database folder (front.db3 of the main computer).
    TPtStationMoney(TData& data, TStationServices& services, TPtApp& app, TPtAcceptorWaits waits, std::string dbDir);
    ~TPtStationMoney();
    TPtStationMoney(const TPtStationMoney&) = delete;
    TPtStationMoney& operator=(const TPtStationMoney&) = delete;

    // Nothing when the store could not be opened (the terminal then takes
    // no money: no cash method, its money screens not ready).
    TPtMoney* Money() { return money_.get(); }
    devices::TBillAcceptor* Acceptor() { return acceptor_.get(); }
    void Recover();
    // From a timer: what the store could not take is written again.
    void Poll();

private:
    TData& data_;
    TPtApp& app_;
    data::TFrontDbPtr store_;
    std::unique_ptr<devices::TBillAcceptor> acceptor_;
    std::unique_ptr<TPtAcceptorPort> acceptorPort_;
    TPtMoneyEcrPort ecrPort_;
    std::unique_ptr<TPtMoney> money_;
    std::unique_ptr<TPtJobNotices> notices_;
    pumps::IJobNotices* previousNotices_ = nullptr;
};

// The service screens' work over the running station: a new price into
// "ProdStat" and the data module's reload of the prices (the pumps, the
// event log and the other workstations hear of it), the register's and
// the bill acceptor's diagnostics, and the terminal's own running fuel
// deliveries (the waybills of the program's "inbox").
class TPtStationService final : public IPtService {
public:
    // acceptor: the workstation's bill acceptor when it has one.
    TPtStationService(TData& data, devices::TEcr* ecr, std::function<devices::TBillAcceptor*()> acceptor,
                      std::string waybillFolder);
    void SetProductPrice(std::int32_t productCode, double price) override;
    std::vector<std::string> DiagnosticsLines() override;
    logistics::TFuelDeliveries* Deliveries() override { return &deliveries_; }
    // The running deliveries' ticks (every 500 ms).
    void Tick();

private:
    TData& data_;
    devices::TEcr* ecr_;
    std::function<devices::TBillAcceptor*()> acceptor_;
    logistics::TFuelDeliveries deliveries_;
};

// The power monitor's notices at the terminal: a critical temperature or a
// failed temperature module leads the window to its warning, and the shift
// opening is refused while the mains failed or the temperature is
// critical. Poll() every 200 ms; the block is the monitor's shared segment
// (none: no notices but those given to Power()).
class TPtPowerMonitor {
public:
    TPtPowerMonitor(TPtApp& app, TStationServices& services, std::unique_ptr<TPowerMonitorBlock> block);
    ~TPtPowerMonitor();
    TPtPowerMonitor(const TPtPowerMonitor&) = delete;
    TPtPowerMonitor& operator=(const TPtPowerMonitor&) = delete;
    TPowerEvents& Power() { return *power_; }
    void Poll();

private:
    TPtApp& app_;
    TStationServices& services_;
    std::unique_ptr<TPowerEvents> power_;
    std::unique_ptr<TPowerMonitorBlock> block_;
};

// The receipt code key of nrpt.ini, else the built-in one.
std::optional<std::uint64_t> PtReceiptKey();

}  // namespace station::terminal
