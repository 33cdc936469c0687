// The forecourt model of one workstation: product states, tanks, pumps and
// fuelling points (created in that order), the site record, the services
// of the layers around it, and the flag the data module sets while it
// replays stored sales. Main thread only: the controllers below the pumps
// are reached through their own locked operations.
//
// The data module builds it at configuration load; tests build as many as
// they like, each with its own services.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "devices/pumps/forecourt_services.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/grad_data.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"

namespace pumps {

// Station settings the model reads (RudCfg).
struct TForecourtConfig {
    std::int32_t calmLevelMinutes = 1;     // CbrCalmLevelMinutes, at least 1
    std::int32_t lmDataPeriodSeconds = 0;  // LmDataPeriodSeconds
    bool logCgd = false;                   // the command-line switch LogCgd
    std::string gradFilePath;              // grad.dat in the data folder
    std::int32_t botModeStartTimeout = 0;  // BotModeStartTimeout, seconds; 0 off
    bool closeTermTransOnStop = false;     // CloseTermTransOnStop
    std::int32_t minRetCheckDoze = 0;      // MinRetCheckDoze, ml
    std::int32_t retCheckType = 0;         // RetCheckType: 1 returns off
    std::int32_t retCheckKind = 0;         // RetCheckKind: 0 part, 1 whole receipt, 2 ask
    std::uint32_t bonusParams = 0;         // BonusParams: bit 2 asks before dropping a bonus card
    // DozeRoundTypeByLitrCalc: rounding to whole litres (0 half up, 1 half
    // to even, 3 up, others down).
    std::int32_t doseRoundTypeByLitre = 0;
    std::int32_t disableRestartTimeout = 0;  // DisableRestartTimeout, seconds; 0 off
    std::int32_t measurerCheckType = 0;      // MeasurerCheckType: 1..4 receipts of technological output
};

class TForecourt : public data::IForecourtModel {
public:
    TForecourt() = default;
    TForecourt(const TForecourt&) = delete;
    TForecourt& operator=(const TForecourt&) = delete;
    ~TForecourt() override;

    TForecourtSite site;
    TForecourtServices services;
    TForecourtConfig config;
    // Set while stored sales are handed to the model: the pumps book them
    // and stop there.
    bool replayingSales = false;

    TProductList products;
    TTankList tanks;
    TPumpList pumps;
    TFuelingPoints fuelingPoints{*this};

    IForecourtData& Data() { return DataOf(services); }
    // grad.dat, opened on the first record.
    TGradDataFile& GradFile();

    // ---- Station-wide operations (forecourt_operations.cpp) ----
    // Reads every pump's totaliser (at most 30 s) and writes the pump
    // counters record; a call while one reads returns at once.
    void RequestPumpCounters(bool manual);
    // On the main computer every pump driver stops all its pumps and the
    // stop-all record is written; elsewhere the main workstation is asked.
    void EmergencyStopAllPumps();
    // Every pump with a job is stopped and its job closed.
    void StopAllBusyPumps();
    // Sends the product prices to the price displays.
    void RefreshPriceDisplays();
    // The data module's measurements first, then every tank's mass balance
    // and every product's average density.
    void RecalcTanksAndProducts();
    // The main workstation's notice about a tank's calibration-point flag.
    void SetTankCalibrationDue(std::int32_t tankNo, std::uint8_t flag);
    // Locked tanks start no output; a pump's start waits until its tank is
    // free again.
    void LockTank(std::int32_t tankNo) { lockedTanks_.insert(tankNo); }
    void UnlockTank(std::int32_t tankNo) { lockedTanks_.erase(tankNo); }
    bool IsTankLocked(std::int32_t tankNo) const { return lockedTanks_.count(tankNo) != 0; }
    // An open pump panel's order is paid with that coupon.
    bool IsCouponInUse(std::int32_t couponKind, std::int32_t series, std::int32_t number);

    // ---- Deferred card operations (forecourt_card_refunds.cpp) ----
    // A reader that offers no refund without the card, or has no data for
    // one.
    void ShowRefundNotSupported(std::int32_t reader, bool lnr, bool noData);
    // Completes a deferred refund: record, slips, refund receipt, message;
    // false when it was not performed (the operator may delete it then).
    bool CompleteDeferredRefund(const TDeferredRefund& refund, bool performed, bool inform);
    // The reader's cash-card records waiting in state 2 that no job works
    // on (all with takeAll), not yet taken; the number kept.
    std::int32_t CollectPendingRefunds(std::int32_t reader, bool takeAll, std::vector<TCashCardTranRecord>& list);
    std::int32_t CountCardTransactions(bool takeAll);
    bool RegisterCardTransaction(std::int32_t reader, const TCashCardTranRecord& record);
    std::int32_t RegisterPendingCardTransactions();
    // The registered transactions whose result has not come yet.
    std::size_t RegisteredCardTransactionCount() const { return pendingCardTransactions_.size(); }
    // The result of a registered transaction's operation, by the id the
    // card manager gave it: the transaction is no longer in use and the
    // application is told; false when no registered transaction has it.
    bool NotifyCardTransaction(std::int32_t resultId, bool success);
    // The transaction is registered or a running job works on it.
    bool IsCardTransactionInUse(std::int32_t tranNo);

    // The event log's view.
    std::vector<data::IEventPump*> Pumps() override;
    std::vector<data::IEventTank*> Tanks() override;
    std::vector<data::IEventProduct*> Products() override;

private:
    std::unique_ptr<TGradDataFile> gradFile_;
    bool readingCounters_ = false;
    std::set<std::int32_t> lockedTanks_;
    // A deferred transaction handed to the card manager: its reader, its
    // record and the id of the operation whose result completes it.
    struct TRegisteredCardTran {
        std::int32_t reader = 0;
        TCashCardTranRecord record;
        std::int32_t resultId = -1;
    };
    // By the reader's transaction number.
    std::map<std::int32_t, TRegisteredCardTran> pendingCardTransactions_;
};

}  // namespace pumps
