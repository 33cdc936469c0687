/*
 * Converts stored trade documents of many classes into one flat record and writes corrected
 * records back. A document kind picks the concrete class, and generic callbacks then run on it,
 * with overloads of ReadLine and WriteLine moving the fields each line class has. Load keeps the
 * document object it read, so that a Save of the same kind and code writes over that object
 * instead of reading it again. The other document operations drop the kept object and work from
 * storage or on a new document. Lines are matched by position, so a record must keep the count and
 * order it was loaded with.
 */
#include "warehouse/stock/replay_para_docs.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "data/events/shop_event_log.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/para_others.h"

namespace warehouse::stock {

namespace {

using data::TRevaluationParaDoc;

// The flat line from each line class and back; the fields a class does
// not have stay as they are.
void ReadLine(const data::TTypicalDetail& from, TReplayLine& to)
{
    to.WareCode = from.wareCode;
    to.Quantity = from.quantity;
    to.SelfPrice = from.selfPrice;
    to.RetPrice = from.retailPrice;
}
// The ware code is not written here, nor by the overloads that build on this one: a stored line
// keeps its ware, and a caller filling a new line must set the code itself.
void WriteLine(const TReplayLine& from, data::TTypicalDetail& to)
{
    to.quantity = from.Quantity;
    to.selfPrice = from.SelfPrice;
    to.retailPrice = from.RetPrice;
}
void ReadLine(const data::TIntIncomeDetail& from, TReplayLine& to)
{
    // The cast selects the base overload; without it the call would pick this same function and
    // recurse without end. The supplier receipt's overload goes through this one in turn, so its
    // lines get the typical fields, the old retail price and then the income price.
    ReadLine(static_cast<const data::TTypicalDetail&>(from), to);
    to.OldRetPrice = from.oldRetPrice;
}
void WriteLine(const TReplayLine& from, data::TIntIncomeDetail& to)
{
    WriteLine(from, static_cast<data::TTypicalDetail&>(to));
    to.oldRetPrice = from.OldRetPrice;
}
void ReadLine(const data::TExtIncomeDetail& from, TReplayLine& to)
{
    ReadLine(static_cast<const data::TIntIncomeDetail&>(from), to);
    to.IncPrice = from.incPrice;
}
void WriteLine(const TReplayLine& from, data::TExtIncomeDetail& to)
{
    WriteLine(from, static_cast<data::TIntIncomeDetail&>(to));
    to.incPrice = from.IncPrice;
}
void ReadLine(const data::TInventoryDetail& from, TReplayLine& to)
{
    ReadLine(static_cast<const data::TTypicalDetail&>(from), to);
    to.OldQuantity = from.oldQuantity;
    to.WasSetNewSelfPrice = from.WasSetNewPrice();
    // The flag, not the price, tells whether a new self price exists: an unset one reads as false
    // with 0, and the matching WriteLine turns false back into -1.
    to.NewSelfPrice = to.WasSetNewSelfPrice ? from.newSelfPrice : 0;
    to.NewRetPrice = from.newPrice;
}
void WriteLine(const TReplayLine& from, data::TInventoryDetail& to)
{
    WriteLine(from, static_cast<data::TTypicalDetail&>(to));
    to.oldQuantity = from.OldQuantity;
    to.newSelfPrice = from.WasSetNewSelfPrice ? from.NewSelfPrice : -1.0;
    to.newPrice = from.NewRetPrice;
}
// The components go with the line, or the save would price the set on the
// wares' current self prices instead of the replay's.
void WriteLine(const TReplayLine& from, data::TAssembleWareSetDetail& to)
{
    WriteLine(from, static_cast<data::TTypicalDetail&>(to));
    // With no components given, those already on the line are left alone. Otherwise the list is
    // replaced whole, since adding without the Clear would count old components together with the
    // new ones.
    if (from.Components.empty()) return;
    to.Components().Clear();
    for (const TReplayComponent& c : from.Components) {
        data::TTypicalDetail& component = to.Components().AddDetail();
        component.wareCode = c.WareCode;
        component.quantity = c.Amount;
        component.selfPrice = c.SelfPrice;
    }
}
// A revaluation's unset new price (-1 in money) reads as -1.
void ReadLine(const data::TRevaluationDetail& from, TReplayLine& to)
{
    // SelfPrice is not touched and stays at the record's default. Unlike the typical lines, the
    // way back writes the ware code too.
    to.WareCode = from.wareCode;
    to.Quantity = from.quantity;
    to.OldRetPrice = from.oldPrice.ToDouble();
    to.RetPrice = from.newPrice.ToDouble();
}
void WriteLine(const TReplayLine& from, data::TRevaluationDetail& to)
{
    to.wareCode = from.WareCode;
    to.quantity = from.Quantity;
    to.oldPrice = rtl::Currency::FromDouble(from.OldRetPrice);
    to.newPrice = rtl::Currency::FromDouble(from.RetPrice);
}

// A new document object of the kind; f gets it.
template <class F>
decltype(auto) WithNew(std::uint8_t kind, F&& f)
{
    // The callback receives a unique_ptr of the concrete class, so its body is compiled once for
    // each class below. It must be valid for all of them and return the same type from each.
    auto load = [&](auto doc) -> decltype(auto) { return f(std::move(doc)); };
    switch (kind) {
        case data::kDocInventory:
        case data::kDocInventoryABS: {
            auto doc = std::make_unique<TInventoryParaDoc>();
            // Both stock count kinds are put in absolute mode here, before the caller loads the
            // document.
            doc->SetInventoryABS(true);
            return load(std::move(doc));
        }
        case data::kDocReception:
            return load(std::make_unique<TReceptionParaDoc>());
        case data::kDocWriteOff:
            return load(std::make_unique<TWriteOffParaDoc>());
        case data::kDocRevaluation:
            return load(std::make_unique<TRevaluationParaDoc>());
        case data::kDocExtIncome:
            return load(std::make_unique<TExtIncomeParaDoc>());
        case data::kDocProviderReturn:
            return load(std::make_unique<TProviderReturnParaDoc>());
        case data::kDocIntIncome:
            return load(std::make_unique<TIntIncomeParaDoc>());
        case data::kDocMove:
            return load(std::make_unique<TMoveParaDoc>());
        case data::kDocCashlessExpenditure:
            return load(std::make_unique<TCashlessExpenditureParaDoc>());
        case data::kDocCooking:
        case data::kDocPromoSetProduction:
        case data::kDocPromoSetDissolution: {
            auto doc = std::make_unique<TAssembleWareSetParaDoc>();
            // The assembly kinds run in sequence from cooking, so the difference is the type:
            // kinds 12, 13 and 14 give 0, 1 and 2.
            doc->SetAssembleWareSetType(kind - data::kDocCooking);
            return load(std::move(doc));
        }
        default:
            throw rtl::Exception(rtl::Format(kReplayKindUnknown, {static_cast<int>(kind)}));
    }
}

// The stored document of the kind, loaded; f gets it.
template <class F>
decltype(auto) WithStored(std::uint8_t kind, std::int32_t code, F&& f)
{
    return WithNew(kind, [&](auto doc) -> decltype(auto) {
        // The code must be set before the load, as it is all that says which document to read. The
        // object dies when this callback returns, so f must not keep or return a reference into
        // it.
        doc->code = code;
        doc->LoadFromDB();
        return f(*doc);
    });
}

template <class Doc>
std::string SourceIdOf(const Doc& doc)
{
    // Checked at compile time: a class without the field yields an empty string instead of failing
    // to build.
    if constexpr (requires { doc.sourceDocID; })
        return doc.sourceDocID;
    else
        return {};
}

template <class Doc>
TReplayDoc Flatten(std::uint8_t kind, const Doc& doc)
{
    TReplayDoc flat;
    // Both stock count kinds become one in the record, so a document loaded under either kind
    // still matches the kept object when it is saved.
    flat.Kind = kind == data::kDocInventoryABS ? data::kDocInventory : kind;
    flat.Code = doc.code;
    flat.DocNo = doc.docNo;
    flat.DateTime = doc.createdAt;
    flat.IsReversed = doc.reversed != 0;
    flat.DocId = doc.docID;
    flat.SourceDocId = SourceIdOf(doc);
    if constexpr (std::is_same_v<Doc, TExtIncomeParaDoc>) {
        flat.VatRate = doc.nds;
        flat.VatIncluded = doc.includeNDS;
        flat.DocSumm = doc.docSumm;
    }
    if constexpr (std::is_same_v<Doc, TAssembleWareSetParaDoc>) flat.AssembleType = doc.setKind;
    const auto& lines = doc.GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        // A fresh line on each pass, so that fields the class lacks hold their defaults and not
        // the previous line's values.
        TReplayLine line;
        ReadLine(lines.Get(i), line);
        flat.Lines.push_back(line);
    }
    return flat;
}

// The office send of each way, for the kinds that have it; a kind without
// the way asked sends what it has.
template <class Doc>
void Send(Doc& doc, TOfficeSend how)
{
    if constexpr (std::is_same_v<Doc, TProviderReturnParaDoc>) {
        // Its sums come from the source receipt.
        doc.LoadExtIncomeDetailsFromDB();
        // Withdrawal comes before creation. A request to correct has no separate way for this
        // class and simply creates.
        if (how == TOfficeSend::DeleteAndCreateInOffice) doc.DeleteInOffice();
        doc.CreateInOffice();
    } else if constexpr (std::is_same_v<Doc, TIntIncomeParaDoc>) {
        if (how == TOfficeSend::DeleteAndCreateInOffice) doc.DeleteInOffice();
        doc.CreateInOffice();
    } else if constexpr (std::is_same_v<Doc, TRevaluationParaDoc> || std::is_same_v<Doc, TAssembleWareSetParaDoc>) {
        if (how == TOfficeSend::DeleteAndCreateInOffice) doc.DeleteInOffice();
        doc.SaveToOffice();
    } else {
        if (how == TOfficeSend::DeleteAndCreateInOffice) doc.DeleteInOffice();
        // The argument is true only for a correction; after a delete, or for a plain save, the
        // document goes out as an ordinary one.
        doc.SaveToOffice(how == TOfficeSend::CorrectInOffice);
    }
}

// The flat record's lines written over the stored document's, and saved.
template <class Doc>
void SaveOver(Doc& doc, const TReplayDoc& flat)
{
    auto& lines = doc.GetDetails();
    // Checked before the first write, so a record of another length leaves the document unchanged:
    // 3 record lines against 4 stored ones raise and nothing is saved.
    if (lines.GetCount() != static_cast<std::int32_t>(flat.Lines.size()))
        throw rtl::Exception(
            rtl::Format(kReplayLinesDiffer, {flat.Code, static_cast<int>(flat.Lines.size()), lines.GetCount()}));
    for (std::int32_t i = 0; i < lines.GetCount(); ++i)
        WriteLine(flat.Lines[static_cast<std::size_t>(i)], lines.Get(i));
    doc.SaveToDB();
}

}  // namespace

