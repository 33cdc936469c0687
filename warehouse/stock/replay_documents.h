// What the slice builder needs of the goods documents while it replays and
// re-posts them, and nothing more: load one by kind and code, save it,
// send it to the office again, delete it, find and make the revaluation of
// a receipt, and the privilege of the document classes to deactivate and
// save outside their normal rules. The document storage of the warehouse
// fills it; tests give a double that keeps documents in memory.
//
// A document travels as one flat record whatever its kind, so that the
// corrections of each kind read the same way: the fields a kind does not
// have keep their defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace warehouse::stock {

// A component of an assembly line, at the self price the replay reached.
struct TReplayComponent {
    std::int32_t WareCode = 0;
    double Amount = 0;
    double SelfPrice = 0;
};

// One document line. Prices are in money (roubles), -1 when not given.
struct TReplayLine {
    std::int32_t WareCode = 0;
    double Quantity = 0;  // a stock count's counted quantity
    double SelfPrice = 0;
    double RetPrice = 0;     // a revaluation's new price
    double OldRetPrice = 0;  // receipts' old retail price; a revaluation's old price
    double IncPrice = 0;     // supplier receipts
    // Stock counts: the book quantity, the new self price (when one was
    // set) and the new retail price.
    double OldQuantity = 0;
    double NewSelfPrice = 0;
    bool WasSetNewSelfPrice = false;
    double NewRetPrice = 0;
    // Assembly lines: the components the self price was summed from, so
    // that a saved line keeps it; empty: the storage prices them itself.
    std::vector<TReplayComponent> Components;
};

// How a corrected document is sent to the office again.
enum class TOfficeSend {
    SaveToOffice,
    CorrectInOffice,
    DeleteAndCreateInOffice,
};

struct TReplayDoc {
    std::uint8_t Kind = 0;
    std::int32_t Code = -1;
    std::string DocNo;
    rtl::TDateTime DateTime{};
    bool IsReversed = false;
    std::string DocId;
    std::string SourceDocId;  // revaluations of a receipt, returns to supplier
    // Supplier receipts: the header's VAT rate, whether prices include VAT,
    // and the stored document sum.
    double VatRate = 0;
    bool VatIncluded = false;
    double DocSumm = 0;
    // Assembly documents: 0 cooking, 1 promo set production, 2 break-up.
    int AssembleType = 0;
    std::vector<TReplayLine> Lines;
};

class IReplayDocuments {
public:
    virtual ~IReplayDocuments() = default;
    // Loads the document of the kind (stock counts in absolute mode; the
    // assembly kinds 12 to 14 with their type); raises when it cannot.
    virtual TReplayDoc Load(std::uint8_t kind, std::int32_t code) = 0;
    // Saves the document's header and lines as they stand now.
    virtual void Save(const TReplayDoc& doc) = 0;
    virtual void SendToOffice(const TReplayDoc& doc, TOfficeSend how) = 0;
    // Deactivates the document, withdraws it from the office and deletes it.
    virtual void Delete(const TReplayDoc& doc) = 0;
    // The revaluation made for the document of this identifier.
    virtual std::optional<std::int32_t> FindRevaluationBySourceDocId(const std::string& docId) = 0;
    // Stores a new document (its code is -1), posts it and, when asked,
    // sends it to the office; gives its code.
    virtual std::int32_t CreateAndActivate(TReplayDoc& doc, bool sendToOffice) = 0;
    virtual int MaxRevaluationNoLength() = 0;
    // The privilege to deactivate and save outside the normal rules; nests.
    virtual void EnableHacks() = 0;
    virtual void DisableHacks() = 0;
};

}  // namespace warehouse::stock
