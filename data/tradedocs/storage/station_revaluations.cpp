/*
 * Puts received price change documents into the station's trade database and lets the installer
 * post them in time. The constructor points the storage frame's global state at a storage owned
 * here, and the destructor takes it back. A file travels in two calls: ReadDocument parses and
 * holds it, then StoreDocument passes the held document to Store, which prices and saves it.
 */
#include "data/tradedocs/storage/station_revaluations.h"

#include "data/events/shop_event_log.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"

namespace data {

TStationRevaluations::TStationRevaluations(TibcDatabase& db, TShopEventLog* stationLog) : log_(stationLog)
{
    storage_ = std::make_unique<TShopStorage>(nullptr,
                                              [&db] { return std::make_unique<TFbShopStorageAdapter>(db); });
    std::string error;
    if (!storage_->Init(false, error))
        throw rtl::Exception("Хранилище магазина для переоценок не открыто: " + error);
    // Set last, after Init has succeeded: when a constructor throws, the destructor does not run,
    // and nothing here would take the pointer back out of the frame.
    SetStationParaDocs(storage_.get(), stationLog);
}

TStationRevaluations::~TStationRevaluations()
{
    // Another storage may have been set since; its settings are then left alone.
    if (ShopStorageOrNull() == storage_.get())
        ResetParaDocs();
}

bool TStationRevaluations::HasDocument(const std::string& docId)
{
    return IntOf(storage_->SelectValue(kWareOpsHasDocument, {docId})) > 0;
}

std::int32_t TStationRevaluations::Store(const TRevaluationDoc& doc, rtl::TDateTime stamp)
{
    TRevaluationParaDoc stored;
    stored.docNo = doc.docNo;
    stored.docID = doc.docId;
    stored.createdAt = stamp;
    stored.dateOfCommencement = doc.commencement;
    stored.expiryDate = doc.expiry;
    stored.setAtOnce = doc.setAtOnce;
    for (const TRevaluationLine& line : doc.lines) {
        TRevaluationDetail& detail = stored.GetDetails().AddDetail();
        detail.wareCode = line.wareCode;
        detail.newPrice = line.newPrice;
        detail.charge = line.charge;
    }
    // The prices and stock of the station, not the office's.
    stored.FillFromWares();
    stored.SaveToDB();
    // Recorded after the save, so a save that throws leaves no receipt.
    if (log_)
        log_->LogDocReceived(RevaluationDocNumber(doc.docId), kReceivedRevaluationDocType);
    return stored.code;
}

bool TStationRevaluations::IsPosted(std::int32_t code)
{
    return IntOf(storage_->SelectValue("select isComplete from wareOps where code = ? and opType = 2", {code})) == 1;
}

bool TStationRevaluations::InstallDue(const TModalOperation& modal) { return CheckWareRevaluations(modal); }

std::string TTradeRevaluationStore::ReadDocument(const std::string& path)
{
    // Dropped first, so a file that fails to load does not leave the previous document ready to
    // store.
    read_.reset();
    read_ = LoadRevaluationDoc(path);
    return read_->docId;
}

void TTradeRevaluationStore::StoreDocument(const std::string& docId)
{
    if (!read_ || read_->docId != docId)
        throw rtl::Exception("Документ переоценки " + docId + " не был прочитан");
    // Emptied before Store runs: a second store of one read raises, and after a failed store the
    // file has to be read again.
    TRevaluationDoc doc = std::move(*read_);
    read_.reset();
    trade_.Store(doc, stamp_ ? stamp_() : rtl::Now());
}

}  // namespace data
