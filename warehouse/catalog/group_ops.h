// The catalogue's changes of the ware group tree, without its window: the
// checks before a group is stored, the hot key and tax system entries, the
// group's deletion and moves, its sections, local extra charge and
// expiry-date control, the marking type a group inherits, the walk over a
// group's subgroups, and which report a group menu item starts.
//
// Before changing this, know:
//  1. Every value the user typed reaches SQL bound; table and column names
//     are this file's constants.
//  2. A group is never moved under itself or under one of its own
//     subgroups: the tree would lose the branch (no path from the root
//     reaches it) and every walk down from the group would never end. The
//     walks themselves also remember the groups passed, so a loop already
//     stored cannot hang them.
//  3. A deletion moves the group's wares and subgroups to group 0 and
//     deletes the group in one transaction; the office hears of it only
//     after the commit, so a failure leaves the tree as it was and tells
//     nobody anything.
//  4. The shop event of a group change carries the values as stored: the
//     smart-card flag and the marking flag as nullable booleans (0 null,
//     1 false, 2 true), then the tax system and the marking type code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace data {
class TShopEventLog;
class TShopStorage;
}  // namespace data

namespace warehouse {

class IStockWindows;

// One row of WareGroups as the catalogue edits it; an empty optional is a
// Null of the database.
struct TWareGroupRecord {
    std::int32_t code = 0;
    std::string name;
    std::int32_t parentCode = 0;
    std::optional<std::int32_t> ecrSection;
    std::optional<std::int32_t> cashlessEcrSection;
    std::optional<std::int32_t> allowSmartCardPayment;  // 1 or 0
    std::optional<std::string> hotKey;
    std::optional<std::int32_t> taxSystem;
    std::optional<std::int32_t> isMarkable;
    std::optional<std::int32_t> markTypeCode;
    std::optional<double> localExtra;
    std::int32_t expiryDateControl = 0;
    // The group's wares go to the additional cash register (1 or 0).
    std::int32_t anotherEcr = 0;
    // The group's prices are not changed by pricing (1 or 0; none: 0).
    std::optional<std::int32_t> notAutoChangePrice;
    // The agent attributes of the group's sales, a bit set; read, not
    // written, by the catalogue.
    std::optional<std::int32_t> agentAttribute;
    // Until this day the group's wares sell without entering their marking
    // (a day count; none: never). Shown, not edited, by the catalogue.
    std::optional<double> withoutEnteringMarkDate;
};

// What a group was when its edit started; code -1: no edit (a new group).
struct TGroupEditState {
    std::int32_t code = -1;
    std::string name;
    std::int32_t parentCode = 0;
    std::optional<std::int32_t> allowSmartCardPayment;
    std::optional<std::int32_t> taxSystem;
    std::optional<std::int32_t> markTypeCode;
};
TGroupEditState CaptureGroupEdit(const TWareGroupRecord& group);

// ---- entries ----

// The hot key typed: empty for an empty text or a character on neither
// keyboard row, else the upper-case Cyrillic letter on the key of the
// first character.
std::string HotKeyFromText(const std::string& text);

inline constexpr int kTaxSystemCount = 7;
// "<По умолчанию>", "ОСН", ... "ПСН"; empty for another index.
std::string TaxSystemName(std::int32_t index);
// As the column shows it: empty for none and for index 0.
std::string TaxSystemText(const std::optional<std::int32_t>& index);
struct TTaxSystemEntry {
    bool valid = false;
    std::optional<std::int32_t> value;  // none: the default system
};
// A trimmed empty text is none, a non-negative whole number the index,
// a name of the list (without case) its index; anything else is invalid.
TTaxSystemEntry ParseTaxSystem(const std::string& text);
// The error box of an invalid tax system, its lines joined by "\n".
std::string TaxSystemErrorText();

struct TSectionEntry {
    bool changed = false;               // the answer differs from the current value
    std::optional<std::string> error;   // the refusal
    std::optional<std::int32_t> value;  // none: null
};
// The answer to "Номер секции" against the current value.
TSectionEntry ParseSectionAnswer(const std::string& answer, const std::optional<std::int32_t>& current);

// The agent attributes column: "не указано" for none, else the names of
// the set bits, each followed by "; " ("Нет" when none of them is set).
std::string AgentAttributeNames(const std::optional<std::int32_t>& bits);

// The marking type typed: a trimmed empty text is none, a non-negative
// whole number the code; anything else is invalid.
struct TMarkTypeEntry {
    bool valid = false;
    std::optional<std::int32_t> value;
};
TMarkTypeEntry ParseMarkTypeCode(const std::string& text);
inline constexpr const char* kMarkTypeCodeError = "Неправильный код маркировки";

// The local extra charge offered: "%5.2f", or empty when at most 0.00001.
std::string LocalExtraOffer(const std::optional<double>& current);
struct TExtraEntry {
    bool changed = false;
    std::optional<std::string> error;
    std::optional<double> value;
};
// A decimal with "." or "," at least 0; empty is null.
TExtraEntry ParseLocalExtraAnswer(const std::string& answer, const std::optional<double>& current);

// "Группа "<name>" перемещена в "<path>"".
std::string GroupMovedText(const std::string& name, const std::string& newParentPath);

// ---- the operations ----

struct TWareGroupOpsContext {
    data::TShopStorage* Storage = nullptr;    // required
    data::TShopEventLog* EventLog = nullptr;  // none: the office is not told
    // The program's ware caches reload (the ware table version is reset).
    std::function<void()> ResetWaresVer;
};

class TWareGroupOps {
public:
    explicit TWareGroupOps(TWareGroupOpsContext context);

