// The revaluations as the workstation joins them on the main computer of a
// station with a shop on the trade database: the trade database opened,
// the station's revaluation storage over it writing to the event log, its
// store stamped with the open shift's start, and the join of the loader and
// the check timer (station_commands.h) over the one installer.
#pragma once

#include <functional>
#include <memory>

#include "data/modules/trade_revaluations.h"
#include "data/tradedocs/storage/station_revaluations.h"
#include "station/app/station_commands.h"

namespace data {
class TibcDatabase;
class TShopEventLog;
}

namespace station {

class TData;

// What the program gives the joined revaluations: the check timer (on or
// off), a call run later on the main thread, and the notice that ware
// prices changed.
struct TRevaluationJoinHooks {
    std::function<void(bool on)> checkTimer;
    std::function<void(std::function<void()>)> queue;
    std::function<void()> pricesChanged;
};

// The revaluations of the program and what they run on, owned together.
struct TJoinedRevaluations {
    std::unique_ptr<data::TibcDatabase> db;
    std::unique_ptr<data::TStationRevaluations> trade;
    std::unique_ptr<data::TTradeRevaluationStore> store;
    std::unique_ptr<TRevaluationJoin> join;
    ~TJoinedRevaluations();
};

// Joined only on the main computer of a station with shop support whose
// trade database is configured and opens; null otherwise (a database that
// is configured but does not open is logged). Documents are taken from the
// office's inbound user files only with the option AutoAcceptRevaluations.
std::unique_ptr<TJoinedRevaluations> JoinTradeRevaluations(TData& data, data::TShopEventLog* log,
                                                           TRevaluationJoinHooks hooks);

}  // namespace station
