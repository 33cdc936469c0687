// What the revaluation editor decides: a list of wares with their old and
// new retail prices, made empty, from a template file or from a draft,
// priced in bulk with a markup and retail rounding, stored and posted, and
// in main-store mode handed to the chosen trade objects as template files.
// The window binds its grid to Lines(); every question goes through the
// room's prompts, so the editor runs headless in the tests.
//
// Before changing anything, know that:
//   1. Nothing outside the database is written before the revaluation is
//      stored and posted: a failing posting deletes the stored document
//      and leaves no transfer file, draft or deleted template behind.
//   2. A template counts as applied once a stored operation carries its
//      identifier; the saved revaluation takes it for that reason.
//   3. A markup's direction is the sign of the number typed, so 0.5 raises
//      and -0.5 lowers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"
#include "warehouse/editors/ext_income_editor.h"

namespace data {
class TRevaluationTradeDoc;
}

namespace warehouse::editors {

// Where the template files for other trade objects go.
struct TRevalTransferEnv {
    bool mainStore = false;
    std::int32_t ownTradeObject = -1;
    bool useOfficeForDocExchange = false;  // TradeConfig
    std::string outboxSubfolder;           // the office outbox's user folder
    std::string ioLongPath;                // TradeConfig
};

// Writes the revaluation as a template file for every other trade object
// (those in the selection only, when one is given), each named by the
// document's identifier, "." and the object's code, with the destination
// in the header; answers the files written. Nothing outside main-store
// mode or without a document.
std::vector<std::string> SaveRevaluationForTransfer(const data::TRevaluationTradeDoc* doc,
                                                    const std::set<std::int32_t>* selection,
                                                    const TRevalTransferEnv& env);

struct TRevalLine {
    std::int32_t wareCode = -1;
    std::string wareName;
    double amount = 0;
    double oldPrice = 0;
    std::optional<double> newPrice;
    double currentPrice = 0;
    double lastExtIncomePrice = 0;
    bool notAutoChangePrice = false;
    bool doPricing = false;
    // (new - old) x amount; empty without a new price.
    std::optional<double> DetailSum() const;
    // What a label shows: the new price, else the current one.
    double PriceForLabel() const { return newPrice.value_or(currentPrice); }
};

// The colours of a row's cells (0xRRGGBB; nullopt: the grid's own).
struct TRevalRowColours {
    std::optional<std::uint32_t> row;  // every cell
    std::optional<std::uint32_t> oldPrice, newPrice;
};
inline constexpr std::uint32_t kRevalSilver = 0xC0C0C0;
inline constexpr std::uint32_t kRevalLightGreen = 0x8FEC82;  // 143, 236, 130
inline constexpr std::uint32_t kRevalYellow = 0xFFFF00;
inline constexpr std::uint32_t kRevalRed = 0xFF0000;

struct TRevalEnv {
    TRevalTransferEnv transfer;
    bool changingPriceOnlyBigWay = false;
    bool autocreateRevalTemp = false;
    double defExtra = 0;       // the pricing's markup
    double defRoundValue = 1;  // the pricing's step
    std::function<rtl::TDateTime()> now;                 // default: the clock
    std::function<bool()> relayInProgress;               // default: in progress
    std::function<bool(rtl::TDateTime)> inClosedPeriod;  // default: never
    std::function<void(const std::string& tag, const std::string& line)> log;
    // The ware's last supplier receipt price and no-automatic-change mark;
    // default: the warehouse's shop storage (0 and no otherwise).
    std::function<double(std::int32_t ware)> lastExtIncomePrice;
    std::function<bool(std::int32_t ware)> notAutoChangePrice;
    // Writes the draft's lines (auto-save or not) and answers the file;
    // raises on a stream error.
    std::function<std::string(const std::vector<std::string>& lines, bool autoSave)> saveDraftFile;
    // Autosave_Time of TradeConfig, minutes (0: none), and the deletion of
    // the auto-saved drafts when the window hides.
    int autoSaveMinutes = 0;
    std::function<void()> deleteAutoSaves;
    // Prints the stored document (after "Печатать документ?").
    std::function<void()> print;
    // Price labels of the lines (style 0 or 1 the two built-in label
    // templates, 2 a template file; with or without barcodes), each with
    // its amount as the count and its label price; none: no labels.
    std::function<void(int style, bool barcodes, const std::vector<TRevalLine>& lines)> printLabels;
    // A scanned barcode's ware (-1 none) and whether several share it, and
    // the ware chosen among those (-1: the scan is dropped).
    std::function<std::pair<std::int32_t, bool>(const std::string& barcode)> findWareByBarcode;
    std::function<std::int32_t(const std::string& barcode)> pickMultiBarcodeWare;
    // The ware catalogue in its mode that may also give a whole group,
    // opened on the ware (-1: none), as a viewer when readOnly: true when
    // it closed with OK, with the ware taken and the group (-1: none).
    std::function<bool(std::int32_t currentWare, bool readOnly, std::int32_t& ware, std::int32_t& group)>
        showWareCatalog;
    // The drafts browser: true with the chosen draft file; none: no loading.
    std::function<bool(std::string& file)> selectTemplate;
};

class TRevaluationEditor {
public:
    TRevaluationEditor(IExtIncomePrompts& prompts, TRevalEnv env);
    TRevaluationEditor(const TRevaluationEditor&) = delete;
    TRevaluationEditor& operator=(const TRevaluationEditor&) = delete;

