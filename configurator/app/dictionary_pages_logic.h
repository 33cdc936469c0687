// What the dictionary pages of the main window decide (personnel, coupons,
// client lists, providers, shop, cards, bonuses): the check of the payment
// card coupons, the client search, the account rest change, which shop
// columns stay editable, the client list of the vehicle identification
// device and the call of its driver's setup procedure. The pages
// (configurator/app/ui) show the results.
#pragma once

#include <cstdint>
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
