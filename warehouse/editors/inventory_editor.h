// What the stock count editor decides: the wares listed with the quantity
// counted beside the quantity the store held, the ways a ware gets in
// (picker, catalogue, bulk queries, drafts, import, scanner, terminal), the
// line checks, and the save that sets the stock to the counted quantities
// with, on request, a revaluation by count dated one second earlier. The
// window binds its grid to Lines() and calls the operations below; every
// question goes through the room's prompts, so the editor runs headless in
// the tests.
//
// Before changing anything, know that:
//   1. A ware has one line at most: whatever adds a ware already listed
//      (a draft, an import row, a scan, a terminal) adds to that line's
//      counted quantity instead of making a second line.
//   2. An edited stock count keeps the stored old quantity of each ware it
//      listed before, and always marks the data from its time on as
//      needing re-posting.
//   3. A failing revaluation by count never undoes the saved stock count:
//      it is logged and shown, and the count stays.
//   4. Scans never open a window themselves: they change the pending list
//      or the open quantity dialog and queue the rest for the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/ui_dispatcher.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/editors/revaluation_editor.h"

namespace data {
class TInventoryTradeDoc;
class TRevaluationParaDoc;
class TRevaluationTradeDoc;
}  // namespace data

namespace warehouse::editors {

class TInventoryImport;

inline constexpr char kInventoryCaption[] = "Инвентаризация";
inline constexpr char kInventoryNoLines[] = "Документ не содержит позиций";
inline constexpr char kInventoryBarcodeRefused[] = "Штрих-код не принят из-за неподтвержденного количества";
inline constexpr std::uint32_t kInventoryProtectedColour = 0xEC8F82;  // 236, 143, 130

// One line of the editor's table.
struct TInventoryLine {
    std::int32_t code = -1;  // the stored line's code, -1: none
    std::int32_t wareCode = -1;
    std::string wareName;
    std::string measureName;
    std::int32_t measureCode = 0;
    std::int32_t wareGroupCode = -1;
    std::string extIdentifier;
    // The ware's current values (the lookups).
    double curQuantity = 0;
    double curSelfPrice = 0;
    double curRetailPrice = 0;
    double oldQuantity = 0;
    std::optional<double> newQuantity;
    double oldSelfPrice = 0;
    std::optional<double> newSelfPrice;
    double retailPrice = 0;
    std::optional<double> newRetailPrice;
    // newRetailPrice x newQuantity when both are set.
    std::optional<double> NewRetailSum() const;
};

// A ware found by a scanned text: its code (-1 none), whether several
// share the barcode, and the quantity of one scan.
struct TInventoryScanWare {
    std::int32_t code = -1;
    bool several = false;
    double quantity = 1;
};

// The quantity dialog as the scanning sees it (TQtyEntryForm in the
// window, a scripted one in the tests).
class IInventoryQtyEntry {
public:
    virtual ~IInventoryQtyEntry() = default;
    // Modal: false unless confirmed with a readable number (qty then holds it).
    virtual bool Exec(std::int32_t wareCode, const std::string& barcode, double existingQty, double& qty,
                      const std::string& wareName) = 0;
    virtual void IncQty(double x) = 0;
    virtual bool QtyChanged() const = 0;
    virtual void Confirm() = 0;
    virtual std::int32_t WareCode() const = 0;
    virtual const std::string& Barcode() const = 0;
    virtual double ScanQty() const = 0;
};

// The dialog's own arithmetic, shared by the window and the tests.
class TQtyEntryLogic {
public:
    void Start(std::int32_t wareCode, const std::string& barcode, double qty);
    void IncQty(double x);
    // The text the edit box shows: the running total "0.###".
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text) { text_ = text; }
    // Whether the typed text (unreadable: -1) differs from the total in thousandths.
    bool QtyChanged() const;
    // "Уже добавлено: " + the quantity; empty (hidden) below 0.00001.
    static std::string ExistingText(double existingQty);
    // The typed number; none (with the error text) when unreadable.
    std::optional<double> Result(std::string& error) const;
    std::int32_t wareCode = -1;
    std::string barcode;
    double scanQty = 0;
    double total = 0;

private:
    std::string text_;
};

