// What the write-off and the surplus posting editors decide: the two share
// their line mechanics (how a ware gets into the document, the document
// time, whether a posted ware may still change) and differ in their
// columns, checks and save paths. The window binds its grid to Lines() and
// calls the operations below; every question goes through the room's
// prompts, so the editors run headless in the tests.
//
// Before changing anything, know that:
//   1. A document whose time was moved off the opening time by a second or
//      more is stored as posted without moving stock (the storage's hack
//      mode) and leaves the re-posting flag from its time.
//   2. An edited write-off is rewritten as posted without moving stock and
//      always leaves the re-posting flag from the earlier of its two times.
//   3. An edited posting is unposted, rewritten and posted again as a
//      correction in one transaction of the storage: a failure anywhere
//      leaves the stored posting, its stock and report quantities as they
//      were, with nothing to compensate.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"
#include "warehouse/editors/ext_income_editor.h"

namespace data {
class TibcDatabase;
class TTypicalDetail;
}  // namespace data

namespace warehouse::editors {

enum class TWareOpKind { WriteOff, Reception };

inline constexpr char kSaveDocumentQuestion[] = "Сохранить документ?";
// A stored document saved by another program since this editor read it.
inline constexpr char kWareOpChangedElsewhere[] =
    "Документ изменён в другой программе после того, как был открыт здесь.\r\nСохранение отменено: закройте окно "
    "и откройте документ снова, чтобы увидеть его изменения.";

// One line of the editor's table.
struct TWareOpLine {
    std::int32_t wareCode = -1;
    std::string name;
    std::string unitName;
    std::optional<double> quantity;  // empty: not typed yet (counts as 0)
    std::optional<double> selfPrice;
    double retailPrice = 0;
    double currentQuantity = 0;
    double currentRetailPrice = 0;
    double origQuantity = 0;
    double origSelfPrice = 0;
    rtl::TDateTime expiryDate{0.0};  // postings only; 0: none
    double writeOffNorm = 0;         // write-offs only
};

struct TWareOpEnv {
    bool mainStore = false;
    bool controlExpirationDates = false;  // the posting's expiry column
    bool printCostPrices = false;         // movBPLast: the write-off prints cost prices
    bool numReadOnly = false;
    std::function<rtl::TDateTime()> now;                 // default: the clock
    std::function<bool()> relayInProgress;               // default: in progress
    std::function<bool(rtl::TDateTime)> inClosedPeriod;  // default: never
    std::function<rtl::TDateTime()> shiftStart;          // the open shift's start, default 0
    std::function<std::string(const std::string&)> addComplimentDocNo;  // default: unchanged
    // The caption of the check box that adds the trade configuration's mark
    // to a new document's number; none while the configuration does not
    // allow the mark (then there is no check box).
    std::optional<std::string> complimentDocNoCaption;
    std::function<void(const std::string& tag, const std::string& line)> log;
    std::function<void()> reorganizeOnConfirm;  // offer to re-post now
    // The trade database the ware histories are read from (not owned) and
    // whether the station's shift is open; without a database a stored
    // document refuses every change of a ware.
    data::TibcDatabase* historyDatabase = nullptr;
    bool shiftOpen = true;
    // The ware's quantity sold in the period; default: the warehouse's shop
    // storage (raises when the storage is not one).
    std::function<double(std::int32_t ware, rtl::TDateTime start, rtl::TDateTime end)> soldQuantity;
    // A scanned barcode's ware (-1 none) and whether several share it, and
    // the ware chosen among those (-1: the scan is dropped).
    std::function<std::pair<std::int32_t, bool>(const std::string& barcode)> findWareByBarcode;
    std::function<std::int32_t(const std::string& barcode)> pickMultiBarcodeWare;
    // The ware catalogue opened on a ware (-1: none), as a viewer when
    // readOnly; the ware it closed with OK on, -1 when none or cancelled.
    std::function<std::int32_t(std::int32_t currentWare, bool readOnly)> pickFromCatalogue;
    // The period chosen by shifts (false: cancelled).
    std::function<bool(rtl::TDateTime& start, rtl::TDateTime& end)> selectPeriodByRelay;
    // The write-off's drafts: the own trade object the template names, and
    // the writer of the draft's lines (answers the file; raises on a
    // stream error).
    std::int32_t ownTradeObject = -1;
    std::function<std::string(const std::vector<std::string>& lines)> saveDraftFile;
    // The drafts browser choosing the draft "Загрузить из черновика" loads
    // (false: none chosen); unset: the command loads nothing.
    std::function<bool(std::string& file)> selectTemplate;
};

class TWareOpEditor {
public:
    TWareOpEditor(TWareOpKind kind, IExtIncomePrompts& prompts, TWareOpEnv env);
    TWareOpEditor(const TWareOpEditor&) = delete;
    TWareOpEditor& operator=(const TWareOpEditor&) = delete;

    TWareOpKind Kind() const { return kind_; }
    const TWareOpEnv& Env() const { return env_; }

    // ---- opening ----
    void NewDocument();
    // The stored document of the code (raises when it cannot be loaded).
    void LoadFromDB(std::int32_t code);
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }
    std::string Title() const;
    bool ExpiryColumnVisible() const { return kind_ == TWareOpKind::Reception && env_.controlExpirationDates; }

