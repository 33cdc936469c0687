// The goods document in memory: a header ("hat") and one line per ware,
// for every kind of document the warehouse program keeps (stock counts,
// postings, write-offs, revaluations, receipts, returns, transfers,
// requests, cashless expenditures, ware sets, reservations). The model
// knows nothing of a database: the warehouse's storage classes derive from
// these documents and give DoDBReverse/DoDBUnReverse and the event record
// their bodies; the operator workstation uses the model as it stands to
// read and write document files.
//
// Before changing anything, know that:
//   1. Amounts are doubles unless typed rtl::Currency; moments are day-count
//      date-times, -1 where a moment is unset.
//   2. The kinds are stored numbers (journals, drafts and the database use
//      them): never renumber them.
//   3. Every line list owns its lines; RemoveDetail hands a line back to the
//      caller, who then owns it.
//   4. The file form of a document (tradeDoc XML) is written and read by the
//      operations declared here and defined in trade_doc_xml.cpp; its value
//      notations are in trade_doc_xml.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace core {
class TXMLDocument;
class TXMLNode;
}  // namespace core

namespace data {

// Document errors; every failure of reading a document file is an
// EImportDocError.
NR_DECLARE_EXCEPTION(EDocError, rtl::Exception);
NR_DECLARE_EXCEPTION(EImportDocError, EDocError);
// The storage's refusals: a document in the wrong state for the step, and
// a stored document that is not there.
NR_DECLARE_EXCEPTION(EInvalidDocState, EDocError);
NR_DECLARE_EXCEPTION(EDocNotFound, EDocError);

// The document kinds, as stored.
using TDocKind = std::uint8_t;
inline constexpr TDocKind kDocInventory = 0;
inline constexpr TDocKind kDocReception = 1;
inline constexpr TDocKind kDocWriteOff = 2;
inline constexpr TDocKind kDocRevaluation = 3;
inline constexpr TDocKind kDocExtIncome = 4;
inline constexpr TDocKind kDocProviderReturn = 5;
inline constexpr TDocKind kDocIntIncome = 6;
inline constexpr TDocKind kDocMove = 7;
inline constexpr TDocKind kDocSales = 8;             // closed shifts, journal only
inline constexpr TDocKind kDocSalesCurrentShift = 9;  // the open shift, journal only
inline constexpr TDocKind kDocRequest = 10;
inline constexpr TDocKind kDocCashlessExpenditure = 11;
inline constexpr TDocKind kDocCooking = 12;
inline constexpr TDocKind kDocPromoSetProduction = 13;
inline constexpr TDocKind kDocPromoSetDissolution = 14;
inline constexpr TDocKind kDocReserving = 15;
inline constexpr TDocKind kDocInventoryABS = 16;
inline constexpr TDocKind kDocKindCount = 17;

// The display name of a kind ("" for a number outside 0..16).
std::string DocKindName(TDocKind kind);

// The 64-bit number of a hexadecimal document id (0 for an empty text);
// EDocError on a text that is not hexadecimal or longer than 16 digits.
std::int64_t DocIDtoInt64(std::string_view docId);

// The ware's current average cost price and retail price, as the
// warehouse's data module reads them for appends.
struct TWareSnapshot {
    double avgSelfPrice = 0;
    double price = 0;
};
using TWareSnapshotFn = std::function<TWareSnapshot(std::int32_t wareCode)>;

// ---- lines ----

class TTradeDocDetail {
public:
    virtual ~TTradeDocDetail() = default;
    // The signed change of the stock the line causes.
    virtual double QuantityDelta() const { return quantity; }

    std::int32_t wareCode = -1;
    double quantity = 0;
};

class TTypicalDetail : public TTradeDocDetail {
public:
    double selfPrice = 0;
    std::int32_t key = -1;  // the line's key in the storage, -1: not stored
    double retailPrice = 0;
    double vatValue = 0;
};

class TReversedTypicalDetail : public TTypicalDetail {
public:
    double QuantityDelta() const override { return -quantity; }
};

class TIntIncomeDetail : public TTypicalDetail {
public:
    double oldRetPrice = 0;
};

class TExtIncomeDetail : public TIntIncomeDetail {
public:
    double incPrice = 0;
    rtl::TDateTime expiryDate{0.0};
};

class TReceptionDetail : public TTypicalDetail {
public:
    rtl::TDateTime expiryDate{0.0};
};

class TInventoryDetail : public TTypicalDetail {
public:
    double QuantityDelta() const override { return quantity - oldQuantity; }
    bool WasSetNewPrice() const { return newSelfPrice >= 0; }

