// Joining wares that share barcodes, without its window ("Проверка
// повторяющих штрихкодов для ..."): the check lists, for each barcode of
// the main ware, the other wares that carry it; the join moves each such
// duplicate's supply and transfer lines, barcodes, sales and statistics to
// the main ware and deletes the duplicate.
//
// Before changing this, know:
//  1. One duplicate is joined in one transaction: its lines, its barcodes,
//     its sales and its row move or go together, or, on a failure, not at
//     all (the duplicates joined before stay joined).
//  2. A duplicate still named by lines the join does not move (other
//     documents, cashless expenditure, reservations, closed shifts' sales)
//     is refused and left as it is: deleting it would leave those lines
//     naming a ware that no longer exists.
//  3. A barcode the duplicate shares with the main ware beyond the one
//     being checked does not become a second row of the main ware: the
//     main ware keeps one row of each barcode.
//  4. The office hears of each join after its commit: the deleted ware
//     (item kind 7) and each barcode that moved to the main ware.
//  5. Opened without a main ware (the main menu), the window takes in turn,
//     as the main ware, the lowest code among the holders of each barcode
//     that several wares carry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace data {
class TShopEventLog;
class TShopStorage;
}  // namespace data

namespace warehouse {

struct TWareJoinContext {
    data::TShopStorage* Storage = nullptr;    // required
    data::TShopEventLog* EventLog = nullptr;  // none: the office is not told
    std::function<void()> ResetWaresVer;
};

class TWareJoin {
public:
    explicit TWareJoin(TWareJoinContext context);

    // "Проверка повторяющих штрихкодов для <name> (<code>)".
    std::string Caption(std::int32_t mainCode);
    // Checks (report) or joins the wares sharing a barcode with the main
    // ware, appending the memo's lines.
    void JoinWare(std::int32_t mainCode, bool report, std::vector<std::string>& memo);
    // The same for every main ware of the whole dictionary (point 4).
    void JoinAll(bool report, std::vector<std::string>& memo);
    // Moves one duplicate into the main ware and deletes it, in one
    // transaction; false (with the memo's line) when it is refused.
    bool ExchangeCodes(std::int32_t duplicate, std::int32_t mainCode, const std::string& barcode,
                       std::vector<std::string>& memo);
    // The wares joined since the object was made.
    int Joined() const { return joined_; }

private:
    TWareJoinContext context_;
    data::TShopStorage& storage_;
    int joined_ = 0;
};

}  // namespace warehouse
