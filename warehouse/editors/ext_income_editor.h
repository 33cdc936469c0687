// What the supplier receipt's editor decides over its two memory tables:
// the header mtHat (one row) and the lines mtDetails. The window binds its
// controls to these tables and calls the operations below; every question
// and message goes through IExtIncomePrompts, every outward service through
// TExtIncomeEnv, so the whole editor runs headless in the tests.
//
// Before changing anything, know that:
//   1. A save writes nothing until every check has passed; the receipt and
//      the revaluation made from its retail prices (dated one second
//      earlier) are stored in one transaction of the storage frame.
//   2. A new receipt dated now is posted after the commit; a failing
//      posting deletes both documents again. A back-dated new receipt and
//      every re-saved receipt are stored as posted without moving stock
//      (the storage's hack mode) and leave the re-posting flag from their
//      date: their stock effect comes from re-posting.
//   3. The snapshots taken after loading decide whether anything changed
//      and whether the change needs re-posting.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/db/mem_table.h"
#include "data/shop/ware_record.h"
#include "platform/db/dataset.h"
#include "platform/rtl/datetime.h"
#include "warehouse/editors/receipt_calc.h"
#include "warehouse/editors/receipt_dialogs.h"

namespace warehouse {
class TExtIncomeParaDoc;
}
namespace data {
class TExtIncomeTradeDoc;
class TRevaluationParaDoc;
class TRevaluationTradeDoc;
}  // namespace data

namespace warehouse::editors {

inline constexpr int kExtIncomeKind = 4;

inline constexpr char kCaptionConfirm[] = "Подтвердите";
inline constexpr char kCaptionError[] = "Ошибка";
inline constexpr char kNotChanged[] = "Данные не изменялись ";
inline constexpr char kRevalNumberPrefix[] = "На осн. приёма ";

// The answers of the three-button question.
enum class TYesAllNo { Yes, YesForAll, No };

// The editor's dialogs (the window shows them; the tests answer them).
class IExtIncomePrompts {
public:
    virtual ~IExtIncomePrompts() = default;
    virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
    // The large warning confirmation; defaultNo marks the safe answer.
    virtual bool WConfirm(const std::string& text, const std::string& caption, bool defaultNo) = 0;
    virtual void Error(const std::string& text, const std::string& caption) = 0;
    virtual void Info(const std::string& text, const std::string& caption) = 0;
    virtual TYesAllNo YesYesForAllNo(const std::string& text, const std::string& caption) = 0;
    // "Да", "Нет" and "Отмена" (nullopt).
    virtual std::optional<bool> ConfirmWithCancel(const std::string& text, const std::string& caption) = 0;
    virtual void Warning(const std::string& text, const std::string& caption) = 0;
    // The bell with a transient message.
    virtual void RingBell(const std::string& text) = 0;
};

// The options and services the editor reads; the defaults are those of a
// station without VAT and with every check passing.
struct TExtIncomeEnv {
    bool vatUsage = false;
    bool perWareVat = false;  // EnableWareWithDiffVATInOneDoc (with VAT usage)
    bool useNDS = false;      // TradeConfig.useNDS
    double defNDS = 0;        // TradeConfig.defNDS
    bool mainStore = false;
    bool retailPriceEditable = false;  // AllowWareRetailPriceChange and AllowExternalIncomePricing
    bool controlExpirationDates = false;
    bool changingPriceOnlyBigWay = false;
    bool denyWithoutPricing = false;  // DenyWarecomingWithoutPricing
    bool autocreateRevalTemp = false;
    bool disableExternalIncomings = false;
    bool allowAlcoWares = false;
    bool enableExtIdentifierUsage = false;  // the wares' extra identifier
    bool numReadOnly = false;  // TradeConfig.numReadOnly
    bool providerOrderByName = false;
    // The pricing dialog's defaults from TradeConfig.
    TPricingDefaults pricing;
    std::string orgName;
    std::int32_t ownTradeObject = -1;
    std::function<double(std::int32_t ware)> localGroupExtra;     // default: 0
    std::function<bool(std::int32_t ware)> notAutoChangePrice;    // default: no
    std::function<void(const std::string& tag, const std::string& line)> log;  // the program's log
    // Price labels of the lines (style 0 or 1 the two built-in label
    // templates, 2 a template file; with or without barcodes); none: the
    // window offers no labels.
    std::function<void(int style, bool barcodes, db::TDataSet& lines)> printLabels;
    // The alcohol importer's name of a line: the contractor of the
    // manufacturer when the importer code is -1, else the contractor of
    // that supplier (the station database keeps the contractors); default
    // no name.
    std::function<std::string(std::int32_t importerCode, std::int32_t manufacturerCode)> importerName;
    std::function<rtl::TDateTime()> now;                     // default: the clock
    std::function<bool()> relayInProgress;                   // default: in progress
    std::function<bool(rtl::TDateTime)> inClosedPeriod;      // default: never
    std::function<rtl::TDateTime()> shiftStart;              // default: 0
    std::function<std::string(const std::string&)> addComplimentDocNo;  // default: unchanged
    // The caption of the check box that adds the trade configuration's mark
    // to a new document's number; none while the configuration does not
    // allow the mark (then there is no check box).
    std::optional<std::string> complimentDocNoCaption;
    std::function<bool(std::int32_t ware)> groupDemandsExpiry;          // default: no
    std::function<void()> checkReorganizingNeeded;                      // the main window's banner
    std::function<void()> reorganizeOnConfirm;                          // offer to re-post now
    // Writes the draft's lines as the kind's draft (auto-save or a new
    // name) and answers the file written; raises on a stream error.
    std::function<std::string(const std::vector<std::string>& lines, bool autoSave)> saveDraftFile;
    // Writes a revaluation template's lines as a draft of that name and
    // answers the file; raises on a stream error.
    std::function<std::string(const std::vector<std::string>& lines, const std::string& name)> saveRevalDraftFile;
    // Autosave_Time of TradeConfig, minutes (0: no auto-save), and the
    // deletion of the auto-saved drafts.
    int autoSaveMinutes = 0;
    std::function<void()> deleteAutoSaves;
    // A scanned barcode's ware (-1 none) and whether several wares share
    // it; default: the shop storage's barcodes.
    std::function<std::pair<std::int32_t, bool>(const std::string& barcode)> findWareByBarcode;
    // The ware chosen among those of a barcode (-1: the scan is dropped).
    std::function<std::int32_t(const std::string& barcode)> pickMultiBarcodeWare;
    // The drafts browser in selection mode: the chosen file.
    std::function<bool(std::string& file)> selectTemplate;
};

// How the receipt's lines got there.
enum class TLineSource { None = 0, Terminal = 1, Request = 2 };

class TExtIncomeEditor {
public:
    TExtIncomeEditor(IExtIncomePrompts& prompts, TExtIncomeEnv env);
    ~TExtIncomeEditor();
    TExtIncomeEditor(const TExtIncomeEditor&) = delete;
    TExtIncomeEditor& operator=(const TExtIncomeEditor&) = delete;

