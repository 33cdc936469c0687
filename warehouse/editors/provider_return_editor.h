// What the return to supplier's editor decides: a return is always made
// from one posted supplier receipt, its lines come from that receipt's
// lines, and a line may send back at most what the receipt brought in less
// what the other posted returns of the same receipt already sent back.
// The window binds its controls to Hat() and Lines() and calls the
// operations below; every question goes through IExtIncomePrompts and every
// outward service through TProviderReturnEnv, so it runs headless in tests.
//
// Before changing anything, know that:
//   1. A save writes nothing until every check has passed. A re-saved
//      return is unposted and deleted and its replacement stored in the same
//      transaction; the replacement is posted after the commit, and a failing
//      posting deletes it again.
//   2. A return whose negative stock the user accepted, or whose date the
//      user moved, is stored as posted without moving stock (the storage's
//      hack mode) and leaves the re-posting flag from its date.
//   3. Every value typed or read from a document reaches SQL as a bound
//      parameter, the typed number included.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "warehouse/editors/ext_income_editor.h"

namespace warehouse::editors {

inline constexpr int kProviderReturnKind = 5;
inline constexpr char kProviderReturnLogTag[] = "ProviderReturnFrm";
inline constexpr char kReturnEmptyDocument[] = "Документ пустой";
inline constexpr char kReturnBeforeReceipt[] = "Возврат раньше приёма. Проверьте дату и время возврата.";
inline constexpr char kReturnOverReceived[] =
    "Количество к возврату превышает принятое количество по приходному документу";

struct TProviderReturnHat {
    std::string number;
    rtl::TDateTime createdAt{0.0};  // 0: not set
    std::int32_t destProviderCode = -1;
    std::int32_t docCode = -1;
    rtl::TDateTime sourceCreatedAt{0.0};
    std::string sourceDocID;
    std::string sourceDocNo;
    double sourceNDS = 0;
    double sourceNP = 0;
    bool sourceIncludeNDS = false;
    bool sourceIncludeNP = false;
    std::string primaryDocNo;
    rtl::TDateTime primaryDocDT{0.0};  // 0: none
    bool sourceDocUseWareVAT = false;
    // The supplier waybill number and date, or "нет данных".
    std::string PrimaryDocInfo() const;
};

struct TProviderReturnLine {
    std::int32_t wareCode = -1;
    std::string extIdentifier;
    std::string wareName;
    std::string unitName;
    bool pieceUnit = false;
    bool wareKnown = false;
    double currentQuantity = 0;
    std::optional<double> quantity;  // empty: not typed
    double loadedQuantity = 0;
    double maxRetQty = 0;
    double incPrice = 0;  // the receipt's purchase price
    double vatValue = 0;
    double retailPrice = 0;
    double selfPrice = 0;  // the ware's average cost price
    // Calculated from the above (Recalc).
    double selfPriceByIncoming = 0;
    double ndsValue = 0;
    double selfSumm = 0;
};

struct TProviderReturnEnv {
    bool vatUsage = false;
    bool perWareVat = false;
    bool mainStore = false;
    bool extIdentifierUsage = false;                     // the lines' external code column
    std::function<rtl::TDateTime()> now;                 // default: the clock
    std::function<bool()> relayInProgress;               // default: in progress
    std::function<bool(rtl::TDateTime)> inClosedPeriod;  // default: never
    std::function<rtl::TDateTime()> shiftStart;          // default: 0
    std::function<void(const std::string& tag, const std::string& line)> log;
    // The receipt's line picker: the ticked wares (ware -> quantity); empty
    // when nothing was ticked or it was cancelled.
    std::function<std::map<std::int32_t, double>(std::int32_t receiptCode)> selectWares;
    // The created-document notice (caption, text).
    std::function<void(const std::string& caption, const std::string& text)> notifyCreated;
    std::function<void()> checkReorganizingNeeded;  // the main window's banner
    std::function<void()> reorganizeOnConfirm;      // offer to re-post now
};

class TProviderReturnEditor {
public:
    TProviderReturnEditor(IExtIncomePrompts& prompts, TProviderReturnEnv env);