// Price labels of a stock count's lines (style 0 or 1 the built-in label
// templates, 2 a template file; with or without barcodes): each line's new
// quantity as the label count and its retail price.
struct TInventoryLabelRow {
    std::int32_t wareCode = -1;
    std::string wareName;
    double retailPrice = 0;
    std::int32_t count = 0;
};
std::vector<TInventoryLabelRow> InventoryLabelRows(const std::vector<TInventoryLine>& lines);

enum class TInventoryBulk { GroupWithSubgroups, Group, ZeroQuantity, NonzeroQuantity, All };

enum class TInventoryOkResult { Refused, Closed, ViewMode };

struct TInventoryEnv {
    bool mainStore = false;
    bool revalDuringInventory = false;    // RevalDuringInventory
    bool enableExtIdentifier = false;     // EnableExtIdentifierUsage
    bool numReadOnly = false;             // TradeConfig
    bool printCostPrices = false;         // movBPLast: the write-off act's prices
    bool mayDeleteAutomaticLines = true;  // an administrator, or the delete right
    std::int32_t ownTradeObject = -1;
    TRevalTransferEnv transfer;
    int autoSaveMinutes = 0;
    std::function<void()> deleteAutoSaves;  // when the window hides
    std::function<rtl::TDateTime()> now;                 // default: the clock
    std::function<bool()> relayInProgress;               // default: in progress
    std::function<bool(rtl::TDateTime)> inClosedPeriod;  // default: never
    std::function<rtl::TDateTime()> shiftStart;          // the open shift's start, default 0
    std::function<void(const std::string& tag, const std::string& line)> log;
    std::function<void()> checkReorganizingNeeded;  // the main window's banner
    std::function<void()> reorganizeOnConfirm;      // offer to re-post now
    // The draft writer: the file written; usedCurrentFolder when it fell
    // back to the current folder; raises on a stream error.
    std::function<std::string(const std::vector<std::string>& lines, bool autoSave, bool& usedCurrentFolder)>
        saveDraftFile;
    std::function<std::string()> draftsPath;  // the revaluation templates' folder; empty: none written
    // Scanning: the ware of a barcode and the choice among several (-1: cancelled).
    std::function<TInventoryScanWare(const std::string& barcode)> findWareByBarcode;
    std::function<std::int32_t(const std::string& barcode, double& quantity)> pickMultiBarcodeWare;
    std::function<std::unique_ptr<IInventoryQtyEntry>()> makeQtyEntry;
    // Import: the file chosen (empty: cancelled) and its reader (default:
    // the text or workbook reader).
    std::function<std::string(bool isText)> chooseImportFile;
    std::function<std::unique_ptr<TInventoryImport>(const std::string& file, bool isText)> makeImportReader;
    // The group picker (-1: cancelled).
    std::function<std::int32_t()> selectGroup;
    // The drafts browser's choice of a stock count draft (empty: none).
    std::function<std::string()> selectDraft;
    // The ware catalogue opened on a ware (read-only when the editor is):
    // the ware taken with OK, -1 none.
    std::function<std::int32_t(std::int32_t ware, bool readOnly)> showWareCatalog;
    std::function<void(int style, bool barcodes, const std::vector<TInventoryLabelRow>& rows)> printLabels;
    std::function<bool(const std::string& file)> deleteFile;  // default: the file system
};


class TInventoryEditor {
public:
    TInventoryEditor(IExtIncomePrompts& prompts, TInventoryEnv env);
    TInventoryEditor(const TInventoryEditor&) = delete;
    TInventoryEditor& operator=(const TInventoryEditor&) = delete;

    const TInventoryEnv& Env() const { return env_; }
    // The window's own quantity dialog, when the environment brings none.
    void SetQtyEntryMaker(std::function<std::unique_ptr<IInventoryQtyEntry>()> make)
    {
        env_.makeQtyEntry = std::move(make);
    }

