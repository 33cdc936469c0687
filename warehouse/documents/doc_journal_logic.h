// The document journal window's logic without its widgets: the kind
// filters, the footer sums, the row colours, the refusals of editing and
// deleting in their order, the reversal's availability and its run, the
// primary document search, the print variables and the ware report's data.
// The window (warehouse/documents/ui) shows what these answer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/shell/colours.h"

namespace warehouse {

// ---- kind filters ----

struct TKindFilterItem {
    std::string caption;
    int kind = -1;  // -1: "Все"
};

// Kinds not offered: 8 and 9 in main-store mode, 6 and 7 with a single
// trade object.
TJDocKindSet ExcludedJournalKinds(bool mainStore, bool oneTradeObject);
// "Все", then every kind 0..16 that is not excluded.
std::vector<TKindFilterItem> FillFilterBox(const TJDocKindSet& excluded);

// The set the check list's ticks give: empty when "Все" is ticked while
// the current set is not empty, else the ticked kinds but "Все".
TJDocKindSet GatherCheckedItems(const TJDocKindSet& current, const std::vector<TKindFilterItem>& items,
                                const std::vector<bool>& ticked);

// What the filter controls show for a set.
struct TFilterUi {
    std::vector<bool> ticked;  // per item
    int comboIndex = -1;       // -1: no selection
    bool primarySearchVisible = true;
    bool reasonVisible = true;
    bool supplierVisible = true;  // SupplierName and Notes
};
TFilterUi AdjustFiltersUI(const TJDocKindSet& set, const std::vector<TKindFilterItem>& items);
// The drop-down's set: empty for "Все", else its one kind.
TJDocKindSet ComboFilterSet(const std::vector<TKindFilterItem>& items, int index);

// ---- rows ----

struct TFooterSums {
    double retail = 0;
    double self = 0;
};
// Over every row that is not reversed.
TFooterSums JournalFooterSums(const std::vector<const TJDoc*>& rows);

inline constexpr TColor kIncomeRowColour = 0xEBF4FE;   // RGB 254, 244, 235
inline constexpr TColor kExpenseRowColour = 0xF0FFFF;  // RGB 255, 255, 240
inline constexpr TColor kWhiteRowColour = 0xFFFFFF;
inline constexpr TColor kReversedRowColour = 0xC0C0C0;

struct TRowLook {
    TColor background = kWhiteRowColour;
    bool strikeOut = false;
    bool greyText = false;
};
// recordNo counts from 1; odd ones are darkened by 0.01.
TRowLook JournalRowLook(const TJDoc& doc, int recordNo);

// ---- editing, deleting, reversing ----

// What the window may ask before an action.
struct TJournalChecks {
    std::function<bool()> RelayInProgress;
    std::function<bool(rtl::TDateTime)> IsDateTimeInClosedPeriod;
    // The closing date of TradeConfig, 0 when none.
    std::function<rtl::TDateTime()> ClosePeriodDate;
    // SourceDocId of the wareops row (optype 3 or 4) of the code, "" when
    // none; DocNo of the wareops row of a document id, "" when none.
    std::function<std::string(std::int32_t code)> WareOpSourceDocId;
    std::function<std::string(const std::string& docId)> WareOpNumberOfDocId;
    // The rights.
    std::function<bool()> IsAllowedToEditDocs;
    std::function<bool()> IsAllowedToEditRequests;
    std::function<bool()> IsAllowedToDeleteDocs;
};

enum class TJournalVerdict { Go, Refuse, ViewInstead };
struct TJournalDecision {
    TJournalVerdict verdict = TJournalVerdict::Go;
    std::string message;  // the refusal's or the warning's text
};
TJournalDecision CheckEditDoc(const TJDoc& doc, const TJournalChecks& checks);
TJournalDecision CheckDeleteDoc(const TJDoc& doc, const TJournalChecks& checks);
// "Удалить документ: " + kind name + " " + number + "?"
std::string DeleteQuestion(const TJDoc& doc);

struct TActionsState {
    bool view = false;
    bool edit = false;
    bool remove = false;
    bool providerIncomes = false;
};
TActionsState JournalActions(const TJDoc* current, const TJDocKindSet& set, const TJournalChecks& checks);

struct TReversalMenu {
    bool reverse = false;
    bool unReverse = false;
};
// sourceDocId: the WareOps row's SourceDocId for kinds 1 to 3.
TReversalMenu ReversalAvailability(const TJDoc& doc, bool relayInProgress, const std::string& sourceDocId);
inline constexpr const char* kReverseQuestion = "Вы уверены, что хотите сторнировать документ?";
inline constexpr const char* kUnReverseQuestion = "Вы уверены, что хотите отменить сторнирование документа?";
// Loads the row's document with its kind's storage class and reverses it
// (tag 1) or takes the reversal back (tag 2); then marks re-posting needed
// from the document's time and shows the banner. False for a kind without
// a storage class here.
bool ReverseJournalDoc(const TJDoc& doc, int tag, rtl::TDateTime now);

// ---- sorting ----

enum class TSortMarker { None, Up, Down };
// A title click: the new marker of the clicked column and the direction.
TSortMarker ClickSortMarker(TSortMarker current, bool& descending);

// ---- printing ----

std::string DocFilterText(const TJDocKindSet& set);
std::string ProviderFilterText(std::int32_t providerCode, const std::string& providerName);
std::string JournalPeriodText(rtl::TDateTime start, rtl::TDateTime end);

// ---- the ware report ----

struct TWareReportDoc {
    int group = 1;  // 1 "Приход", 2 "Расход"
    rtl::TDateTime wasAt{0.0};
    std::string number;
    std::string kind;
    double docSum = 0;
    std::string partner;
    std::optional<double> ndsSum;
};
struct TWareReportGroup {
    int group = 1;
    std::string name;
    double groupSum = 0;
    double ndsSum = 0;
};
struct TWareReportData {
    double startSum = 0;
    double endSum = 0;
    std::vector<TWareReportDoc> docs;
    std::vector<TWareReportGroup> groups;
    std::map<std::string, rtl::Variant> variables;
};
// Over the collection loaded from the moment 0 to the period end in time
// order.
TWareReportData CopyDataForReport(TJDocsCollection& docs, bool retailBasis, rtl::TDateTime start, rtl::TDateTime end,
                                  const std::string& orgName, const std::string& tradeObjName);
// The report's "RP_PRICE_TYPE".
std::string WareReportPriceType(bool retailBasis);
inline constexpr const char* kWareReportTemplate = "skladar\\reports\\WareReport";

}  // namespace warehouse
