/*
 * Opens the shop's trade database and stacks the storage, the store and the join on it, bottom up,
 * since each layer uses the one below. A database or storage that fails is logged and gives null,
 * with the parts made so far released. The join reaches the station, the installer and the
 * program's timer through the callbacks in its ports.
 */
#include "station/app/trade_revaluation_join.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/search_paths.h"
#include "data/firebird/ib_database.h"
#include "station/data/station_data.h"

namespace station {

TJoinedRevaluations::~TJoinedRevaluations()
{
    // The join and the store use the trade part, which uses the database.
    join.reset();
    store.reset();
    trade.reset();
    db.reset();
}

std::unique_ptr<TJoinedRevaluations> JoinTradeRevaluations(TData& data, data::TShopEventLog* log,
                                                           TRevaluationJoinHooks hooks)
{
    // Not an error, so nothing is logged; the same holds for an empty path below.
    if (!data.IsMainComputer() || !core::ShopSupport())
        return nullptr;
    std::string path;
    try {
        path = core::GetFirebirdDBParams(false);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Переоценки не подключены: ") + e.what());
        return nullptr;
    }
    if (path.empty())
        return nullptr;
    auto joined = std::make_unique<TJoinedRevaluations>();
    try {
        joined->db = data::OpenTradeDatabase(path);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Переоценки не подключены: база данных магазина не открыта: ") + e.what());
        return nullptr;
    }
    try {
        joined->trade = std::make_unique<data::TStationRevaluations>(*joined->db, log);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Переоценки не подключены: ") + e.what());
        return nullptr;
    }
    TData* station = &data;
    // The stamp is worked out at each call, so it follows the shift; a shift without a start time
    // gives the current time.
    joined->store = std::make_unique<data::TTradeRevaluationStore>(
        *joined->trade, [station] { return station->Shift().startTime.value_or(rtl::Now()); });
    TRevaluationPorts ports;
    ports.store = joined->store.get();
    ports.shiftOpen = [station] { return station->IsRelayInProgress(); };
    // The ports keep plain pointers to the store and the storage. Handing the owner to the caller
    // does not move these heap objects, but the station data must outlive the result.
    data::TStationRevaluations* trade = joined->trade.get();
    ports.install = [trade] { return trade->InstallDue(); };
    ports.checkTimer = std::move(hooks.checkTimer);
    ports.pricesChanged = std::move(hooks.pricesChanged);
    ports.queue = std::move(hooks.queue);
    ports.atShiftStartOnly = [] { return core::RevaluateAtRelayStartOnly(); };
    std::string inbound;
    if (core::AutoAcceptRevaluations()) {
        // Without the option the folder stays empty.
        inbound = core::UserInboundDirName();
        if (inbound.empty())
            inbound = core::RudPath() + "inbox/usr";
    }
    joined->join = std::make_unique<TRevaluationJoin>(std::move(ports), inbound);
    return joined;
}

}  // namespace station
