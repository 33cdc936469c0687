// The forecourt model of one workstation: product states, tanks, pumps and
// fuelling points (created in that order), the site record, the services
// of the layers around it, and the flag the data module sets while it
// replays stored sales. Main thread only: the controllers below the pumps
// are reached through their own locked operations.
//
// The data module builds it at configuration load; tests build as many as
// they like, each with its own services.
#pragma once

#include <memory>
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

    // The event log's view.
    std::vector<data::IEventPump*> Pumps() override;
    std::vector<data::IEventTank*> Tanks() override;
    std::vector<data::IEventProduct*> Products() override;

private:
    std::unique_ptr<TGradDataFile> gradFile_;
    bool readingCounters_ = false;
};

}  // namespace pumps