    // ---- opening ----
    void NewDocument();
    // The stored stock count (with "Только расхождения" only its mismatches).
    void LoadFromDB(std::int32_t code);
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return readOnly_; }
    bool Reversed() const { return reversed_; }
    std::string Title() const;
    bool MismatchOnlyEnabled() const { return readOnly_; }
    bool mismatchOnly = false;
    // Reloads the stored document with the mismatch filter (read-only only).
    void ToggleMismatchOnly(bool checked);
    // Column and control visibility.
    bool NewRetailPriceVisible() const { return env_.revalDuringInventory && !readOnly_; }
    bool OldSelfPriceVisible() const { return readOnly_ || docCode_ >= 0; }
    bool CurSelfPriceVisible() const { return !OldSelfPriceVisible(); }
    bool WaresMenuEnabled() const { return !readOnly_; }
    bool PrintMenuEnabled() const { return !lines_.empty(); }
    bool LabelsEnabled() const { return docCode_ > 0; }
    bool NumberReadOnly() const { return readOnly_ || env_.numReadOnly; }

    // ---- header ----
    std::string docNo;
    rtl::TDateTime createdAt{0.0};  // the date/time box
    // The box's value; refused ("Неправильно указана дата документа") when not a moment.
    rtl::TDateTime GetDocDateTime() const;

    // ---- lines ----
    std::vector<TInventoryLine>& Lines() { return lines_; }
    const std::vector<TInventoryLine>& Lines() const { return lines_; }
    std::int32_t Current() const { return current_; }
    void SetCurrent(std::int32_t row) { current_ = row; }
    std::int32_t Find(std::int32_t ware) const;
    // Whether the ware was added automatically (protected from deletion).
    bool IsAutomatic(std::int32_t ware) const { return automatic_.count(ware) > 0; }
    // The row's background in the protected columns; none: the grid's own.
    std::optional<std::uint32_t> RowColour(std::int32_t row) const;

    // A ware appended with its current values; automatic: remembered as
    // added by a command. Answers the row.
    std::int32_t AddWareIntoDetails(std::int32_t ware, bool automatic = true);
    // The grid's insert with the picker's choice (-1 none): false when
    // refused or the ware is listed (it becomes current).
    bool InsertPicked(std::int32_t ware);
    // "Добавить товар" and the catalogue: the same, remembered as automatic.
    bool AddPicked(std::int32_t ware);
    // The catalogue's choice from a double click: a ware without a line is
    // added (automatic); a listed one is only located. True when added.
    bool TakeFromCatalogue(std::int32_t ware);
    // The group and all-wares commands; false when not run.
    bool AddToDoc(TInventoryBulk kind);
    // The query of a bulk command (exposed for the benchmark).
    static std::string BulkQuery(TInventoryBulk kind, std::int32_t group);
    // Adds every code not listed yet; answers how many were added.
    std::size_t AddCodes(const std::vector<std::int32_t>& codes);
    // Adds a line for every row of the current-values select whose ware is
    // not listed yet, in the rows' order; answers how many were added.
    std::size_t AddRows(const db::TDeskRows& rows);

    // Editing the current row: begin remembers the new cost price, the
    // setters change the fields, Post runs the checks; false when refused
    // with its error (the row keeps what the check left).
    void BeginEdit(std::int32_t row);
    bool SetNewQuantity(std::int32_t row, std::optional<double> value);
    void SetNewSelfPrice(std::int32_t row, std::optional<double> value);
    void SetNewRetailPrice(std::int32_t row, std::optional<double> value);
    bool PostRow(std::int32_t row);
    // "+" in the grid: the amount added to the row's new quantity.
    bool AddToQuantity(std::int32_t row, double amount);
    // Deleting a row; false when refused (with its error) or not confirmed.
    bool DeleteRow(std::int32_t row);

    // Search: fromNext (Enter) starts after the current row and wraps;
    // otherwise from the first. A match becomes current; none leaves it.
    bool Search(const std::string& text, bool byCode, bool fromNext);
    // Sorting by "wareName" or "wareCode" (" desc" allowed), in groups when asked.
    void Sort(const std::string& spec, bool byGroup);
    const std::string& SortSpec() const { return sortSpec_; }

    // The two bulk actions; false when not confirmed.
    bool NewQtyToOldQty();
    bool SetEmptyQtyToZero();

    // ---- drafts ----
    std::vector<std::string> DraftLines() const;
    // The file written, "" when empty table or failed (shown).
    std::string SaveDraft(bool silent, bool autoSave);
    // A draft's lines after those there; a listed ware takes the draft's
    // quantity added. False when refused or unreadable (shown).
    bool LoadFromFile(const std::string& fileName, bool ask = true);
    const std::string& DraftFileName() const { return draftFile_; }
    // "Загрузить из черновика": the question when lines are there, then the
    // drafts browser, then the draft's lines; false when nothing was loaded.
    bool LoadDraft();

    // ---- import ----
    bool ImportFromCustFile(const std::string& question, bool isText);
    // Replaces the lines by the reader's rows; false when stopped by an
    // error (shown; the rows read so far stay).
    bool ImportFromFile(TInventoryImport& reader);

    // ---- scanning ----
    void InputBarcode(const std::string& text);
    void AddPendingWares();
    void NotifyBarcodeDiscarded();
    bool scanMode = false;
    bool askQtyDuringScan = false;
    struct TPendingWare {
        std::int32_t wareCode = -1;
        double quantity = 0;
        std::string barcode;
    };
    const std::vector<TPendingWare>& Pending() const { return pending_; }
    // A terminal's reading: each ware's quantity added to its line (a new
    // line when none); the unknown barcodes warned of; answers whether the
    // terminal should be cleared (the operator's answer).
    // printUnknown runs after the warning, before the question.
    bool TakeTerminalData(const std::map<std::int32_t, double>& wares, const std::vector<std::string>& unknown,
                          const std::function<void()>& printUnknown = {});

    // ---- saving ----
    TInventoryOkResult ForceOk();
    // The two saves (ForceOk runs them after its question); false when
    // refused (shown, or silent on "Нет").
    bool FinishCreatingDoc();
    bool FinishEditingDoc();
    // Whether the window may close without OK (asked).
    bool CancelQuery();

    std::int32_t DocCode() const { return docCode_; }
    rtl::TDateTime OpeningTime() const { return opening_; }
    void SetOpeningTime(rtl::TDateTime moment) { opening_ = moment; }
    bool ReorganizeNeeded() const { return reorganize_; }
    rtl::TDateTime ReversalTime() const { return reversalTime_; }
    // The code of the revaluation the last save made (-1 none).
    std::int32_t RevaluationCode() const { return revalCode_; }