    TProviderReturnHat& Hat() { return hat_; }
    std::vector<TProviderReturnLine>& Lines() { return lines_; }
    const TProviderReturnEnv& Env() const { return env_; }

    // ---- opening ----
    // A new return filled from the receipt (asks whether to pick lines);
    // raises when the receipt cannot be loaded.
    void CreateNewReturnByComing(std::int32_t receiptCode, std::int32_t wareFilter);
    // The stored return; editMode also reads its receipt's received
    // quantities (EditProviderReturn). Raises when it cannot be loaded.
    void LoadFromDB(std::int32_t code, bool editMode);
    // The receipt a stored return was made from; -1 when there is none.
    static std::int32_t SourceReceiptOf(std::int32_t returnCode);

    bool EditMode() const { return editMode_; }
    bool Editable() const { return editable_; }
    bool IsNew() const { return hat_.docCode < 0 && !editMode_; }
    bool Reversed() const { return reversed_; }
    std::int32_t SourceReceiptCode() const { return sourceReceipt_; }
    std::int32_t WareFilter() const { return wareFilter_; }
    std::string Title() const;
    std::string ComingDocInfo() const;
    std::string VatInfo() const;

    // ---- lines ----
    void Recalc();
    // A typed quantity of a line (nullopt: emptied); a fractional quantity
    // of a piece unit is cleared with its error. Marks the change.
    void TypeQuantity(std::size_t row, std::optional<double> value);
    // The check of an interactively edited line: "" or its error.
    std::string VerifyLine(std::size_t row) const;
    // The navigator's insert in edit mode: the ticked receipt lines not yet
    // listed are appended; answers how many.
    int AppendFromReceipt();
    // A ware picked in the catalogue: appended with only its code when it
    // is not listed and the window is editable.
    bool AppendPickedWare(std::int32_t wareCode);
    // The navigator's delete: the line goes while the window is editable.
    // Marks the change.
    bool DeleteLine(std::size_t row);
    void MarkChanged() { changed_ = true; }
    bool Changed() const { return changed_; }

    // ---- saving ----
    // The checks in order; false when one stopped (its message shown).
    bool CheckInput();
    // "Ок": true when the window closes with OK (saved, or an edit without
    // change); false when a check stopped it.
    bool Save();
    bool NegativeAccepted() const { return negativeAccepted_; }
    rtl::TDateTime CreationMoment() const { return created_; }
    void SetCreationMoment(rtl::TDateTime moment) { created_ = moment; }
    // The date the save takes: now while the date is unset or still the
    // opening moment, else the typed one.
    rtl::TDateTime ReturnDate() const;
    // The receipt's quantity of the ware less the other posted returns'.
    double ReturnableQuantity(std::int32_t wareCode, bool& found) const;

private:
    void FillByExtComing(std::int32_t receiptCode, const std::map<std::int32_t, double>* ticked);
    void LoadWareInfo(TProviderReturnLine& line) const;
    rtl::TDateTime Now() const;
    bool Fail(const std::string& text);
    double VatRateForStore(const TProviderReturnLine& line) const;
    bool InCurrentShift(rtl::TDateTime moment) const;

    IExtIncomePrompts& prompts_;
    TProviderReturnEnv env_;
    TProviderReturnHat hat_;
    std::vector<TProviderReturnLine> lines_;
    std::int32_t sourceReceipt_ = -1;
    std::int32_t wareFilter_ = -1;
    bool editMode_ = false;
    bool editable_ = false;
    bool changed_ = false;
    bool negativeAccepted_ = false;
    bool reversed_ = false;
    rtl::TDateTime reverseDate_{0.0};
    rtl::TDateTime storedDate_{0.0};
    rtl::TDateTime created_{0.0};
};

// Deletes the stored return (nested: inside the caller's transaction, no
// questions, no re-posting offer); true when deleted, raises on failure
// after logging it.
bool DeleteProviderReturn(std::int32_t code, bool nested, const TProviderReturnEnv& env);

}  // namespace warehouse::editors