    // ---- opening ----
    void NewDocument();
    void LoadFromDB(std::int32_t code);
    // Raises rtl::Exception with the message when the file is no template
    // of a revaluation.
    void LoadFromTemplate(const std::string& fileName);
    // A draft's lines added after those there; false when it failed (shown).
    bool LoadFromDraftFile(const std::string& fileName);
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }
    std::string Title() const;
    // Whether the time limit box shows (a loaded document has a limit).
    bool TimeLimitVisible() const { return commencement.Value() > 0 || expiry.Value() > 0; }

    // ---- header ----
    std::string docNo;
    rtl::TDateTime commencement{-1.0};
    rtl::TDateTime expiry{-1.0};
    // The trade objects chosen in main-store mode.
    std::set<std::int32_t> selectedTradeObjects;

    // ---- lines ----
    std::vector<TRevalLine>& Lines() { return lines_; }
    std::int32_t Find(std::int32_t ware) const;
    // A ware from the picker, the catalogue, the scanner or a terminal:
    // false when it is there already (it becomes current) or unknown.
    bool AppendWareByUser(std::int32_t ware);
    bool SetNewPrice(std::int32_t row, std::optional<double> price);
    // A scanned barcode: its ware becomes current, appended when it is not
    // there (refused with its error in a read-only editor).
    bool InputBarcode(const std::string& barcode);
    // The wares collected by a terminal (quantities are not used): each one
    // not there is appended; answers the count appended.
    int AddCollected(const std::vector<std::int32_t>& wares);
    // The navigator's delete: the row goes (refused in a read-only editor).
    bool DeleteLine(std::int32_t row);
    // The bulk commands; each ware comes in once; false when not confirmed.
    bool AddWaresWithoutPrices();
    bool AddAllWares();
    bool AddGroup(std::int32_t groupCode, bool withSubgroups, bool confirm = true);
    // "Открыть каталог товаров и услуг" and the grid's double click: a group
    // chosen in the catalogue comes in with its subgroups, unasked; else the
    // ware chosen, as AppendWareByUser takes it. False when nothing came in.
    bool ShowCatalogue();
    std::int32_t Current() const { return current_; }
    void SetCurrent(std::int32_t row) { current_ = row; }
    TRevalRowColours RowColours(std::int32_t row) const;

    // ---- pricing ----
    // False (with the message) when there is nothing to price.
    bool StartPricing();
    void EndPricing() { pricing_ = false; }
    bool Pricing() const { return pricing_; }
    std::string MarkupText() const;
    std::string RoundText() const;
    void TickAll(bool tick);
    // A click on the row's tick: refused for a ware kept from automatic
    // price changes.
    bool ToggleTick(std::int32_t row);
    // "Задать цены" over the ticked rows.
    void DoPricing(const std::string& markupText, const std::string& roundText, bool roundIntegers);

    // ---- saving ----
    // OK; true when the window closes.
    bool OkButtonClick();
    bool SaveAndClose();
    bool CloseQuery();
    // The print after "Печатать документ?" (the window's).
    void SetPrint(std::function<void()> print) { env_.print = std::move(print); }
    std::vector<std::string> DraftLines() const;
    std::string SaveDraft(bool silent, bool autoSave);

    const TRevalEnv& Env() const { return env_; }
    std::int32_t DocCode() const { return docCode_; }
    rtl::TDateTime StoredTime() const { return storedTime_; }
    const std::string& TemplateId() const { return templateId_; }
    const std::string& DraftFileName() const { return draftFile_; }
    bool FromTemplate() const { return fromTemplate_; }
    // The files written for the transfers by the last save.
    const std::vector<std::string>& TransferFiles() const { return transferFiles_; }

private:
    rtl::TDateTime Now() const;
    void FillLine(TRevalLine& line, std::int32_t ware);
    void AddCodes(const std::vector<std::int32_t>& codes);
    void CollectGroup(std::int32_t group, std::vector<std::int32_t>& codes, std::set<std::int32_t>& seenGroups);
    bool Fail(const std::string& text);

    IExtIncomePrompts& prompts_;
    TRevalEnv env_;
    std::vector<TRevalLine> lines_;
    std::int32_t current_ = -1;
    std::int32_t docCode_ = -1;
    rtl::TDateTime storedTime_{0.0};
    bool readOnly_ = false;
    bool fromTemplate_ = false;
    bool pricing_ = false;
    std::string draftFile_;
    std::string templateId_;
    std::vector<std::string> transferFiles_;
};

// The new revaluation, empty or from a template file: false without an
// editor (a missing file, or a template applied before and then offered for
// deletion); otherwise the editor is made ready and run is called with
// it; code is its stored document's code when run answered true, else -1.
bool CreateRevaluation(const std::string& fileName, std::int32_t& code, bool priceOrder, IExtIncomePrompts& prompts,
                       const TRevalEnv& env, const std::function<bool(TRevaluationEditor&)>& run);

}  // namespace warehouse::editors
