/*
 * Decides what the document journal shows and allows: the kind filter, the look and totals of
 * rows, the permissions to edit, delete and reverse, and the figures of the ware report. A filter
 * is a set of kinds in which the empty set stands for all documents; user choices are turned into
 * such a set, and the set is turned back into ticks and visible fields. Permissions rest on
 * optional callbacks in TJournalChecks, and an unset one has a fixed meaning here. Reversal is the
 * step that acts on a loaded document, and it then marks the slices from that document's time on
 * for reorganizing.
 */
#include "warehouse/documents/doc_journal_logic.h"

#include <cmath>
#include <memory>

#include "core/base/money/utils_money.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/format_datetime.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse {

// ---- kind filters ----

TJDocKindSet ExcludedJournalKinds(bool mainStore, bool oneTradeObject)
{
    // The two conditions add up: a main store that is also the single trade object loses four
    // kinds.
    TJDocKindSet excluded;
    if (mainStore) {
        excluded.set(jdClosedRelaySells);
        excluded.set(jdCurrentRelaySells);
    }
    if (oneTradeObject) {
        excluded.set(jdInternalIncome);
        excluded.set(jdMovement);
    }
    return excluded;
}

std::vector<TKindFilterItem> FillFilterBox(const TJDocKindSet& excluded)
{
    // The "all" item must stay at index 0, where the functions below expect it. Skipped kinds
    // shift the later ones, so an item's index is not its kind and each item carries its own.
    std::vector<TKindFilterItem> items = {{"Все", -1}};
    for (int kind = 0; kind < kJDocKindCount; ++kind) {
        if (!excluded.test(static_cast<std::size_t>(kind))) items.push_back({JDocKindName(kind), kind});
    }
    return items;
}

TJDocKindSet GatherCheckedItems(const TJDocKindSet& current, const std::vector<TKindFilterItem>& items,
                                const std::vector<bool>& ticked)
{
    TJDocKindSet set;
    // The "all" tick is judged against the filter in force. If a kind was already chosen, ticking
    // "all" clears the filter; if the filter was empty, "all" was ticked anyway, so the other
    // ticks count. Ticks on "all" and jdMovement thus give an empty set in the first case and
    // {jdMovement} in the second.
    const bool allTicked = !ticked.empty() && ticked[0];
    if (current.any() && allTicked) return set;
    for (std::size_t i = 0; i < items.size() && i < ticked.size(); ++i) {
        if (ticked[i] && items[i].kind >= 0) set.set(static_cast<std::size_t>(items[i].kind));
    }
    return set;
}

TFilterUi AdjustFiltersUI(const TJDocKindSet& set, const std::vector<TKindFilterItem>& items)
{
    TFilterUi ui;
    ui.ticked.resize(items.size(), false);
    // An empty set ticks "all" alone, the reverse of what GatherCheckedItems reads.
    if (set.none()) {
        if (!ui.ticked.empty()) ui.ticked[0] = true;
        ui.comboIndex = 0;
    } else {
        for (std::size_t i = 0; i < items.size(); ++i)
            ui.ticked[i] = items[i].kind >= 0 && set.test(static_cast<std::size_t>(items[i].kind));
        // The combo box can name one kind only, so with several chosen comboIndex keeps its
        // default. The loop starts at 1 because the -1 of the "all" item would become a huge bit
        // index.
        if (set.count() == 1) {
            for (std::size_t i = 1; i < items.size(); ++i) {
                if (set.test(static_cast<std::size_t>(items[i].kind))) ui.comboIndex = static_cast<int>(i);
            }
        }
    }
    ui.primarySearchVisible = KindWanted(set, jdExternalIncome);
    // With an empty filter or one that includes requests, both fields keep the defaults of
    // TFilterUi.
    if (set.any() && !set.test(jdRequest)) {
        ui.reasonVisible = set.test(jdReception) || set.test(jdWriteOff);
        ui.supplierVisible = false;
    }
    return ui;
}