    double oldQuantity = 0;
    double newSelfPrice = -1.0;  // -1: not set
    double newPrice = 0;
};

class TMovementDetail : public TTypicalDetail {
public:
    double QuantityDelta() const override { return -quantity; }
};

class TProviderReturnDetail : public TMovementDetail {
public:
    rtl::Currency returnPrice;  // the base of the return's VAT sums
    double extraAmount = 0;
};

class TCashlessExpenditureDetail : public TTypicalDetail {
public:
    std::int32_t ownKey = 0;
};

class TTypicalDetails;

class TAssembleWareSetDetail : public TTypicalDetail {
public:
    TAssembleWareSetDetail();
    ~TAssembleWareSetDetail() override;
    TTypicalDetails& Components() { return *components_; }
    const TTypicalDetails& Components() const { return *components_; }
    // Quantity x cost price over the components, first to last.
    double GetComponentsSelfSum() const;

private:
    std::unique_ptr<TTypicalDetails> components_;
};

class TRevaluationDetail : public TTradeDocDetail {
public:
    // The new price over the ware's current price: an unset price (negative)
    // gives 0, a set one of at least 0.001 stays, a charge of at most 0.01
    // percent gives 0, else base x (100 + charge) / 100 rounded to four
    // decimals, halves to even.
    rtl::Currency GetNewPrice(rtl::Currency basePrice) const;

    std::int32_t key = -1;
    rtl::Currency oldPrice;
    rtl::Currency newPrice;  // raw -10000 (-1): not set
    double charge = 0;       // percent
};

class TRequestDetail : public TTradeDocDetail {
public:
    std::int32_t key = 0;
};

class TReservingWaresDetail : public TTradeDocDetail {
public:
    std::int32_t key = 0;
};

// ---- line lists ----

class TTradeDoc;

// The lines of a document in insertion order, owned.
class TTradeDocDetails {
public:
    explicit TTradeDocDetails(TTradeDoc* owner = nullptr) : owner_(owner) {}
    virtual ~TTradeDocDetails() { Clear(); }
    TTradeDocDetails(const TTradeDocDetails&) = delete;
    TTradeDocDetails& operator=(const TTradeDocDetails&) = delete;

    virtual std::int32_t GetCount() const { return static_cast<std::int32_t>(lines_.size()); }
    // Frees the lines from the last to the first.
    virtual void Clear();
    // A new line of the list's class, appended.
    virtual TTradeDocDetail& AddDetail() = 0;

    void Add(std::unique_ptr<TTradeDocDetail> line) { lines_.push_back(std::move(line)); }
    TTradeDocDetail& GetDetail(std::int32_t index) const { return *lines_.at(static_cast<std::size_t>(index)); }
    TTradeDoc* Owner() const { return owner_; }
    // The first line of that ware, or nullptr.
    TTradeDocDetail* FindByWareCode(std::int32_t wareCode) const;
    // Takes the line out without freeing it; nullptr when it is not here.
    std::unique_ptr<TTradeDocDetail> Remove(const TTradeDocDetail& line);

private:
    TTradeDoc* owner_;
    std::vector<std::unique_ptr<TTradeDocDetail>> lines_;
};

// A list whose lines are all of class Line (or derive from it).
template <typename Line, typename Base = TTradeDocDetails>
class TDetailsOf : public Base {
public:
    using Base::Base;
    Line& AddDetail() override
    {
        auto line = std::make_unique<Line>();
        Line& out = *line;
        this->Add(std::move(line));
        return out;
    }
    Line& Get(std::int32_t index) const { return static_cast<Line&>(this->GetDetail(index)); }
    Line* GetDetailByWareCode(std::int32_t wareCode) const
    {
        return static_cast<Line*>(this->FindByWareCode(wareCode));
    }
    std::unique_ptr<Line> RemoveDetail(const Line& line)
    {
        return std::unique_ptr<Line>(static_cast<Line*>(this->Remove(line).release()));
    }
};

// Typical lines; reversed lines (negative stock change) when the flag is set.
class TTypicalDetails : public TTradeDocDetails {
public:
    using TTradeDocDetails::TTradeDocDetails;
    TTypicalDetail& AddDetail() override;
    TTypicalDetail& Get(std::int32_t index) const { return static_cast<TTypicalDetail&>(GetDetail(index)); }

