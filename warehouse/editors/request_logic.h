// What the request editor decides, without a window: the proposal by
// minimum remainders and its moving into the request, the sales analysis of
// one provider's wares (the movement walk that counts sales and days at a
// zero balance, speed, optimal and requested amounts), the restricted
// operator's rule, and the save of a request (stored, posted and reported in
// one transaction, the request file after the commit).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace warehouse {
class TRequestParaDoc;
}

namespace warehouse::editors {

// ---- proposals by minimum remainders ----

// The norm is the larger of the minimum remainder and the optimal
// quantity; the proposal is the norm minus the remainder, none when that is
// not positive.
std::optional<double> ProposedRequestQuantity(double minRemainder, double optimalQty, double remainder);

// Whether a ware of group is taken for the chosen group: 0 takes all; else
// the group or one of its ancestors (parents map; the walk stops at 0, at a
// missing parent and at a group that is its own parent, or at a cycle).
bool GroupWithin(std::int32_t group, std::int32_t chosen, const std::map<std::int32_t, std::int32_t>& parents);

struct TRequestCandidate {
    std::int32_t code = 0;
    std::int32_t groupCode = 0;
    double minRemainder = 0, optimalQty = 0, remainder = 0;
};
struct TRequestLine {
    std::int32_t wareCode = 0;
    double quantity = 0;
    bool operator==(const TRequestLine&) const = default;
};
// The candidates are ordered by code; at most count rows.
std::vector<TRequestLine> ProposeByMinRemainders(const std::vector<TRequestCandidate>& candidates,
                                                 std::int32_t chosenGroup,
                                                 const std::map<std::int32_t, std::int32_t>& parents, int count);
// The request lines after moving proposals in: per ware the larger of the
// two quantities, one line per ware in ascending code order.
std::vector<TRequestLine> MoveProposals(const std::vector<TRequestLine>& lines,
                                        const std::vector<TRequestLine>& proposals);
// Dragging one proposal onto the request: a ware already requested rises to
// the dragged quantity when larger, else a line is appended.
void DropProposal(std::vector<TRequestLine>& lines, const TRequestLine& proposal);

// The analysis page's rows moved into the request: every row with a
// positive requested amount; a ware already requested rises to that
// amount when larger instead of getting a second line.
struct TAnalysisRow;
void MoveAnalysisRows(std::vector<TRequestLine>& lines, const std::vector<TAnalysisRow>& rows);

// The trade database's side of the proposal: the wares not disabled whose
// minimum remainder exceeds their quantity, ordered by code; with a
// provider (-1: none) only those in the provider's completed supplier
// receipts dated after now minus depthDays.
std::vector<TRequestCandidate> ReadRequestCandidates(std::int32_t providerCode, int depthDays, rtl::TDateTime now);
// Every ware group with its parent.
std::map<std::int32_t, std::int32_t> ReadWareGroupParents();

// ---- the data-collection terminal ----

// A ware read from the terminal is requested by its optimal quantity minus
// its remainder, or 1 when that is not positive.
double TerminalRequestQuantity(double optimalQty, double remainder);
inline constexpr const char* kUnknownBarcodesText = "С ТСД принято неизвестных штрих-кодов: ";
std::string UnknownBarcodesWarning(std::size_t count);

// ---- the restricted operator ----

// A restricted operator may not lower a quantity: in a stored request below
// the stored quantity of the ware (a line without a ware counts as stored,
// with the stored quantity 0); in a new request, outside an insert, below the
// analysis' requested amount of the ware.
struct TRestrictionContext {
    bool restricted = false;
    bool createdNew = false;
    bool inserting = false;
    std::map<std::int32_t, double> stored;    // the stored request re-read
    std::map<std::int32_t, double> analysis;  // RequestedAmount by ware
};
// The refusal text, or nullopt when the change is allowed.
std::optional<std::string> CheckRequestQuantity(const TRestrictionContext& c, std::optional<std::int32_t> wareCode,
                                                double newQuantity);
// Whether the current line may be edited at all.
bool RequestLineEditable(const TRestrictionContext& c, std::optional<std::int32_t> wareCode);

inline constexpr const char* kRequestLoweringRefused =
    "Согласно настройкам программы, операторам данной группы запрещается уменьшать количество товаров в заявке";

// ---- the sales analysis ----

// One movement of a ware. Types: 100 receipt (add), 1 stock count (the
// balance becomes the amount), 3 add, 4 subtract, 300 sale (subtract, a
// sale), 400 transfer or return (subtract), 500 cashless expenditure
// (subtract); others change nothing.
struct TWareMovement {
    int opType = 0;
    rtl::TDateTime time;
    std::optional<double> amount;
};

struct TSalesWalk {
    std::int64_t sales = 0;     // S
    std::int64_t zeroDays = 0;  // Z
    std::int64_t balance = 0;   // at E
};
// The movements read for the analysis: dated up to the start of E's day,
// and from the latest stock count dated on or before B's day when there is
// one. Sorted by time (stable).
std::vector<TWareMovement> MovementsForAnalysis(std::vector<TWareMovement> all, rtl::TDateTime b, rtl::TDateTime e);
// The walk over movements already chosen and sorted.
TSalesWalk WalkMovements(const std::vector<TWareMovement>& movements, rtl::TDateTime b, rtl::TDateTime e);

struct TAnalysisRow {
    std::int32_t code = 0;
    std::string name;
    double currentAmount = 0;
    std::int64_t availableDays = 0;
    std::int64_t salesCount = 0;
    double salesSpeed = 0;
    std::int64_t optimalAmount = 0;
    std::int64_t requestedAmount = 0;
};
struct TAnalysisSettings {
    int planningDays = 0;  // P
    rtl::TDateTime begin, end;
    bool growthOn = false;
    double growthPercent = 0;
    bool showAll = false;
};
// Why the analysis cannot start (the checks of "Начать анализ" in their
// order), or nullopt. Unset values are nullopt; a planning period of 0
// counts as unset.
std::optional<std::string> AnalysisStartError(std::optional<std::int32_t> provider, int planningDays,
                                              std::optional<rtl::TDateTime> begin, std::optional<rtl::TDateTime> end);
// The planning and analysis dates for n days from today: the analysis
// runs from today minus n days to today.
struct TAnalysisDates {
    rtl::TDateTime planningBegin, planningEnd, analysisBegin, analysisEnd;
};
TAnalysisDates CalculatePlanningAndAnalizeDates(int days, rtl::TDateTime today);
inline constexpr const char* kNoPlanningPeriodWarning =
    "Не удалось автоматически рассчитать период планирования для выбранного поставщика, пожалуйста введите нужное "
    "количество дней вручную";
inline constexpr const char* kNoAnalysisResultWarning =
    "По анализу продаж за указанный период не найдено товаров, которые необходимо запросить у данного поставщика";
inline constexpr const char* kNoProviderWaresWarning =
    "Не найдено ближайших поставок от поставщика за указанный период анализа";
// One ware's row from its walk; nullopt when it is not shown (R is 0 and
// not every ware is shown).
std::optional<TAnalysisRow> AnalyseWare(const TAnalysisSettings& s, std::int32_t code, const std::string& name,
                                        double currentAmount, const TSalesWalk& walk);
std::int64_t AnalysisDays(rtl::TDateTime b, rtl::TDateTime e);

// The trade database's side: the provider's wares received after B minus
// 4·D days (code, name, Amount) and one ware's movements from all sources.
struct TProviderWare {
    std::int32_t code = 0;
    std::string name;
    double amount = 0;
};
std::vector<TProviderWare> ReadProviderWares(std::int32_t providerCode, rtl::TDateTime b, rtl::TDateTime e);
std::vector<TWareMovement> ReadWareMovements(std::int32_t wareCode, rtl::TDateTime e);
// "Поставки": the provider's receipts journal opens at its latest supplier
// receipt dated on or before the day two months before today (the same
// day of the month, the month's last day when it is shorter), from the
// beginning when there is none.
rtl::TDateTime TwoMonthsBefore(rtl::TDateTime today);
rtl::TDateTime ProviderComingsJournalStart(std::int32_t providerCode, rtl::TDateTime now);
// The whole analysis over the trade database. The request's quantities of
// wares in the result become the requested amount (lines passed in).
std::vector<TAnalysisRow> RunSalesAnalysis(const TAnalysisSettings& s, std::int32_t providerCode,
                                           std::vector<TRequestLine>* requestLines);

// ---- saving ----

// The checks before a save, in order: no lines, a stored request without a
// number, no receiver, a line without a positive quantity. nullopt: none.
std::optional<std::string> RequestSaveError(const std::vector<TRequestLine>& lines, bool stored,
                                            const std::string& docNo, std::int32_t receiverCode);

struct TRequestHeader {
    std::string docNo;
    std::int32_t receiverCode = -1;
    std::int32_t supplierCode = -1;
    std::string notes;
    bool operator==(const TRequestHeader&) const = default;
};

// The save of one request window. Store: the request is stored (a stored
// one un-posted, its lines replaced), posted and reported to the office in
// one transaction; the request file is written after the commit. When the
// file fails, the request stays stored and the window keeps its code: the
// next save of unchanged content writes only the file, a changed one
// updates the stored request, so a request is never stored twice.
class TRequestSaver {
public:
    struct TEnv {
        std::function<rtl::TDateTime()> now;
        std::int32_t ownObject = 0;
        bool autocreateFile = false;
        // Writes the request file for the stored request; raises on failure.
        std::function<std::string(const TRequestParaDoc&)> writeFile;
    };
    explicit TRequestSaver(TEnv env) : env_(std::move(env)) {}