    data::TMemTable& Hat() { return mtHat_; }
    data::TMemTable& Details() { return mtDetails_; }
    const TExtIncomeEnv& Env() const { return env_; }

    // ---- opening ----
    // A new document with its defaults (number, supplier 0, VAT, date).
    void NewDocument();
    // The stored receipt of the code (raises when it cannot be loaded).
    void LoadFromDB(std::int32_t code);
    // The lines of the stored request of the code into a new document.
    void LoadFromRequest(std::int32_t requestCode);
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly || reversed_; }
    bool ReadOnly() const { return readOnly_; }
    std::string Title() const;

    // ---- lines ----
    // Appends the ware's line filled from the catalogue; false when the
    // ware is already there (the cursor moves to it).
    bool AppendWare(std::int32_t wareCode);
    // A ware chosen with the ware picker: a composite ware (a dish or a
    // promotion set) may bring its components instead; false when nothing
    // was added.
    bool AppendPickedWare(std::int32_t wareCode);
    // "Считать данные с ТСД": the terminal's wares added to the lines (or
    // replacing them), their quantities and sums; false when cancelled.
    bool ReadTerminal();
    // A scanned barcode: its ware becomes the current line, appended when
    // it is not there (refused with its error in read-only mode).
    void InputBarcode(const std::string& barcode);
    // Whether the ware may be received ("запрещён к приему" otherwise).
    bool IsWareIncomeForbidden(std::int32_t wareCode);
    // Types a value into the current line's quantity, price or sum as the
    // grid's set-text handler does (nullopt: the cell emptied). A
    // fractional quantity of a piece unit is cleared with its error; a
    // number no money field holds, or a sum that none holds, is refused
    // with its error and the line keeps its values. False when the value
    // was refused (its error shown).
    bool TypeValue(TTypedField field, std::optional<double> value);
    bool SetRetailPrice(std::optional<double> value);
    // The current line's expiry date (nullopt: none).
    void SetExpiryDate(std::optional<rtl::TDateTime> value);
    // The taxes dialog closed with OK.
    void TaxesChanged(double rate, bool included, bool roundByItem);
    // "Очистить табличную часть": every line, after the question.
    bool ClearLines();
    // Deleting the current line of a stored receipt: false (with the
    // error) when a return to the supplier holds the ware.
    bool CanDeleteCurrentLine();
    // Row colour of the current line.
    std::optional<std::uint32_t> CurrentRowColour();
    std::string VatText();
    // The "Сумма всего" footer.
    std::string IncomeSumFooter();

