/*
 * Builds, edits, clears and reverses goods documents held in memory. Each concrete constructor
 * hands the base a line list of its own class through SetDetails and then calls SetDocumentType;
 * GetDetails later casts that list back without a check, so the two classes must match. Clear runs
 * the base part first and empties the list without replacing it. Reverse and UnReverse change the
 * flag and moment, call a virtual storage step, and restore both if it throws.
 */
#include "data/tradedocs/trade_doc.h"

#include <charconv>
#include <cmath>

namespace data {

namespace {

// Indexed by TDocKind, so the order must follow the stored numbers. Kinds 0 and 16, the plain and
// the absolute count, share one name.
const char* const kKindNames[kDocKindCount] = {
    "Инвентаризация",
    "Оприходование",
    "Списание",
    "Переоценка",
    "Приход от поставщика",
    "Возврат поставщику",
    "Внутренний приход",
    "Перемещение",
    "Продажи",
    "Продажи(текущая смена)",
    "Заявка",
    "Безналичный расход",
    "Приготовление блюда",
    "Производство промо набора",
    "Расформирование промо набора",
    "Резервирование",
    "Инвентаризация",
};

}  // namespace

std::string DocKindName(TDocKind kind)
{
    return kind < kDocKindCount ? kKindNames[kind] : "";
}

std::int64_t DocIDtoInt64(std::string_view docId)
{
    if (docId.empty())
        return 0;
    std::uint64_t v = 0;
    const char* end = docId.data() + docId.size();
    const auto [p, ec] = std::from_chars(docId.data(), end, v, 16);
    // from_chars stops at the first character that is not a hex digit, so p != end catches
    // trailing text such as "1Fz". The length test also refuses longer texts that are only padded
    // with leading zeros.
    if (docId.size() > 16 || ec != std::errc() || p != end)
        throw EDocError("Неправильный идентификатор документа \"" + std::string(docId) + "\"");
    // Ids with the top bit set come out negative: "FFFFFFFFFFFFFFFF" gives -1.
    return static_cast<std::int64_t>(v);
}

// ---- lines ----

TAssembleWareSetDetail::TAssembleWareSetDetail() : components_(std::make_unique<TTypicalDetails>()) {}
// Defined here because the class sees TTypicalDetails only as a forward declaration, and
// unique_ptr needs the complete type to delete it.
TAssembleWareSetDetail::~TAssembleWareSetDetail() = default;

// Sums the components alone, without multiplying by this line's own quantity: 2 at 10 and 0.5 at 4
// give 22.
double TAssembleWareSetDetail::GetComponentsSelfSum() const
{
    double sum = 0;
    for (std::int32_t i = 0; i < components_->GetCount(); ++i) {
        const TTypicalDetail& c = components_->Get(i);
        sum += c.quantity * c.selfPrice;
    }
    return sum;
}

rtl::Currency TRevaluationDetail::GetNewPrice(rtl::Currency basePrice) const
{
    if (newPrice.Raw() < 0)
        return {};
    // Raw units are ten-thousandths, so 10 is 0.001. Only a raw price of 0 to 9 goes on to the
    // charge.
    if (newPrice.Raw() >= 10)
        return newPrice;
    if (std::fabs(charge) <= 0.01)
        return {};
    // A base of 100 (raw 1000000) with a charge of 12.5 gives raw 1125000, that is 112.5. The
    // limit of 9e18 below keeps the cast inside the int64 range.
    const double raw = static_cast<double>(basePrice.Raw()) * (100.0 + charge) / 100.0;
    // A charge so large that no money column holds the price: no price.
    if (!std::isfinite(raw) || std::fabs(raw) >= 9e18)
        return {};
    return rtl::Currency::FromRaw(static_cast<std::int64_t>(std::nearbyint(raw)));
}

// ---- line lists ----

void TTradeDocDetails::Clear()
{
    // Popping from the back fixes the order of destruction, which vector::clear does not promise.
    while (!lines_.empty())
        lines_.pop_back();
}

// The list keeps ownership of the result. The pointer survives later appends, since the vector
// moves only the unique_ptrs, but not Clear.
TTradeDocDetail* TTradeDocDetails::FindByWareCode(std::int32_t wareCode) const
{
    for (const auto& line : lines_)
        if (line->wareCode == wareCode)
            return line.get();
    return nullptr;
}

// Matches by address, not by ware code, so an equal copy of a line is not found.
std::unique_ptr<TTradeDocDetail> TTradeDocDetails::Remove(const TTradeDocDetail& line)
{
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (it->get() == &line) {
            // Ownership must leave the slot before erase, which would otherwise destroy the line.
            std::unique_ptr<TTradeDocDetail> out = std::move(*it);
            lines_.erase(it);
            return out;
        }
    return nullptr;
}

// The flag is read at each append; changing it later does not convert lines already in the list.
TTypicalDetail& TTypicalDetails::AddDetail()
{
    std::unique_ptr<TTypicalDetail> line =
        reversed ? std::make_unique<TReversedTypicalDetail>() : std::make_unique<TTypicalDetail>();
    TTypicalDetail& out = *line;
    Add(std::move(line));
    return out;
}

// ---- documents ----

TTradeDoc::TTradeDoc() = default;
TTradeDoc::~TTradeDoc() = default;

// References to the old list or its lines dangle after this call. Until a constructor has called
// it, details_ is null and Clear or GetDetailsBase must not be used.
void TTradeDoc::SetDetails(std::unique_ptr<TTradeDocDetails> details)
{
    details_ = std::move(details);
}

void TTradeDoc::Clear()
{
    details_->Clear();
    reversed = 0;
    reverseDate = rtl::TDateTime(0.0);
    complete = false;
}

void TTradeDoc::Reverse(rtl::TDateTime now)
{
    // Any nonzero flag blocks a reversal, while UnReverse accepts only 1; a document with the
    // value 2 is left alone by both.
    if (reversed != 0)
        return;
    const rtl::TDateTime before = reverseDate;
    reversed = 1;
    reverseDate = now;
    try {
        // The flag and moment are already set here, so an override can store them from the
        // document's own fields.
        DoDBReverse();
    } catch (...) {
        // The storage kept nothing of the reversal, so neither does the
        // document.
        reversed = 0;
        reverseDate = before;
        throw;
    }
    // Reached only after the storage step has returned, and outside the try block, so an exception
    // from the record does not restore the flag.
    LogReverse(1, now);
}

void TTradeDoc::UnReverse()
{
    if (reversed != 1)
        return;
    const rtl::TDateTime before = reverseDate;
    reversed = 0;
    reverseDate = rtl::TDateTime(0.0);
    try {
        DoDBUnReverse();
    } catch (...) {
        // The check at the top let only 1 through, so the old flag needs no saved copy.
        reversed = 1;
        reverseDate = before;
        throw;
    }
    LogReverse(0, rtl::TDateTime(0.0));
}

void TTradeDoc::DoDBReverse()
{
    throw EDocError("Вызов метода из класса TTradeDoc");
}

void TTradeDoc::DoDBUnReverse()
{
    throw EDocError("Вызов метода из класса TTradeDoc");
}

void TTypicalTradeDoc::Clear()
{
    TTradeDoc::Clear();
    // A negative code makes IsDefined return false.
    code = -1;
    docNo.clear();
    createdAt = rtl::TDateTime(-1.0);
    docID.clear();
}

template <typename Details>
static std::unique_ptr<TTradeDocDetails> ListFor(TTradeDoc* owner)
{
    return std::make_unique<Details>(owner);
}

TInventoryTradeDoc::TInventoryTradeDoc()
{
    SetDetails(ListFor<TInventoryDetails>(this));
    // A virtual call in a constructor reaches this class's version, not one from a class derived
    // from it.
    SetDocumentType();
}

// The choice outlasts Clear, which touches neither absolute_ nor kind.
void TInventoryTradeDoc::SetInventoryABS(bool absolute)
{
    absolute_ = absolute;
    SetDocumentType();
}

TReceptionTradeDoc::TReceptionTradeDoc()
{
    SetDetails(ListFor<TReceptionDetails>(this));
    SetDocumentType();
}

TReceptionDetail& TReceptionTradeDoc::AppendNewDetail(std::int32_t wareCode, double quantity, double selfPrice,
                                                      rtl::TDateTime expiryDate, const TWareSnapshotFn& snapshot)
{
    TReceptionDetails& lines = GetDetails();
    TReceptionDetail* line = lines.GetDetailByWareCode(wareCode);
    if (!line)
        line = &lines.AddDetail();
    line->wareCode = wareCode;
    // A new line starts at quantity 0, so adding serves both cases. The cost price is replaced,
    // not averaged: 5 at 10 and then 3 at 12 leave 8 at 12.
    line->quantity += quantity;
    line->selfPrice = selfPrice;
    line->expiryDate = expiryDate;
    line->retailPrice = snapshot(wareCode).price;
    return *line;
}

TWriteOffTradeDoc::TWriteOffTradeDoc()
{
    SetDetails(ListFor<TWriteOffDetails>(this));
    SetDocumentType();
}

TTypicalDetail& TWriteOffTradeDoc::AppendNewDetail(std::int32_t wareCode, double quantity,
                                                   const TWareSnapshotFn& snapshot)
{
    TWriteOffDetails& lines = GetDetails();
    TTypicalDetail* line = lines.GetDetailByWareCode(wareCode);
    if (!line)
        line = &lines.AddDetail();
    line->wareCode = wareCode;
    line->quantity += quantity;
    // One snapshot supplies both prices, and they apply to the whole line, including quantity
    // added earlier.
    const TWareSnapshot s = snapshot(wareCode);
    line->selfPrice = s.avgSelfPrice;
    line->retailPrice = s.price;
    return *line;
}

void TWriteOffTradeDoc::Clear()
{
    TTypicalTradeDoc::Clear();
    reason.clear();
    sourceDocId = 0;
}

TRevaluationTradeDoc::TRevaluationTradeDoc()
{
    SetDetails(ListFor<TRevaluationDetails>(this));
    SetDocumentType();
}

void TRevaluationTradeDoc::Clear()
{
    TTypicalTradeDoc::Clear();
    sourceDocID.clear();
    dateOfCommencement = rtl::TDateTime(-1.0);
    expiryDate = rtl::TDateTime(-1.0);
    setAtOnce = false;
    temporaryFlag = false;
}

TExtIncomeTradeDoc::TExtIncomeTradeDoc()
{
    SetDetails(ListFor<TExtIncomeDetails>(this));
    SetDocumentType();
}

// The values repeat the initialisers in the class, extraInt = 1 among them; a new header field
// needs its reset here too.
void TExtIncomeTradeDoc::Clear()
{
    TTypicalTradeDoc::Clear();
    nds = np = 0;
    includeNDS = includeNP = false;
    providerCode = -1;
    providerDocNo.clear();
    providerDocDT = rtl::TDateTime(-1.0);
    providerInvoiceDocNo.clear();
    providerInvoiceDocDT = rtl::TDateTime(-1.0);
    sourceDocId.clear();
    notes.clear();
    useWareVAT = false;
    ndsRoundByItem = false;
    docSumm = 0;
    extraInt = 1;
}

TProviderReturnDoc::TProviderReturnDoc()
{
    SetDetails(ListFor<TProviderReturnDetails>(this));
    SetDocumentType();
}

void TProviderReturnDoc::Clear()
{
    TTypicalTradeDoc::Clear();
    destCode = -1;
    sourceCreatedAt = rtl::TDateTime(-1.0);
    sourceDocID.clear();
    sourceUsesWareVAT = false;
}

TIntIncomeTradeDoc::TIntIncomeTradeDoc()
{
    SetDetails(ListFor<TIntIncomeDetails>(this));
    SetDocumentType();
}

void TIntIncomeTradeDoc::Clear()
{
    TTypicalTradeDoc::Clear();
    sourceObjectCode = -1;
    sourceCreatedAt = rtl::TDateTime(-1.0);
    sourceDocID.clear();
}

TMoveTradeDoc::TMoveTradeDoc()
{
    SetDetails(ListFor<TMovementDetails>(this));
    SetDocumentType();
}

void TMoveTradeDoc::Clear()
{
    TTypicalTradeDoc::Clear();
    destObjectCode = -1;
    sourceCreatedAt = rtl::TDateTime(-1.0);
    sourceDocID.clear();
}

TRequestTradeDoc::TRequestTradeDoc()
{
    SetDetails(ListFor<TRequestDetails>(this));
    SetDocumentType();
}

void TRequestTradeDoc::Clear()
{
    TTypicalTradeDoc::Clear();
    providerCode = -1;
    supplierCode = -1;
    notes.clear();
}

TCashlessExpenditureTradeDoc::TCashlessExpenditureTradeDoc()
{
    SetDetails(ListFor<TCashlessExpenditureDetails>(this));
    SetDocumentType();
}

TReservingWaresDoc::TReservingWaresDoc()
{
    SetDetails(ListFor<TReservingWaresDetails>(this));
    SetDocumentType();
}

TAssembleWareSetTradeDoc::TAssembleWareSetTradeDoc()
{
    SetDetails(ListFor<TAssembleWareSetDetails>(this));
    SetDocumentType();
}

void TAssembleWareSetTradeDoc::SetDocumentType()
{
    // Relies on kinds 12 to 14 being consecutive: setKind 2 gives 14. The constructor runs this
    // with setKind 0, so a new document starts as kind 12.
    if (setKind >= 0 && setKind <= 2)
        kind = static_cast<TDocKind>(kDocCooking + setKind);
}

}  // namespace data
