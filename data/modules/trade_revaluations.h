// Revaluations (retail price changes of wares) as the office sends them:
// the document file the loader of received documents reads, the store it
// hands a document to, and the opening of the trade database the
// installation names. Storing, posting and the installer of due
// revaluations are the revaluation storage's (data/tradedocs/storage).
//
// The document file is the trade document file of the warehouse program
// ("tradeDoc" XML, header signature "Reval"), read by the one reader of
// that file (data/tradedocs). The file comes from outside: anything
// malformed raises ERevaluationDocError and nothing of it is stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace data {

class TibcDatabase;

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

// The trade database the installation's Firebird settings name, opened
// with their login (a file on this computer only, through the station's
// local server when it is shared); raises when it cannot be opened.
std::unique_ptr<TibcDatabase> OpenTradeDatabase(const std::string& path);

}  // namespace data
