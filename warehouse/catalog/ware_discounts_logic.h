// The ware discounts window ("Скидки") without its widgets: the discount
// groups (each change written at once), the discounts of the shop's
// discount model (station::TWareDiscounts, the one copy the shop sale
// applies), and the checks of the discount dialog ("Товарная скидка"),
// the rule of discount groups among them.
//
// Before changing this, know:
//  1. A discount group's change and the renumbering (or release) of its
//     discounts are one transaction: the original wrote the group, then
//     saved the discounts one statement after another, so a failure left
//     discounts pointing at a group that no longer existed.
//  2. Every group code and name reaches SQL bound.
//  3. The rule of discount groups: inside one group no ware may be covered
//     by two discounts (a ware-group discount covers its group and every
//     subgroup), and a receipt-sum discount stands alone in its group.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace data {
class TShopStorage;
}
namespace station {
class IShopStore;
class TWareDiscount;
class TWareDiscounts;
}  // namespace station

namespace warehouse {

inline constexpr const char* kDiscountsAccessPath = "Нирт/Настройки/Скидки";
inline constexpr const char* kNoDiscountRight = "Не достаточно прав на выполнение этой операции";

struct TDiscountGroupRow {
    std::int32_t code = 0;
    std::string name;
    bool operator==(const TDiscountGroupRow&) const = default;
};

// A discount as the dialog edits it.
struct TDiscountDraft {
    std::int32_t id = -1;  // -1: a new one
    int type = 0;          // 0 ware group, 1 ware, 2 receipt sum
    std::string name;
    std::string valueText;
    std::optional<std::int32_t> ware;   // the current ware of the grid
    std::optional<std::int32_t> group;  // the current ware group of the tree
    std::int32_t discountGroup = -1;    // -1: "<нет>"
    bool manual = false;
};

// ParseValue: "," and "." both decimal separators; none when no number.
std::optional<double> ParseDiscountValue(const std::string& text);

struct TWareDiscountsContext {
    data::TShopStorage* storage = nullptr;  // required: the trade database
    station::TWareDiscounts* model = nullptr;  // required, loaded
    station::IShopStore* store = nullptr;      // the model's store (descriptions)
    bool readOnly = false;                     // not an administrator
    std::bitset<6> rights;                     // of "Нирт/Настройки/Скидки"
    std::function<bool(const std::string&)> confirm;  // caption "Подтвердите"
    std::function<void(const std::string&)> info;     // caption "Информация"
};

struct TDiscountResult {
    bool ok = true;
    std::string text;  // the refusal (caption "Ошибка")
};

class TWareDiscountsLogic {
public:
    explicit TWareDiscountsLogic(TWareDiscountsContext context);

    std::vector<TDiscountGroupRow> LoadGroups();
    // "Группа скидок " and the code for a code the cache lacks.
    std::string GroupName(std::int32_t code) const;

    // Posting a group row: editedCode is the code the row had (-1: new).
    TDiscountResult PostGroup(std::int32_t editedCode, const TDiscountGroupRow& row);
    // Deleting a group after "Удалить группу скидок "..."?"; false when declined.
    TDiscountResult DeleteGroup(const TDiscountGroupRow& row);

    // The dialog's "Ок": the refusal, or none; a value above 20 asks first
    // (declined: a refusal with no text).
    TDiscountResult CheckDraft(const TDiscountDraft& draft);
    // "Добавить" / "Изменить" on OK, "Удалить" after its question.
    TDiscountResult Add(const TDiscountDraft& draft);
    TDiscountResult Edit(const TDiscountDraft& draft);
    TDiscountResult Delete(std::int32_t id);

private:
    bool Covered(const std::vector<std::int32_t>& wares, const std::vector<std::int32_t>& set) const;
    std::vector<std::int32_t> WaresInGroupAndSubGroups(std::int32_t group);
    std::optional<std::string> GroupRule(const TDiscountDraft& draft);
    void ReloadNames();

    TWareDiscountsContext context_;
    std::map<std::int32_t, std::string> names_;
};

}  // namespace warehouse
