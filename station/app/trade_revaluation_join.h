// The shop store of the revaluation documents (IRevaluationStore) over the
// station's Firebird trade database: the office's document file read, its
// id looked up in wareOps, and the document stored dated with the shift's
// start, its receipt in the station's event log. Posting and unposting
// (the installer) write their price change records there too.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/modules/trade_revaluations.h"
#include "station/app/station_commands.h"

namespace data {
class TibcDatabase;
class TShopEventLog;
}

namespace station {

class TData;

class TTradeRevaluationStore final : public IRevaluationStore {
public:
    // shiftStart: the start of the open shift.
    TTradeRevaluationStore(data::TTradeRevaluations& trade, std::function<rtl::TDateTime()> shiftStart)
        : trade_(trade), shiftStart_(std::move(shiftStart))
    {
    }
    std::string ReadDocument(const std::string& path) override;
    bool HasDocument(const std::string& docId) override { return trade_.HasDocument(docId); }
    // Only the document read last, and only under its own id.
    void StoreDocument(const std::string& docId) override;

private:
    data::TTradeRevaluations& trade_;
    std::function<rtl::TDateTime()> shiftStart_;
    std::optional<data::TRevaluationDoc> read_;
};

// The revaluation records of the station's event log: the document
// received (type 2, a revaluation) and the price change of a posting or an
// unposting (begin, one record per line, end).
data::TRevaluationEvents RevaluationEventsOf(data::TShopEventLog* log);

// The trade database the installation's Firebird settings name, opened
// with their login (a file on this computer only, through the station's
// local server when it is shared); raises when it cannot be opened.
std::unique_ptr<data::TibcDatabase> OpenTradeDatabase(const std::string& path);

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
    std::unique_ptr<data::TTradeRevaluations> trade;
    std::unique_ptr<TTradeRevaluationStore> store;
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