    // ---- saving ----
    // OK: the checks in order, the save, after-save; true when saved (the
    // window then closes).
    bool OkButtonClick();
    bool IsDataSetsModified();
    // The comparison with the request compares the stored document: with
    // changes not saved yet the user is told to save first (false).
    bool CanCompareWithRequest();
    bool RequiredReorganizing();
    bool CheckHat();
    bool CheckDetailsBeforeSave();
    // The two save paths; each answers whether re-posting is needed, and
    // false (nothing written) when a check stopped it.
    bool SaveNewDoc(bool& reorganize);
    bool SaveExistingDoc(bool& reorganize);
    void MarkPricingDone() { pricingDone_ = true; }
    // chkComplimentDocNo: shown for a new receipt when the mark is allowed;
    // while ticked the number is shown and saved with the mark.
    void SetComplimentDocNo(bool on) { complimentDocNo_ = on; }
    bool ComplimentDocNo() const { return complimentDocNo_; }
    bool ComplimentDocNoShown() const { return env_.complimentDocNoCaption && newDocument_ && !readOnly_; }
    std::string DisplayedDocNo() const;
    // Whether this run saved a new document (a print then names it).
    bool SavedNew() const { return savedNew_; }

    // ---- drafts ----
    // The draft's XML lines (the template of the receipt as it stands).
    std::vector<std::string> DraftLines();
    // Writes a draft (silent: no message); answers the file or "".
    std::string SaveDraft(bool silent, bool autoSave);
    // Loads a template file into the lines; false when it failed (shown).
    bool LoadFromDraftFile(const std::string& fileName);
    const std::string& DraftFileName() const { return draftFile_; }

    // ---- state ----
    std::int32_t DocCode() const { return docCode_; }
    const std::string& DocID() const { return docId_; }
    rtl::TDateTime StoredDate() const { return storedDate_; }
    rtl::TDateTime CreationMoment() const { return created_; }
    void SetCreationMoment(rtl::TDateTime moment) { created_ = moment; }
    std::int32_t LinkedRevaluation() const { return linkedReval_; }
    bool IsNewDocument() const { return newDocument_; }
    void SetLineSource(TLineSource source) { source_ = source; }

private:
    // TypeValue once the line is in edit.
    bool TypeValueInEdit(TTypedField field, std::optional<double> value);
    void DefineTables();
    void CalcDetails(db::TDataSet& ds);
    // A field of the lines' table by name, looked up once (its fields are
    // made with the editor and live as long); another data set's by name.
    db::TField& Field(db::TDataSet& ds, const char* name);
    void CalcHat(db::TDataSet& ds);
    TReceiptVat Vat() const;
    TLineInput CurrentLine() const;
    void FillWare(std::int32_t wareCode);
    void PrefetchWares(std::int32_t receiptCode);
    void TakeSnapshots();
    void PostAll();
    rtl::TDateTime Now() const;
    rtl::TDateTime DocumentDate() const;
    bool IsBackDated() const;
    void FillDoc(TExtIncomeParaDoc& doc, const TExtIncomeParaDoc* stored);
    void FillRevaluation(data::TRevaluationParaDoc& reval, const TExtIncomeParaDoc& doc,
                         const data::TRevaluationParaDoc* previous);
    bool CheckNegativeRemainders();
    void AfterSave(bool reorganize);
    void PrepareRevaluationTemplate();
    rtl::TDateTime ShiftStart() const;

    IExtIncomePrompts& prompts_;
    TExtIncomeEnv env_;
    data::TMemTable mtHat_, mtDetails_;
    std::unique_ptr<data::TCustomMemTable> hatSnapshot_, detailsSnapshot_;
    std::int32_t docCode_ = -1;
    std::string docId_;
    bool newDocument_ = true;
    bool readOnly_ = false;
    bool loading_ = false;
    bool reversed_ = false;
    rtl::TDateTime reverseDate_{0.0};
    rtl::TDateTime storedDate_{-1.0};
    rtl::TDateTime created_{0.0};
    std::int32_t linkedReval_ = -1;
    std::string sourceDocId_;
    TLineSource source_ = TLineSource::None;
    bool pricingDone_ = false;
    bool complimentDocNo_ = false;
    bool savedNew_ = false;
    std::string draftFile_;
    std::unique_ptr<data::TRevaluationTradeDoc> revalTemplate_;
    double tolerance_ = 0.005;
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> importerNames_;
    // Ware -> (stock, last purchase price) while a stored receipt loads.
    std::map<std::int32_t, std::pair<double, double>> prefetched_;
    // The units' piece flags read while a stored receipt loads (only then).
    bool readingStored_ = false;
    std::map<std::int32_t, bool> loadedUnitPieces_;
    // The stored lines' wares, read in one select while the receipt loads.
    std::map<std::int32_t, data::TWareRecord> loadedWares_;
    std::unordered_map<const char*, db::TField*> detailFields_;
};

// The supplier list of the header: the ware providers (by name with the
// option ProviderOrderByName).
std::vector<std::pair<std::int32_t, std::string>> WareProviders(bool orderByName);

// Deletes the stored receipt with its revaluation and the returns made
// from it, after the questions; true when deleted.
bool DeleteExternalIncome(std::int32_t code, IExtIncomePrompts& prompts, const TExtIncomeEnv& env);

}  // namespace warehouse::editors
