// What the ware set editor decides: cooking dishes, making up promo sets
// and breaking them up again. The set document moves only the set wares;
// their components move through a write-off (cooking, making up) or a
// reception (breaking up) made here and bound to the set by its id.
//
// Before changing anything, know that:
//   1. The components' document and the set are stored and posted in one
//      transaction of the storage: a failing step leaves neither.
//   2. Saving a stored set again first unposts it and withdraws the
//      components' document of its earlier saving (in the same
//      transaction), then stores and posts both anew as a correction.
//   3. Deleting a set deletes its components' document with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "warehouse/editors/ext_income_editor.h"

namespace warehouse::editors {

inline constexpr int kCookingKind = 12;  // journal kinds 12, 13, 14 by set kind
inline constexpr char kWareSetShortage[] = "Недостаточно ингредиентов для выполнения операции";
inline constexpr char kWareSetEmpty[] = "Невозможно сохранить пустой документ";

struct TWareSetLine {
    std::int32_t code = -1;
    std::string extIdentifier;
    std::string name;
    std::string unitName;
    double quantity = 0;         // the current stock
    double requireQuantity = 0;  // to make or take apart
    double retPrice = 0;
    double selfPrice = 0;
};

// One component row under a line, or one component's total.
struct TWareSetComponent {
    std::int32_t setWare = -1;
    std::int32_t wareCode = -1;
    std::string extIdentifier;
    std::string name;
    double amount = 0;  // per set
    double curQuantity = 0;
    double requireQuantity = 0;
};

struct TWareSetEnv {
    bool extIdentifierUsage = false;
    std::function<rtl::TDateTime()> now;                                // default: the clock
    std::function<bool()> relayInProgress;                              // default: in progress
    std::function<std::string(const std::string&)> addComplimentDocNo;  // default: unchanged
    std::function<void()> checkReorganizingNeeded;                      // the main window's banner
    std::function<void(const std::string& tag, const std::string& line)> log;
};

class TWareSetEditor {
public:
    TWareSetEditor(IExtIncomePrompts& prompts, TWareSetEnv env, int setKind);

    // ---- opening ----
    void LoadFromDB(std::int32_t code);
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly || reversed_; }
    bool ReadOnly() const { return readOnly_; }
    int SetKind() const { return setKind_; }
    std::int32_t DocCode() const { return docCode_; }
    const std::string& DocID() const { return docId_; }
    std::string Caption() const;
    std::string QuantityColumnTitle() const;
    std::string ComponentQuantityTitle() const;
    // The picker's mode for the set kind: 10 dishes, 11 promo sets.
    int PickMode() const { return setKind_ == 0 ? 10 : 11; }

    rtl::TDateTime createdAt{0.0};
    std::string docNo;

    // ---- lines ----
    std::vector<TWareSetLine>& Lines() { return lines_; }
    // Appends the ware's line (quantity 0); false for -1, a ware already
    // listed or one not in the catalogue.
    bool AppendWare(std::int32_t wareCode);
    // The posted quantity to make of a line.
    void SetQuantity(std::size_t row, double quantity);
    void DeleteLine(std::size_t row);
    // The bundle of the line's ware with the required quantities.
    std::vector<TWareSetComponent> Components(std::size_t row) const;
    // Every line's components at once, for printing.
    std::vector<TWareSetComponent> PrintComponents() const;
    // The component totals of the last check.
    const std::vector<TWareSetComponent>& Totals() const { return totals_; }

    // ---- saving ----
    // The checks before saving; false with the error shown.
    bool CheckDetails();
    // "Ок": the read-only close, the shift, the checks, the question, the
    // save and the print question; true when the window closes with OK.
    // print is called when the user asks for the print after saving.
    bool Ok(const std::function<void()>& print);
    // Stores and posts the components' document and the set (raises).
    void SaveDoc();
    // The question before closing without OK (true: close).
    bool ConfirmCancel();

private:
    double MapQuantity(std::int32_t ware) const;
    rtl::TDateTime Now() const;
    bool Fail(const std::string& text);

    IExtIncomePrompts& prompts_;
    TWareSetEnv env_;
    int setKind_ = 0;
    std::int32_t docCode_ = -1;
    std::string docId_;
    bool readOnly_ = false;
    bool reversed_ = false;
    rtl::TDateTime reverseDate_{0.0};
    std::vector<TWareSetLine> lines_;
    std::map<std::int32_t, double> toMake_;
    std::vector<TWareSetComponent> totals_;
};

// Deletes the stored set with its components' document; true when the
// document is gone. A declined slice question aborts.
bool DeleteAssembleWareSet(std::int32_t code, int setKind, const TWareSetEnv& env);

}  // namespace warehouse::editors