    std::optional<TWareGroupRecord> Read(std::int32_t code);
    // The largest group code plus 1.
    std::int32_t NextGroupCode();

    // The checks before a post, in their order; none when the record may be
    // stored. The hot key is normalised in place (a blank one becomes null).
    std::optional<std::string> CheckPost(TWareGroupRecord& group, bool inserting, const TGroupEditState& before);
    // Checks and stores the record (an insert, or the update of the group
    // the edit started on), then writes the group change event unless the
    // code, name, parent, smart-card flag, tax system and marking type all
    // stayed as captured. None when stored, else the refusal.
    std::optional<std::string> Post(TWareGroupRecord group, bool inserting, const TGroupEditState& before);
    // Whether the event was written by the last Post.
    bool LastPostLogged() const { return lastLogged_; }

    // Deletes the group (the question is the caller's, asked before): its
    // wares and subgroups go to group 0. None when deleted, else why not.
    std::optional<std::string> Delete(std::int32_t code);

    // The refusal of a parent that would put the group under itself; none
    // when the parent may be taken.
    std::optional<std::string> CheckNewParent(std::int32_t code, std::int32_t newParent);
    // Re-parents the group through the post's checks; none when moved (or
    // when the parent is the one it has).
    std::optional<std::string> Move(std::int32_t code, std::int32_t newParent);

    // A section or the local extra charge written directly (no event).
    void SetSection(std::int32_t code, bool cashless, const std::optional<std::int32_t>& value);
    void SetLocalExtra(std::int32_t code, const std::optional<double>& value);
    // The group's expiry-date control, and that of every group below it.
    void ChangeExpiryDateControl(std::int32_t code, bool on);

    // The marking type that applies: the group's own, the given parent's,
    // then the first one up the tree; 0 when none.
    std::int32_t OwnOrInheritedMarkTypeCode(std::int32_t code, std::int32_t parentCode);
    // The group's subgroups at every depth, each level in the order read,
    // the group itself never among them.
    std::vector<std::int32_t> SubgroupCodes(std::int32_t code);
    // Whether candidate lies in the branch below code (or is code).
    bool InBranch(std::int32_t code, std::int32_t candidate);

    static constexpr const char* kRootDeleteRefused = "Корневую группу удалить нельзя";
    static constexpr const char* kDeleteQuestion =
        "Товары из этой группы будут переведены в группу по умолчанию. Удалить группу товаров?";
    static constexpr const char* kEditQuestion = "Редактировать группу товара?";
    static constexpr const char* kMoveUnderItself =
        "Группу нельзя перенести в неё саму или в одну из её подгрупп";

private:
    std::optional<std::int32_t> ParentOf(std::int32_t code);

    TWareGroupOpsContext context_;
    data::TShopStorage& storage_;
    bool lastLogged_ = false;
};

// ---- reports of the group menu ----

enum class TGroupReport {
    Remainders,          // "Остатки по группе"
    ScalesPositions,     // "Отчет по позициям товаров в весах"
    PriceList,           // "Печать прайс-листа для выбранной группы"
    MinRemainders,       // "Отчет по минимальным остаткам по группе"
    BalanceSimple,       // "упрощенная"
    BalanceQuantities,   // "по количеству"
    BalanceRetail,       // "по рознице"
    BalanceSelfCost,     // "по себестоимости"
    WareSales,           // "Реализация товаров и услуг"
    RemaindersByPeriod,  // "Отчет по остаткам за период"
};
// The menu item's (or button's) caption.
const char* GroupReportCaption(TGroupReport report);
// Starts the report of the group through the stock room's windows.
void StartGroupReport(IStockWindows& windows, TGroupReport report, std::int32_t groupCode, bool sortByName);

}  // namespace warehouse