    bool reversed = false;
};

class TWriteOffDetails : public TDetailsOf<TTypicalDetail, TTypicalDetails> {
public:
    using TDetailsOf::TDetailsOf;
    TTypicalDetail& GetWriteOffDetail(std::int32_t index) const { return Get(index); }
};
using TIntIncomeDetails = TDetailsOf<TIntIncomeDetail>;
using TRequestDetails = TDetailsOf<TRequestDetail>;
using TReceptionDetails = TDetailsOf<TReceptionDetail>;
using TExtIncomeDetails = TDetailsOf<TExtIncomeDetail>;
using TMovementDetails = TDetailsOf<TMovementDetail>;
using TProviderReturnDetails = TDetailsOf<TProviderReturnDetail>;
using TInventoryDetails = TDetailsOf<TInventoryDetail>;
using TRevaluationDetails = TDetailsOf<TRevaluationDetail>;
using TAssembleWareSetDetails = TDetailsOf<TAssembleWareSetDetail>;
using TCashlessExpenditureDetails = TDetailsOf<TCashlessExpenditureDetail>;
using TReservingWaresDetails = TDetailsOf<TReservingWaresDetail>;

// ---- documents ----

class TTradeDoc {
public:
    virtual ~TTradeDoc();
    TTradeDoc(const TTradeDoc&) = delete;
    TTradeDoc& operator=(const TTradeDoc&) = delete;

    virtual void SetDocumentType() = 0;
    virtual bool IsDefined() const = 0;
    // Back to the empty document of the same kind.
    virtual void Clear();

    // The whole document as a tradeDoc file (request, supplier receipt,
    // transfer); other kinds raise EDocError "Действие %s не реализовано".
    virtual std::unique_ptr<core::TXMLDocument> ExportToXML() const;
    // A template marked with the creating trade object (-1: no mark)
    // (supplier receipt, stock count, write-off, revaluation, cashless
    // expenditure).
    virtual std::unique_ptr<core::TXMLDocument> ExportTemplateToXML(std::int32_t creatorCode) const;
    // Fills the document from a tradeDoc file; EImportDocError (or a kind's
    // EDocError "not implemented") leaves the document cleared.
    virtual void ImportFromXML(const core::TXMLDocument& xml);
    // ExportToXML written to a file, the header marked with the source and
    // destination objects (each unless -1).
    virtual void SaveToFile(const std::string& fileName, std::int32_t srcObjectCode, std::int32_t destObjectCode) const;

    virtual bool IsActive() const { return complete; }
    virtual std::string GetTypeName() const { return DocKindName(kind); }

    // Marks the document reversed at the moment, undoes it in the storage
    // and records the reversal; nothing when already reversed. A storage
    // step that fails leaves the flag and the moment as they were, records
    // nothing and passes the error on.
    void Reverse(rtl::TDateTime now);
    // The opposite, only from reversed exactly 1.
    void UnReverse();

    TTradeDocDetails& GetDetailsBase() const { return *details_; }
    // Frees the previous list and takes the new one.
    void SetDetails(std::unique_ptr<TTradeDocDetails> details);

    std::int32_t reversed = 0;
    rtl::TDateTime reverseDate{0.0};
    bool complete = false;
    TDocKind kind = 0;

protected:
    TTradeDoc();

    // The storage's side of a reversal; the bare model has none and raises
    // EDocError "Вызов метода из класса TTradeDoc".
    virtual void DoDBReverse();
    virtual void DoDBUnReverse();
    // The storage records the reversal (flag, moment, document number); the
    // bare model records nothing.
    virtual void LogReverse(std::int32_t /*flag*/, rtl::TDateTime /*moment*/) {}

    // The pieces of the file form, in the order a file is written and read.
    // A new document with its header element ("hat") under which the kind's
    // children go.
    virtual std::unique_ptr<core::TXMLDocument> CreateXMLTemplate(std::string_view signature,
                                                                  core::TXMLNode*& hat) const;
    virtual void AddXMLDetail(core::TXMLNode& details, const TTradeDocDetail& line) const;
    virtual void ImportHatFromXML(const core::TXMLNode& hat);
    virtual void ImportDetailFromXML(const core::TXMLNode& detail);
    virtual void AddDetailDictionaries(core::TXMLNode& dictionaries) const;
    virtual void ImportDictionariesFromXML(const core::TXMLNode& dictionaries);

