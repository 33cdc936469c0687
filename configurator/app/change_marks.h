// The configurator's change marks and shift guards.
//
// The office sends the station's lists as versioned packages; the one row
// of "versions" says which office version each list has. A list changed
// here is marked 0 (no longer the office's), once per run. Changes that
// would break the sales already recorded in the open or last shift are
// refused while the shift is open, or flag those sales as no longer valid.
// Database initialisation empties the operational data.
//
// Every statement goes through the process's database adapter (dbx::), so
// the module works over whichever station database the program opened.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace configurator {

inline constexpr const char* kWaresNotEditableText =
    "Изменение товаров запрещено для предотвращения рассинхронизации с офисом. Для редактирования товаров "
    "предварительно нужно произвести подготовку к приему полной конфигурации из офиса";
inline constexpr const char* kShiftNotClosedText = "Смена не закрыта.\rНекоторые параметры изменять нельзя.";
// Where initialisation puts the outbox packages it no longer sends.
inline constexpr const char* kUnsentOutboxFolder = "unsent";

using TCodeSet = std::set<std::int32_t>;

class TChangeMarks {
public:
    // viewOnly is the data module's mark, fixed before the marks are used.
    explicit TChangeMarks(const bool& viewOnly) : viewOnly_(viewOnly) {}

    // Records a local change of a list: its version becomes 0, once a run.
    void MarkListChanged(std::string_view field);
    // WaresEditable from versions.WareTableVer (null counts as 0).
    void ReadListVersions();
    // Raises the silent-after-message error when wares may not be edited.
    void CheckWaresEditable() const;
    // Every version column but DeletedItemsVer and RevaluationDocsVersion
    // becomes null (the station waits for a full configuration).
    void ResetListVersions();
    // The before-insert guard of products, tanks and pumps: false (the
    // insert is cancelled without a word) in view-only mode or while the
    // shift is open, unless the handlers are suspended.
    bool CanAppendRecords(bool handlersSuspended) const;

    // The open shift and the codes the recorded sales use; shows the
    // warning when the shift is open.
    void InspectShift();
    // The code guard of a family: a row deleted or recoded whose old code
    // the recorded sales use. Raises refusal (with its message) while the
    // shift is open; otherwise the sales stop being valid.
    void GuardCode(const TCodeSet& codes, std::int32_t oldCode, std::string_view refusal);

    // Empties the operational data (see the .cpp); folders are the data
    // and database folders. Unsent outbox packages move to
    // outbox/unsent/ rather than being deleted.
    void InitializeDatabase(const std::string& dataDir, const std::string& dbDir);

    bool WaresEditable() const { return waresEditable_; }
    bool ShiftOpen() const { return shiftOpen_; }
    bool ShiftSalesValid() const { return shiftSalesValid_; }
    void SetShiftSalesValid(bool value) { shiftSalesValid_ = value; }
    const std::vector<std::string>& ChangedVersionFields() const { return changed_; }
    const TCodeSet& ShiftOperatorIds() const { return shiftOperatorIds_; }
    const TCodeSet& UsedCouponCodes() const { return usedCouponCodes_; }
    const TCodeSet& ShiftProductCodes() const { return shiftProductCodes_; }
    const TCodeSet& UsedProviderCodes() const { return usedProviderCodes_; }

    // Called after a mark (the window refills its list versions).
    std::function<void()> OnVersionsChanged;
    // Lets the program process pending window messages between steps.
    std::function<void()> ProcessMessages;
    // Clears the shop storage's tables when one is set up (absent until
    // the shop storage exists).
    std::function<void()> ClearShopStorage;

private:
    void ClearStationTable(std::string_view table);

    const bool& viewOnly_;
    std::vector<std::string> changed_;  // sorted
    bool waresEditable_ = true;
    bool shiftOpen_ = false;
    bool shiftSalesValid_ = true;
    TCodeSet shiftOperatorIds_, usedCouponCodes_, shiftProductCodes_, usedProviderCodes_;
};

}  // namespace configurator