TJDocKindSet ComboFilterSet(const std::vector<TKindFilterItem>& items, int index)
{
    TJDocKindSet set;
    // Index 0, a negative index (nothing selected) and one past the end all give the empty set,
    // which means every document.
    if (index > 0 && index < static_cast<int>(items.size()) && items[static_cast<std::size_t>(index)].kind >= 0)
        set.set(static_cast<std::size_t>(items[static_cast<std::size_t>(index)].kind));
    return set;
}

// ---- rows ----

TFooterSums JournalFooterSums(const std::vector<const TJDoc*>& rows)
{
    TFooterSums sums;
    // Reversed documents and null rows count for nothing. An income of 100, an expense of 30 and
    // an inventory of -5 add up to 65.
    for (const TJDoc* doc : rows) {
        if (doc == nullptr || doc->IsReversed) continue;
        const int kind = doc->GetKind();
        if (kind == jdInventory || kind == jdRevaluation) {
            // They carry their sign.
            sums.retail += doc->retailSum;
            sums.self += doc->selfSum;
            continue;
        }
        // The direction is asked separately for the retail and the cost sum, since one document
        // may be income on one basis and expense on the other.
        sums.retail += doc->IsIncome(true) ? doc->retailSum : -doc->retailSum;
        sums.self += doc->IsIncome(false) ? doc->selfSum : -doc->selfSum;
    }
    return sums;
}

TRowLook JournalRowLook(const TJDoc& doc, int recordNo)
{
    TRowLook look;
    const int kind = doc.GetKind();
    // An inventory that found no difference is painted neutral like a request. A document that is
    // income on only one of the two bases falls to the expense colour.
    if (kind == jdRequest || (kind == jdInventory && doc.retailSum == 0 && doc.selfSum == 0))
        look.background = kWhiteRowColour;
    else if (doc.IsIncome(true) && doc.IsIncome(false))
        look.background = kIncomeRowColour;
    else
        look.background = kExpenseRowColour;
    // Shading of odd rows comes before the reversed case, which replaces the colour outright, so
    // reversed rows carry no stripes.
    if (recordNo % 2 == 1) look.background = Darker(look.background, 0.01);
    if (doc.IsReversed) {
        look.background = kReversedRowColour;
        look.strikeOut = true;
        look.greyText = true;
    }
    return look;
}

// ---- editing, deleting, reversing ----

namespace {

// An unset callback counts as "no": a missing permission forbids, and a missing relay check means
// no relay is in progress.
bool JournalCheck(const std::function<bool()>& f) { return f && f(); }

// Here an unset callback means that no period is closed.
bool InClosedPeriod(const TJDoc& doc, const TJournalChecks& checks)
{
    return checks.IsDateTimeInClosedPeriod && checks.IsDateTimeInClosedPeriod(doc.wasAt);
}

// Only picks the wording of a refusal; whether to refuse is settled by InClosedPeriod.
bool BeforeClosingDate(const TJDoc& doc, const TJournalChecks& checks)
{
    return checks.ClosePeriodDate && checks.ClosePeriodDate().Value() > doc.wasAt.Value();
}

}  // namespace

// The first obstacle found decides the answer: the source document, then the document's own
// Editable, then the closed period, then the relay. Only the last one still lets the document be
// opened, for viewing, and requests are exempt from it.
TJournalDecision CheckEditDoc(const TJDoc& doc, const TJournalChecks& checks)
{
    const int kind = doc.GetKind();
    if ((kind == jdReception || kind == jdWriteOff) && checks.WareOpSourceDocId) {
        const std::string source = checks.WareOpSourceDocId(doc.code);
        if (!source.empty() && source != "0000000000000000") {
            // The number only improves the message: without the callback, or with an empty number,
            // the edit is refused all the same.
            const std::string number = checks.WareOpNumberOfDocId ? checks.WareOpNumberOfDocId(source) : "";
            if (!number.empty())
                return {TJournalVerdict::Refuse,
                        "Документ нельзя редактировать, поскольку он был создан на основании другого документа '" +
                            number + "'"};
            return {TJournalVerdict::Refuse,
                    "Документ нельзя редактировать, поскольку он был создан на основании другого документа"};
        }
    }
    if (!doc.Editable()) return {TJournalVerdict::Refuse, "Документ нельзя редактировать"};
    if (InClosedPeriod(doc, checks)) {
        return {TJournalVerdict::Refuse, BeforeClosingDate(doc, checks)
                                             ? "Нельзя редактировать документы, созданные ранее даты закрытия периода"
                                             : "Нельзя редактировать документы из закрытых смен"};
    }
    if (!JournalCheck(checks.RelayInProgress) && kind != jdRequest)
        return {TJournalVerdict::ViewInstead, "Смена закрыта. Документ будет открыт в режиме просмотра"};
    return {};
}