    // Every line under "details", in order.
    void WriteDetails(core::TXMLDocument& xml) const;

private:
    std::unique_ptr<TTradeDocDetails> details_;
};

// The header every concrete document has.
class TTypicalTradeDoc : public TTradeDoc {
public:
    bool IsDefined() const override { return code >= 0; }
    void Clear() override;
    std::int64_t DocIDNumber() const { return DocIDtoInt64(docID); }

    std::int32_t code = -1;
    std::string docNo;
    rtl::TDateTime createdAt{-1.0};
    std::string docID;

protected:
    std::unique_ptr<core::TXMLDocument> CreateXMLTemplate(std::string_view signature,
                                                          core::TXMLNode*& hat) const override;
    void AddXMLDetail(core::TXMLNode& details, const TTradeDocDetail& line) const override;
    void ImportHatFromXML(const core::TXMLNode& hat) override;
};

class TInventoryTradeDoc : public TTypicalTradeDoc {
public:
    TInventoryTradeDoc();
    TInventoryDetails& GetDetails() const { return static_cast<TInventoryDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = absolute_ ? kDocInventoryABS : kDocInventory; }
    // Kind 16 (an absolute count) or 0.
    void SetInventoryABS(bool absolute);
    std::unique_ptr<core::TXMLDocument> ExportTemplateToXML(std::int32_t creatorCode) const override;

protected:
    void AddXMLDetail(core::TXMLNode& details, const TTradeDocDetail& line) const override;
    void ImportDetailFromXML(const core::TXMLNode& detail) override;
    void AddDetailDictionaries(core::TXMLNode&) const override {}

private:
    bool absolute_ = false;
};

class TReceptionTradeDoc : public TTypicalTradeDoc {
public:
    TReceptionTradeDoc();
    TReceptionDetails& GetDetails() const { return static_cast<TReceptionDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocReception; }
    // The line of the ware (or a new one) gains the quantity and takes the
    // cost price and expiry date given and the ware's current retail price.
    TReceptionDetail& AppendNewDetail(std::int32_t wareCode, double quantity, double selfPrice,
                                      rtl::TDateTime expiryDate, const TWareSnapshotFn& snapshot);

    std::string reason;
    std::int64_t sourceDocId = 0;
};

class TWriteOffTradeDoc : public TTypicalTradeDoc {
public:
    TWriteOffTradeDoc();
    TWriteOffDetails& GetDetails() const { return static_cast<TWriteOffDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocWriteOff; }
    void Clear() override;
    std::unique_ptr<core::TXMLDocument> ExportTemplateToXML(std::int32_t creatorCode) const override;
    // The line of the ware (or a new one) gains the quantity and takes the
    // ware's current average cost price and retail price.
    TTypicalDetail& AppendNewDetail(std::int32_t wareCode, double quantity, const TWareSnapshotFn& snapshot);

    std::string reason;
    std::int64_t sourceDocId = 0;

protected:
    void ImportHatFromXML(const core::TXMLNode& hat) override;
    void ImportDetailFromXML(const core::TXMLNode& detail) override;
};

class TRevaluationTradeDoc : public TTypicalTradeDoc {
public:
    TRevaluationTradeDoc();
    TRevaluationDetails& GetDetails() const { return static_cast<TRevaluationDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocRevaluation; }
    void Clear() override;
    std::unique_ptr<core::TXMLDocument> ExportTemplateToXML(std::int32_t creatorCode) const override;

    std::string sourceDocID;
    rtl::TDateTime dateOfCommencement{-1.0};
    rtl::TDateTime expiryDate{-1.0};
    bool setAtOnce = false;
    bool temporaryFlag = false;  // bit 0 of the stored flags

protected:
    void AddXMLDetail(core::TXMLNode& details, const TTradeDocDetail& line) const override;
    void ImportHatFromXML(const core::TXMLNode& hat) override;
    void ImportDetailFromXML(const core::TXMLNode& detail) override;
};

class TExtIncomeTradeDoc : public TTypicalTradeDoc {
public:
    TExtIncomeTradeDoc();
    TExtIncomeDetails& GetDetails() const { return static_cast<TExtIncomeDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocExtIncome; }
    // Also the receipt's own header, so that a file read into a used
    // document never keeps a value of the one before.
    void Clear() override;
    std::unique_ptr<core::TXMLDocument> ExportToXML() const override;
    std::unique_ptr<core::TXMLDocument> ExportTemplateToXML(std::int32_t creatorCode) const override;