// The document kept between Load and Save, with its class hidden behind the function, which also
// owns the object.
struct TParaReplayDocuments::TLoaded {
    std::uint8_t Kind = 0;
    std::int32_t Code = -1;
    // Writes a flat record's lines over the document and saves it.
    std::function<void(const TReplayDoc&)> Save;
};

// Constructor and destructor are defined below TLoaded because destroying the unique_ptr to it
// needs the complete type.
TParaReplayDocuments::TParaReplayDocuments() = default;

TParaReplayDocuments::~TParaReplayDocuments() = default;

TReplayDoc TParaReplayDocuments::Load(std::uint8_t kind, std::int32_t code)
{
    // Dropped first, so a load that raises leaves no earlier document behind for Save to use.
    loaded_.reset();
    return WithNew(kind, [&](auto doc) {
        using Doc = typename decltype(doc)::element_type;
        doc->code = code;
        doc->LoadFromDB();
        TReplayDoc flat = Flatten(kind, *doc);
        // std::function needs a copyable callable, which a captured unique_ptr would prevent;
        // hence the shared_ptr.
        std::shared_ptr<Doc> stored(std::move(doc));
        loaded_ = std::make_unique<TLoaded>(
            TLoaded{flat.Kind, code, [stored](const TReplayDoc& record) { SaveOver(*stored, record); }});
        return flat;
    });
}