TJournalDecision CheckDeleteDoc(const TJDoc& doc, const TJournalChecks& checks)
{
    // The period is tested before Deletable, so a document failing both gets the period's text.
    // Unlike editing, a closed relay ends in a plain refusal, as there is nothing to view instead.
    if (InClosedPeriod(doc, checks)) {
        return {TJournalVerdict::Refuse, BeforeClosingDate(doc, checks)
                                             ? "Нельзя удалить документы, созданные ранее даты закрытия периода"
                                             : "Нельзя удалять документы из закрытых смен"};
    }
    if (!doc.Deletable()) return {TJournalVerdict::Refuse, "Документ нельзя удалять"};
    if (!JournalCheck(checks.RelayInProgress) && doc.GetKind() != jdRequest)
        return {TJournalVerdict::Refuse, "Смена закрыта. Документ нельзя удалить"};
    return {};
}

std::string DeleteQuestion(const TJDoc& doc)
{
    return "Удалить документ: " + JDocKindName(doc.GetKind()) + " " + doc.textualNumber + "?";
}

TActionsState JournalActions(const TJDoc* current, const TJDocKindSet& set, const TJournalChecks& checks)
{
    TActionsState state;
    state.providerIncomes = KindWanted(set, jdExternalIncome);
    state.view = true;
    // Without a current row, viewing stays on while editing and removing keep their defaults.
    if (current == nullptr) return state;
    // A request can be edited through its own permission even when Editable says no. The relay and
    // closed periods are not looked at here; CheckEditDoc does that.
    state.edit = (JournalCheck(checks.IsAllowedToEditDocs) && current->Editable()) ||
                 (current->GetKind() == jdRequest && JournalCheck(checks.IsAllowedToEditRequests));
    state.remove = JournalCheck(checks.IsAllowedToDeleteDocs) && current->Deletable();
    return state;
}

// At most one of the two menu items is switched on, and none without a relay in progress.
TReversalMenu ReversalAvailability(const TJDoc& doc, bool relayInProgress, const std::string& sourceDocId)
{
    TReversalMenu menu;
    const int kind = doc.GetKind();
    if (!relayInProgress) return menu;
    // These kinds have no case in ReverseJournalDoc, which would return false for them.
    if (kind == jdInternalIncome || kind == jdMovement || kind == jdClosedRelaySells || kind == jdCurrentRelaySells ||
        kind == jdRequest)
        return menu;
    // Tested before the source, so a reversed document can be restored even if it came from
    // another one.
    if (doc.IsReversed) {
        menu.unReverse = true;
        return menu;
    }
    const bool fromSource = (kind == jdReception || kind == jdWriteOff || kind == jdRevaluation) && !sourceDocId.empty();
    menu.reverse = !fromSource;
    return menu;
}

namespace {

template <class Para>
bool ReverseStored(std::int32_t code, int tag, rtl::TDateTime now, const std::function<void(Para&)>& prepare = {})
{
    Para doc;
    // The preparation and the code must both be in place before LoadFromDB, which takes no
    // arguments and has only the object's own state to go by.
    if (prepare) prepare(doc);
    doc.code = code;
    doc.LoadFromDB();
    // Tag 1 reverses; any other value takes the reversal back.
    if (tag == 1)
        doc.Reverse(now);
    else
        doc.UnReverse();
    return true;
}

}  // namespace

