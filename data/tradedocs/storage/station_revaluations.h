// The revaluations of the station program: the office's revaluation
// documents stored in the station's trade database as they arrive, priced
// on the station's own stock and prices, and posted and unposted on time
// by the one installer, all through the one revaluation storage class.
// The station's settings of the storage frame are made here: its own shop
// storage over the trade database, its station event log for the office
// events, ware operations always in that storage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/modules/trade_revaluations.h"
#include "data/tradedocs/storage/revaluation_installer.h"
#include "platform/rtl/datetime.h"

namespace data {

class TibcDatabase;
class TShopEventLog;
class TShopStorage;

// The document kind of a revaluation in the received-document record.
inline constexpr std::int32_t kReceivedRevaluationDocType = 2;

class TStationRevaluations {
public:
    // The database is not owned and must be connected; the log (none: no
    // records) receives the received-document and price change records.
    TStationRevaluations(TibcDatabase& db, TShopEventLog* stationLog);
    ~TStationRevaluations();
    TStationRevaluations(const TStationRevaluations&) = delete;
    TStationRevaluations& operator=(const TStationRevaluations&) = delete;

    // wareOps holds a document with the id.
    bool HasDocument(const std::string& docId);
    // Stores a document that arrived: priced on the station's stock and
    // prices (FillFromWares), dated with the stamp, stored unposted under a
    // new code, its receipt recorded. The new code.
    std::int32_t Store(const TRevaluationDoc& doc, rtl::TDateTime stamp);
    bool IsPosted(std::int32_t code);
    // The installer's check (CheckWareRevaluations).
    bool InstallDue(const TModalOperation& modal = {});

    TShopStorage& Storage() { return *storage_; }

private:
    std::unique_ptr<TShopStorage> storage_;
    TShopEventLog* log_;
};

// The store a loader of received documents hands revaluations to: the
// document file read, its id looked up in wareOps, and the document stored
// dated with the stamp (the start of the open shift on a station).
class TTradeRevaluationStore final : public IRevaluationStore {
public:
    // stamp: the date of a stored document; absent: now.
    TTradeRevaluationStore(TStationRevaluations& trade, std::function<rtl::TDateTime()> stamp)
        : trade_(trade), stamp_(std::move(stamp))
    {
    }
    std::string ReadDocument(const std::string& path) override;
    bool HasDocument(const std::string& docId) override { return trade_.HasDocument(docId); }
    // Only the document read last, and only under its own id: a document is
    // never stored under the id of another file.
    void StoreDocument(const std::string& docId) override;

private:
    TStationRevaluations& trade_;
    std::function<rtl::TDateTime()> stamp_;
    std::optional<TRevaluationDoc> read_;
};

}  // namespace data