    // ---- header ----
    std::string docNo;
    std::string reason;
    rtl::TDateTime createdAt{0.0};
    bool useWriteOffNorms = false;  // cbUseWriteOffNorms
    bool complimentDocNo = false;   // chkComplimentDocNo
    // The mark's check box: a new write-off's, when the mark is allowed.
    bool ComplimentDocNoShown() const;
    // The number as shown and saved: with the mark while the box is ticked.
    std::string DisplayedDocNo() const;
    // The norm period, chosen by shifts; every line follows it.
    bool SelectNormPeriod();
    void SetNormPeriod(rtl::TDateTime start, rtl::TDateTime end);

    // ---- lines ----
    std::vector<TWareOpLine>& Lines() { return lines_; }
    std::int32_t Current() const { return current_; }
    void SetCurrent(std::int32_t row) { current_ = row; }
    std::int32_t Find(std::int32_t ware) const;
    // Whether a ware may change in this document: always for a new one;
    // for a stored one only when nothing after the document moved it.
    bool IsModificationAllowed(std::int32_t ware);
    // The four ways a ware gets in; each answers whether a line was added.
    bool InsertPicked(std::int32_t ware);                      // grid insert, picker's choice (-1 none)
    bool AddFromCatalogue(std::int32_t ware);                  // the catalogue returned OK with the ware
    // "Каталог товаров и услуг": the catalogue opened on the current line's
    // ware, its choice taken as AddFromCatalogue takes it.
    bool ShowCatalogue();
    bool InputBarcode(const std::string& barcode);             // a scanned barcode
    bool AddFromTerminal(std::int32_t ware, double quantity);  // one collected ware
    // A terminal's whole reading: every collected ware's quantity added,
    // the unknown barcodes warned of; answers whether the terminal may be
    // cleared (the operator's answer; true unasked when the caller's
    // clearing asks itself).
    bool TakeTerminalData(const std::map<std::int32_t, double>& wares, std::size_t unknownBarcodes,
                          bool askClear = true);
    // A typed quantity of the current line (nullopt: emptied); false when
    // refused with its error (the cell is emptied then).
    bool SetQuantity(std::optional<double> value);
    bool SetSelfPrice(std::optional<double> value);
    void SetExpiryDate(rtl::TDateTime value);
    // Deleting the current line; false when refused with its error.
    bool DeleteCurrent();
    // The search box: the next line whose code is the text or whose name
    // holds it; false (a beep) when none.
    bool Search(const std::string& text);
    // What the print shows per line: cost or retail price.
    double PrintPrice(const TWareOpLine& line) const;

    // ---- write-off drafts ----
    std::vector<std::string> DraftLines() const;
    // "Сохранить в черновик": the file written, "" when it failed (shown).
    std::string SaveDraft();
    // A draft's header and its lines after those there (asking first when
    // lines are there); false when refused or it failed (shown).
    bool LoadFromDraft(const std::string& fileName);
    // "Загрузить из черновика": asks when lines are there, then the drafts
    // browser chooses the draft and its lines join them.
    bool LoadDraftFromBrowser();

    // ---- time and saving ----
    // The document's time, and whether it was moved off the opening time.
    rtl::TDateTime GetDT(bool& changed) const;
    bool CheckDataValid(bool isNew);
    // The save (checks first); false when refused (shown) or failed (shown).
    bool SaveDoc();
    // OK: the question, the save, the re-posting offer; true: the window closes.
    bool OkAction();
    // Whether the window may close without OK (the question asked).
    bool CloseQuery();

    std::int32_t DocCode() const { return docCode_; }
    rtl::TDateTime StoredTime() const { return storedTime_; }
    rtl::TDateTime OpeningTime() const { return opening_; }
    void SetOpeningTime(rtl::TDateTime moment) { opening_ = moment; }
    bool ReorganizeNeeded() const { return reorganize_; }

private:
    rtl::TDateTime Now() const;
    bool InCurrentShift(rtl::TDateTime moment) const;
    double Sold(std::int32_t ware) const;
    double NormAmount(const TWareOpLine& line) const;
    bool AppendWare(std::int32_t ware);
    void AppendStoredLine(const data::TTypicalDetail& line, rtl::TDateTime expiry);
    bool LoadDraftFile(const std::string& fileName);
    std::string Noun() const;
    void SaveNewWriteOff();
    void SaveEditedWriteOff();
    void SaveNewReception();
    void SaveEditedReception();
    bool Fail(const std::string& text, const std::string& caption = kCaptionError);

    TWareOpKind kind_;
    IExtIncomePrompts& prompts_;
    TWareOpEnv env_;
    std::vector<TWareOpLine> lines_;
    std::int32_t current_ = -1;
    std::int32_t docCode_ = -1;
    rtl::TDateTime storedTime_{-1.0};
    rtl::TDateTime opening_{0.0};
    rtl::TDateTime normStart_{0.0}, normEnd_{0.0};
    bool readOnly_ = false;
    bool reorganize_ = false;
    bool storedNorms_ = false;
    // The stored document as it was read (see StoredStamp): a save finds
    // it so still, or is refused.
    std::string storedStamp_;
    template <class Doc>
    void CheckStoredUnchanged(Doc& stored, bool locked) const;
};

}  // namespace warehouse::editors