bool ReverseJournalDoc(const TJDoc& doc, int tag, rtl::TDateTime now)
{
    bool done = false;
    switch (doc.GetKind()) {
    case jdExternalIncome: done = ReverseStored<TExtIncomeParaDoc>(doc.code, tag, now); break;
    case jdInventory: done = ReverseStored<TInventoryParaDoc>(doc.code, tag, now); break;
    case jdReception: done = ReverseStored<TReceptionParaDoc>(doc.code, tag, now); break;
    case jdWriteOff: done = ReverseStored<TWriteOffParaDoc>(doc.code, tag, now); break;
    case jdRevaluation: done = ReverseStored<data::TRevaluationParaDoc>(doc.code, tag, now); break;
    case jdProviderReturn: done = ReverseStored<TProviderReturnParaDoc>(doc.code, tag, now); break;
    case jdCashlessExpenditure: done = ReverseStored<TCashlessExpenditureParaDoc>(doc.code, tag, now); break;
    case jdCooking:
    case jdPromoAssemble:
    case jdPromoDisassemble: {
        // The set type is the distance from jdCooking, which itself gives 0. Reordering these
        // kinds in the enumeration would change the type passed on.
        const int setType = doc.GetKind() - jdCooking;
        done = ReverseStored<TAssembleWareSetParaDoc>(doc.code, tag, now, [setType](TAssembleWareSetParaDoc& d) {
            d.SetAssembleWareSetType(setType);
        });
        break;
    }
    // Leaves before the slices are touched, so an unsupported kind has no side effects.
    default: return false;
    }
    // The reversal changes the stock from the document's own time on: the
    // slices from then on are disabled, the earlier ones stay good.
    SliceService().SetReorganizingNeeded(true, doc.wasAt);
    if (JournalHost().NoteReorganizationNeeded) JournalHost().NoteReorganizationNeeded();
    return done;
}

// ---- sorting ----

TSortMarker ClickSortMarker(TSortMarker current, bool& descending)
{
    switch (current) {
    case TSortMarker::Down: descending = false; return TSortMarker::Up;
    case TSortMarker::Up: descending = true; return TSortMarker::Down;
    // The first click on an unmarked column keeps the current direction, and later ones flip it:
    // from descending = false the markers run Up, Down, Up.
    default: return descending ? TSortMarker::Down : TSortMarker::Up;
    }
}

// ---- printing ----

std::string DocFilterText(const TJDocKindSet& set)
{
    if (set.none()) return "все документы";
    std::string text;
    // Names come out in the order of the kinds, not in the order they were ticked.
    for (int kind = 0; kind < kJDocKindCount; ++kind) {
        if (!set.test(static_cast<std::size_t>(kind))) continue;
        if (!text.empty()) text += ", ";
        text += JDocKindName(kind);
    }
    return text;
}

std::string ProviderFilterText(std::int32_t providerCode, const std::string& providerName)
{
    // Code -1 means no provider filter. Otherwise the text starts with a separator, ready to
    // follow another filter text.
    if (providerCode == -1) return {};
    return "; поставщик " + providerName;
}

std::string JournalPeriodText(rtl::TDateTime start, rtl::TDateTime end)
{
    return rtl::FormatDateTime("dd.mm.yy hh:nn:ss", start) + " - " + rtl::FormatDateTime("dd.mm.yy hh:nn:ss", end);
}

// ---- the ware report ----

std::string WareReportPriceType(bool retailBasis)
{
    return retailBasis ? "'по розничным ценам'" : "'по учетным ценам'";
}

