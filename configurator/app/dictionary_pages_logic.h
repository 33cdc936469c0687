// What the dictionary pages of the main window decide (personnel, coupons,
// client lists, providers, shop, cards, bonuses): the check of the payment
// card coupons, the client search, the account rest change, which shop
// columns stay editable, the client list of the vehicle identification
// device and the call of its driver's setup procedure. The pages
// (configurator/app/ui) show the results.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace db {
class TDataSet;
}

namespace configurator {

class TDM;

// A coupon of a payment card may not be numbered, count litres or carry
// nominals other than "1": raises the first fault with the coupon located.
void CheckCardCoupons(TDM& dm);

// "Найти" on the clients page: the next client after the last one found
// whose name (any letter case) or code holds the text.
class TClientSearch {
public:
    // False, with the table back on the last client found and the search
    // restarted, when there is no further match ("Клиент не найден" is
    // shown).
    bool FindNext(db::TDataSet& clients, const std::string& text);
    void Reset() { lastFound_ = -1; }
    int LastFound() const { return lastFound_; }

private:
    int lastFound_ = -1;
};

// "Изменить остаток счета": asks the new rest of the current account and
// raises its credit by the difference (the account stays in edit until
// the page is left); logs both rests. False when nothing changed.
bool ChangeAccountRest(TDM& dm);
// The button shows only while the accounts are the station's own.
bool AccountRestChangeAllowed();

// With a ware list received from the office only the hot keys of wares
// and the register sections of groups stay editable.
bool WareColumnEditable(const std::string& column, bool waresEditable);
bool WareGroupColumnEditable(const std::string& column, bool waresEditable);

// A ware group dragged onto another in the shop's group tree becomes its
// subgroup. A group may never go under itself or one of its own subgroups:
// the branch would hang from nothing and every walk down it would loop.
inline constexpr const char* kWareGroupMoveQuestion = "Изменить родительскую группу?";
inline constexpr const char* kWareGroupMoveUnderItself = "Группу нельзя перенести в неё саму или в одну из её подгрупп";
// The refusal of the new parent, from the groups' parents by code; none
// when the group may go there. A loop already stored ends the walk.
std::optional<std::string> WareGroupParentRefusal(const std::map<std::int32_t, std::int32_t>& parents,
                                                  std::int32_t code, std::int32_t newParent);
// The drop of the group onto the target: nothing while the ware list is
// the office's or when the target is its parent already; a refusal is
// shown ("Ошибка"); the question "Изменить родительскую группу?" is asked
// and "Нет" leaves the group where it was. True when the new parent was
// posted (the groups' table stays on the moved group).
bool MoveWareGroupUnder(TDM& dm, std::int32_t code, std::int32_t target);

// The clients for whom the main workstation asks no confirmation before a
// pump starts: a comma-separated list of codes. An item that is not a
// number raises the conversion error.
std::vector<std::int32_t> VidQsClients(const std::string& text);
std::string VidQsClientsText(const std::vector<std::int32_t>& codes);
// Stores the list in the main workstation's device row; raises
// "Недостаточно места в БД для хранения списка клиентов" when it is
// longer than the column.
void StoreVidQsClients(const std::string& text);

// "Поиск" on the shop page, after the picker: the group tree on the
// picker's group and the wares on the chosen code; false when either is
// gone.
bool LocatePickedWare(TDM& dm, std::int32_t group, std::int32_t code);
// "Изменить группу товара" confirmed: the current ware moves to the group
// (posted) and the tables follow it there. Nothing for its own group.
void MoveWareToGroup(TDM& dm, std::int32_t group);

// The driver parameter button: the setup procedure of the main device's
// vehicle identification driver with the station's products; the
// parameters it confirms are stored. False when the driver has none or
// the user cancelled.
bool RunVidDriverSetup(TDM& dm);

}  // namespace configurator