    double nds = 0, np = 0;
    bool includeNDS = false, includeNP = false;
    std::int32_t providerCode = -1;
    std::string providerDocNo;
    rtl::TDateTime providerDocDT{-1.0};
    std::string providerInvoiceDocNo;
    rtl::TDateTime providerInvoiceDocDT{-1.0};
    std::string sourceDocId;
    std::string notes;
    bool useWareVAT = false;
    bool ndsRoundByItem = false;
    double docSumm = 0;
    std::int32_t extraInt = 1;

protected:
    void AddXMLDetail(core::TXMLNode& details, const TTradeDocDetail& line) const override;
    void ImportHatFromXML(const core::TXMLNode& hat) override;
    void ImportDetailFromXML(const core::TXMLNode& detail) override;
    void AddDetailDictionaries(core::TXMLNode& dictionaries) const override;
    void ImportDictionariesFromXML(const core::TXMLNode& dictionaries) override;

private:
    std::unique_ptr<core::TXMLDocument> Write(bool templateMark) const;
};

class TProviderReturnDoc : public TTypicalTradeDoc {
public:
    TProviderReturnDoc();
    TProviderReturnDetails& GetDetails() const { return static_cast<TProviderReturnDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocProviderReturn; }
    void Clear() override;

    std::int32_t destCode = -1;
    rtl::TDateTime sourceCreatedAt{-1.0};
    std::string sourceDocID;
    bool sourceUsesWareVAT = false;
};

class TIntIncomeTradeDoc : public TTypicalTradeDoc {
public:
    TIntIncomeTradeDoc();
    TIntIncomeDetails& GetDetails() const { return static_cast<TIntIncomeDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocIntIncome; }
    void Clear() override;

    std::int32_t sourceObjectCode = -1;
    rtl::TDateTime sourceCreatedAt{-1.0};
    std::string sourceDocID;
};

class TMoveTradeDoc : public TTypicalTradeDoc {
public:
    TMoveTradeDoc();
    TMovementDetails& GetDetails() const { return static_cast<TMovementDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocMove; }
    void Clear() override;
    std::unique_ptr<core::TXMLDocument> ExportToXML() const override;

    std::int32_t destObjectCode = -1;
    rtl::TDateTime sourceCreatedAt{-1.0};
    std::string sourceDocID;

protected:
    void ImportHatFromXML(const core::TXMLNode& hat) override;
    void ImportDetailFromXML(const core::TXMLNode& detail) override;
};

class TRequestTradeDoc : public TTypicalTradeDoc {
public:
    TRequestTradeDoc();
    TRequestDetails& GetDetails() const { return static_cast<TRequestDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocRequest; }
    void Clear() override;
    std::unique_ptr<core::TXMLDocument> ExportToXML() const override;

    std::int32_t providerCode = -1;  // the trade object asked for goods
    std::int32_t supplierCode = -1;
    std::string notes;

protected:
    void AddXMLDetail(core::TXMLNode& details, const TTradeDocDetail& line) const override;
    void ImportDetailFromXML(const core::TXMLNode& detail) override;
};

class TCashlessExpenditureTradeDoc : public TTypicalTradeDoc {
public:
    TCashlessExpenditureTradeDoc();
    TCashlessExpenditureDetails& GetDetails() const
    {
        return static_cast<TCashlessExpenditureDetails&>(GetDetailsBase());
    }
    void SetDocumentType() override { kind = kDocCashlessExpenditure; }
    std::unique_ptr<core::TXMLDocument> ExportTemplateToXML(std::int32_t creatorCode) const override;

    double docNDS = 0;

protected:
    void AddDetailDictionaries(core::TXMLNode&) const override {}
};

class TReservingWaresDoc : public TTypicalTradeDoc {
public:
    TReservingWaresDoc();
    TReservingWaresDetails& GetDetails() const { return static_cast<TReservingWaresDetails&>(GetDetailsBase()); }
    void SetDocumentType() override { kind = kDocReserving; }

    std::int32_t referenceCode = -1;
};

class TAssembleWareSetTradeDoc : public TTypicalTradeDoc {
public:
    TAssembleWareSetTradeDoc();
    TAssembleWareSetDetails& GetDetails() const { return static_cast<TAssembleWareSetDetails&>(GetDetailsBase()); }
    // Set kind 0, 1, 2 give kinds 12, 13, 14; another leaves the kind. Call
    // again after changing setKind.
    void SetDocumentType() override;

    std::string text;
    std::int32_t setKind = 0;  // 0 cooking, 1 promo set production, 2 its dissolution
};

}  // namespace data