// Needs the documents sorted by time: the first loop stops at the first one not before start, and
// the second goes on from the same index. Documents are not compared with end, so the collection
// must not reach past it.
TWareReportData CopyDataForReport(TJDocsCollection& docs, bool retailBasis, rtl::TDateTime start, rtl::TDateTime end,
                                  const std::string& orgName, const std::string& tradeObjName)
{
    TWareReportData data;
    // Takes the size without the sign, because IsIncome alone decides whether a sum is added or
    // subtracted.
    auto rowSum = [&](const TJDoc& d) { return std::fabs(retailBasis ? d.retailSum : d.selfSum); };

    int i = 0;
    double startSum = 0;
    for (; i < docs.Count() && docs.Get(i)->wasAt.Value() < start.Value(); ++i) {
        const TJDoc& d = *docs.Get(i);
        if (d.GetKind() == jdRequest) continue;
        startSum += d.IsIncome(retailBasis) ? rowSum(d) : -rowSum(d);
    }
    // Service sales and slice differences raise the opening balance, discounts and bundling lower
    // it. The closing balance below uses the same signs; change both together, or one period's end
    // will not match the next one's start.
    startSum += docs.GetServiceSellsSumBeforePeriod(retailBasis, start);
    startSum -= docs.GetDiscountSumBeforePeriod(retailBasis, start);
    startSum += docs.GetSliceDifferenceSumBeforePeriod(retailBasis, start);
    startSum -= docs.GetBundlingSumBeforePeriod(retailBasis, start);

    double income = 0, incomeNds = 0, expense = 0, expenseNds = 0;
    for (; i < docs.Count(); ++i) {
        const TJDoc& d = *docs.Get(i);
        const double sum = rowSum(d);
        // On the cost basis a document whose cost comes to zero currency units is left out of the
        // report; on the retail basis zero sums stay.
        if (!retailBasis && core::utils::CurrToUnits(rtl::Currency::FromDouble(d.selfSum)) == 0) continue;
        TWareReportDoc row;
        row.group = d.IsIncome(retailBasis) ? 1 : 2;
        row.wasAt = d.wasAt;
        row.number = d.textualNumber;
        row.kind = JDocKindName(d.GetKind());
        row.docSum = sum;
        row.partner = d.partner;
        // A zero tax sum leaves the row's field at its default.
        if (d.NDSSum != 0) row.ndsSum = d.NDSSum;
        (row.group == 1 ? income : expense) += sum;
        (row.group == 1 ? incomeNds : expenseNds) += d.NDSSum;
        data.docs.push_back(std::move(row));
    }
    // Built after the loop because the totals are copied in here. The numbers 1 and 2 must match
    // the row.group values set above.
    data.groups = {{1, "Приход", income, incomeNds}, {2, "Расход", expense, expenseNds}};

    const double serviceSells = docs.GetServiceSellsSum(retailBasis, start, end);
    const double discounts = docs.GetDiscountSum(retailBasis, start, end);
    const double sliceDifference = docs.GetSliceDifferenceSum(retailBasis, start, end);
    double bundlingService = 0;
    double bundlingComponent = 0;
    const double bundlingDifference = docs.GetBundlingSum(retailBasis, bundlingService, bundlingComponent, start, end);

    data.startSum = startSum;
    // With 1000 at the start, income 300, expense 200, discounts 10, service sales 50, slice
    // difference 5 and bundling difference 15, the bracket is 170 and the end balance 1130.
    data.endSum = startSum + income - (expense + discounts - serviceSells - sliceDifference + bundlingDifference);
    auto money = [](double v) { return rtl::Variant(v); };
    data.variables = {
        {"serviceSellsSum", money(serviceSells)},
        {"discountSum", money(discounts)},
        {"sliceDifference", money(sliceDifference)},
        {"bundlingDifSum", money(bundlingDifference)},
        {"bundlingSum", money(bundlingService)},
        {"PerBegin", rtl::Variant(rtl::FormatDateTime("dd.mm.yy hh:nn:ss", start))},
        {"PerEnd", rtl::Variant(rtl::FormatDateTime("dd.mm.yy hh:nn:ss", end))},
        {"startSum", money(data.startSum)},
        {"endSum", money(data.endSum)},
        {"orgName", rtl::Variant(orgName)},
        {"TradeObjName", rtl::Variant(tradeObjName)},
    };
    return data;
}

}  // namespace warehouse
