// Revaluations (retail price changes of wares) in the Firebird trade
// database: the revaluation documents the office sends, stored as they
// arrive, and the installer that posts the stored revaluations whose
// commencement has come and unposts the temporary ones whose expiry has
// passed. Also what every program that takes these documents shares: the
// store a loader of received documents hands them to, the records the
// station's event log keeps of them, and the opening of the trade database
// the installation names.
//
// A revaluation is a row of wareOps with opType 2, its lines rows of
// waresInOps; posting sets each line's ware price (Wares.Price) to the new
// price and marks the row complete, unposting sets the old price back.
// Every value that comes from a document or a row is bound to its
// statement, never spliced into the text; the texts themselves are fixed.
//
// The document file is the trade document file of the warehouse program
// ("tradeDoc" XML, header signature "Reval"), read by the one reader of
// that file (data/tradedocs). The file comes from outside: anything
// malformed raises ERevaluationDocError and nothing of it is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace data {

class TibcDatabase;
class TShopEventLog;

NR_DECLARE_EXCEPTION(ERevaluationDocError, rtl::Exception);

struct TRevaluationLine {
    std::int32_t wareCode = 0;
    double quantity = 0;
    rtl::Currency oldPrice;
    rtl::Currency newPrice;  // negative: not set
    double charge = 0;       // percent
};

struct TRevaluationDoc {
    std::int32_t code = -1;
    rtl::TDateTime createdAt;
    std::string docNo;
    std::string docId;  // hexadecimal text, at most 16 digits
    rtl::TDateTime commencement{-1.0};  // -1: none
    rtl::TDateTime expiry{-1.0};        // -1: none
    bool setAtOnce = false;
    std::vector<TRevaluationLine> lines;
};

// The document of a file's text; ERevaluationDocError names what is wrong.
TRevaluationDoc ParseRevaluationDoc(std::string_view text);
// The same from a file (a file that cannot be read raises the stream error).
TRevaluationDoc LoadRevaluationDoc(const std::string& path);

// The number the event records carry for a hexadecimal document id.
std::int64_t RevaluationDocNumber(std::string_view docId);

// The new price of a line over the ware's current price: a set price of at
// least 0.001 stays, an unset one gives 0, a charge of at most 0.01 percent
// gives 0, else the base with the charge (rounded to 1/10000, halves to
// even).
rtl::Currency RevaluationNewPrice(const TRevaluationLine& line, rtl::Currency basePrice);

// What the station's event log records of revaluations; each may be empty.
struct TRevaluationEvents {
    // A document was received (its number).
    std::function<void(std::int64_t)> received;
    // A revaluation was posted or unposted: the begin record, one record
    // per line (old price, new price, quantity) and the end record.
    std::function<void(const TRevaluationDoc&)> priceChange;
};

// The revaluation part of the trade database.
class TTradeRevaluations {
public:
    explicit TTradeRevaluations(TibcDatabase& db, TRevaluationEvents events = {});

    // wareOps holds a document with the id.
    bool HasDocument(const std::string& docId);
    // Stores a document that arrived: each line takes the ware's current
    // stock as its quantity and its current price as the old price, the new
    // price from the line (RevaluationNewPrice); the document is dated with
    // the stamp, stored unposted under a new code and its receipt recorded.
    // The new code.
    std::int32_t Store(TRevaluationDoc doc, rtl::TDateTime stamp);
    // The stored revaluation with its lines; ERevaluationDocError when there
    // is none.
    TRevaluationDoc Load(std::int32_t code);
    // Posted or not.
    bool IsPosted(std::int32_t code);
    // Unposts the posted revaluations whose expiry has passed, then posts
    // the unposted ones whose commencement has come (and whose expiry has
    // not), by the database server's clock. True when any was. An error
    // stops the work there; what was done before it stays.
    bool InstallDue();

private:
    void SetPosted(std::int32_t code, bool posted);

    TibcDatabase& db_;
    TRevaluationEvents events_;
};

// Whether wareOps holds a document id: the id is the statement's one bound
// value, never spliced into the text.
inline constexpr const char* kWareOpsHasDocument = "select count(*) from WareOps where DocID = ?";

// The store a loader of received documents hands revaluations to.
class IRevaluationStore {
public:
    virtual ~IRevaluationStore() = default;
    // The document's id, or raises when the file is no revaluation document.
    virtual std::string ReadDocument(const std::string& path) = 0;
    // Whether wareOps holds the id (kWareOpsHasDocument).
    virtual bool HasDocument(const std::string& docId) = 0;
    // Stamps and stores the document read last, and logs its receipt.
    virtual void StoreDocument(const std::string& docId) = 0;
};

// The store over the trade database: the document file read, its id looked
// up in wareOps, and the document stored dated with the stamp (the start of
// the open shift on a station), its receipt through the revaluation events.
class TTradeRevaluationStore final : public IRevaluationStore {
public:
    // stamp: the date of a stored document; absent: now.
    TTradeRevaluationStore(TTradeRevaluations& trade, std::function<rtl::TDateTime()> stamp)
        : trade_(trade), stamp_(std::move(stamp))
    {
    }
    std::string ReadDocument(const std::string& path) override;
    bool HasDocument(const std::string& docId) override { return trade_.HasDocument(docId); }
    // Only the document read last, and only under its own id: a document is
    // never stored under the id of another file.
    void StoreDocument(const std::string& docId) override;

private:
    TTradeRevaluations& trade_;
    std::function<rtl::TDateTime()> stamp_;
    std::optional<TRevaluationDoc> read_;
};

// The revaluation records of the station's event log: the document
// received (type 2, a revaluation) and the price change of a posting or an
// unposting (begin, one record per line, end). No log: no records.
TRevaluationEvents RevaluationEventsOf(TShopEventLog* log);

// The trade database the installation's Firebird settings name, opened
// with their login (a file on this computer only, through the station's
// local server when it is shared); raises when it cannot be opened.
std::unique_ptr<TibcDatabase> OpenTradeDatabase(const std::string& path);

}  // namespace data