private:
    rtl::TDateTime Now() const;
    void FillCurrent(TInventoryLine& line, std::int32_t ware) const;
    bool Fail(const std::string& text, const std::string& caption = kCaptionError);
    bool IsPieceUnit(std::int32_t measureCode) const;
    bool CheckData(TInventoryLine& line);
    // The lines of the table; false when the save is to stop.
    bool CollectLines(data::TInventoryTradeDoc& doc, data::TRevaluationTradeDoc* reval);
    bool InCurrentShift(rtl::TDateTime moment) const;
    void SaveRevaluationByCount(data::TRevaluationParaDoc& reval, rtl::TDateTime countTime,
                                const std::string& countDocId);
    bool SaveRevalDoc(data::TRevaluationParaDoc& reval, rtl::TDateTime countTime, const std::string& countDocId);
    void SaveRevalTemplate(const data::TRevaluationTradeDoc& reval);
    void Log(const std::string& tag, const std::string& line) const;

    IExtIncomePrompts& prompts_;
    TInventoryEnv env_;
    std::vector<TInventoryLine> lines_;
    std::set<std::int32_t> automatic_;
    std::int32_t current_ = -1;
    std::int32_t docCode_ = -1;
    rtl::TDateTime opening_{0.0};
    rtl::TDateTime reversalTime_{0.0};
    bool readOnly_ = false;
    bool reversed_ = false;
    bool reorganize_ = false;
    bool ignoreEmpty_ = false;
    std::optional<double> rememberedSelfPrice_;
    std::string sortSpec_ = "wareName";
    bool sortByGroup_ = false;
    std::string draftFile_;
    std::int32_t revalCode_ = -1;
    // Scanning.
    std::vector<TPendingWare> pending_;
    IInventoryQtyEntry* qtyEntry_ = nullptr;
    bool notifying_ = false;
    rtl::PostTarget target_;
};

}  // namespace warehouse::editors