void TParaReplayDocuments::Save(const TReplayDoc& flat)
{
    // Taken out before use, so the kept object serves one Save at most, even if that Save raises.
    // After Load of code 7, the first Save of 7 writes over the kept object and a second one reads
    // the document again.
    const std::unique_ptr<TLoaded> loaded = std::move(loaded_);
    if (loaded != nullptr && loaded->Kind == flat.Kind && loaded->Code == flat.Code) {
        loaded->Save(flat);
        return;
    }
    WithStored(flat.Kind, flat.Code, [&flat](auto& doc) { SaveOver(doc, flat); });
}

void TParaReplayDocuments::SendToOffice(const TReplayDoc& flat, TOfficeSend how)
{
    loaded_.reset();
    if (data::EventLog() == nullptr) return;
    // A document's office records go to the event file as one run: opened
    // and synced once, and never a document torn between two appends.
    data::TEventRecordRun run(data::EventLog());
    // Only the kind and code of the record are used: what goes out is the document as stored, so
    // corrections must be saved before this call.
    WithStored(flat.Kind, flat.Code, [how](auto& doc) { Send(doc, how); });
    run.End();
}

void TParaReplayDocuments::Delete(const TReplayDoc& flat)
{
    loaded_.reset();
    WithStored(flat.Kind, flat.Code, [](auto& doc) {
        // Held to the end of the callback, covering the deactivation and the deletion. The office
        // withdrawal goes first, while the document is still active and stored.
        data::THacksEnabled hacks;
        if (data::EventLog() != nullptr) doc.DeleteInOffice();
        doc.HackSetActive(false);
        doc.DeleteFromDB();
    });
}

