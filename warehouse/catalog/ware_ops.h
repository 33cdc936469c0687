// The catalogue's changes of wares, without its window: the checks before a
// ware is deleted and the deletion itself, and the move of a ware to
// another group with the office's event.
//
// Before changing this, know:
//  1. The documents and sales that keep a ware are looked for in a fixed
//     order (supplies, transfers, other documents, cashless expenditure,
//     then the shifts' sales); the first one found is the refusal, so the
//     operator always hears of the same document first.
//  2. The ware's row, its barcodes and, where this station keeps them, its
//     code in DeletedWares go in one transaction: a failure of any of them
//     (the insert included) leaves the ware whole and tells the office
//     nothing. A code listed in DeletedWares already (deleted before under
//     the same code) is not listed twice.
//  3. The office hears of a moved ware from the ware's row as stored after
//     the move, so a ware the catalogue's filters hide in its new group is
//     reported too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace data {
class TShopEventLog;
class TShopStorage;
}  // namespace data

namespace warehouse {

struct TWareOpsContext {
    data::TShopStorage* Storage = nullptr;    // required
    data::TShopEventLog* EventLog = nullptr;  // none: the office is not told
    std::function<void()> ResetWaresVer;
    // Whether deleted codes are kept for the office: the only trade object,
    // or the main store.
    std::function<bool()> KeepsDeletedCodes;
    // "Удалить товар?" (caption "Подтвердите"); absent: yes.
    std::function<bool(const std::string& question)> Confirm;
};

class TWareOps {
public:
    explicit TWareOps(TWareOpsContext context);

    // The refusal of deleting the ware (a document or a sale keeps it);
    // none when it may be deleted.
    std::optional<std::string> CheckDelete(std::int32_t code);
    // Deletes the ware after the checks and, unless askNothing (a card of
    // it is showing), the question. None when deleted; an empty text when
    // the operator said no; else the refusal.
    std::optional<std::string> Delete(std::int32_t code, const std::string& name, bool askNothing);

    // Sets the ware's group and tells the office; false when there is no
    // such ware.
    bool PutWareInNewGroup(std::int32_t wareCode, std::int32_t groupCode);

    static constexpr const char* kDeleteQuestion = "Удалить товар?";
    static constexpr const char* kSoldRefusal = "Нельзя удалить товар, так как существуют продажи этого товара";

private:
    TWareOpsContext context_;
    data::TShopStorage& storage_;
};

}  // namespace warehouse