    // Starts from a stored request (code) or a new one (-1).
    void Reset(std::int32_t code);
    // Saves; returns the number the request got (a generated one for a new
    // request with a blank number). Raises on failure; the stored state
    // then stays as the commit left it.
    std::string Save(const TRequestHeader& header, const std::vector<TRequestLine>& lines);

    std::int32_t Code() const { return code_; }
    bool FilePending() const { return filePending_; }
    const std::string& LastFileName() const { return fileName_; }

private:
    void WriteFileFor(std::int32_t code);

    TEnv env_;
    std::int32_t code_ = -1;
    bool filePending_ = false;
    std::optional<TRequestHeader> storedHeader_;
    std::vector<TRequestLine> storedLines_;
    std::string fileName_;
};

// A scanned barcode's ware in the request (-1: no ware has the barcode):
// a service or an unknown barcode is refused; a ware the request has
// moves the grid to its line; in view mode a ware the request lacks is
// refused; otherwise the ware joins the request.
enum class TRequestScanStep { Append, MoveToLine, Refused };
struct TRequestScan {
    TRequestScanStep step = TRequestScanStep::Refused;
    std::string error;
};
TRequestScan DecideRequestScan(const std::string& barcode, std::int32_t ware, bool isService,
                               const std::string& name, bool readOnly, bool inRequest);

// The request grid's append by keyboard: Down or Tab on the last line arms
// it, the next Down or Tab there appends a line; moving off the last line
// disarms it.
class TKeyboardAppend {
public:
    // Down or Tab on the row of a grid of count rows: true when a line is
    // to be appended now.
    bool Key(int row, int count);
    // The current row moved (keyboard or click).
    void Moved(int row, int count);
    bool Armed() const { return armed_; }

private:
    bool armed_ = false;
};

}  // namespace warehouse::editors