std::optional<std::int32_t> TParaReplayDocuments::FindRevaluationBySourceDocId(const std::string& docId)
{
    loaded_.reset();
    std::int32_t code = -1;
    // An empty identifier gives no result without a search, and the code is used only when the
    // search succeeds.
    if (docId.empty() || !TRevaluationParaDoc::FindDocBySourceDocID(docId, code)) return std::nullopt;
    return code;
}

std::int32_t TParaReplayDocuments::CreateAndActivate(TReplayDoc& flat, bool sendToOffice)
{
    loaded_.reset();
    auto store = [&](auto& doc) {
        doc.code = -1;
        doc.docNo = flat.DocNo;
        doc.createdAt = flat.DateTime;
        for (const TReplayLine& line : flat.Lines) {
            auto& stored = doc.GetDetails().AddDetail();
            // Set here because WriteLine leaves the ware code of a stock count line alone.
            stored.wareCode = line.WareCode;
            WriteLine(line, stored);
        }
        data::THacksEnabled hacks;
        // Activated before the save, so the document is stored as active in one write.
        doc.HackSetActive(true);
        doc.SaveToDB();
        if (sendToOffice && data::EventLog() != nullptr) Send(doc, TOfficeSend::SaveToOffice);
        // Read back after the save, replacing the -1 set above, so the caller's record can be used
        // to load or send the new document.
        flat.Code = doc.code;
        flat.DocId = doc.docID;
        return doc.code;
    };
    if (flat.Kind == data::kDocRevaluation) {
        TRevaluationParaDoc doc;
        // The link to the receipt must be set before the store, which saves the document;
        // FindRevaluationBySourceDocId looks it up later.
        doc.sourceDocID = flat.SourceDocId;
        return store(doc);
    }
    if (flat.Kind == data::kDocInventory) {
        TInventoryParaDoc doc;
        doc.SetInventoryABS(true);
        return store(doc);
    }
    throw rtl::Exception(rtl::Format(kReplayKindUnknown, {static_cast<int>(flat.Kind)}));
}

int TParaReplayDocuments::MaxRevaluationNoLength() { return TRevaluationParaDoc::GetMaxDocNoLength(); }

// The qualified name matters: a bare EnableHacks would call this method again without end. The
// privilege outlasts the call, so each enable needs its own DisableHacks.
void TParaReplayDocuments::EnableHacks() { data::EnableHacks(); }

void TParaReplayDocuments::DisableHacks() { data::DisableHacks(); }

}  // namespace warehouse::stock
