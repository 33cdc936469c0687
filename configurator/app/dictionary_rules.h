// The rules of the configurator's dictionary tables: coupons with their
// series and discounts, the card stop lists, the shop catalogue (units,
// ware groups, wares), providers, personnel, fuel-truck drivers, tank
// trucks, trade objects, and the cashless clients with their accounts and
// discounts, the products' group and quantity discounts.
//
// As with the forecourt's rules, every rule is a handler of the data
// module's table components; a refusal shows its message (caption
// "Ошибка") and ends the post or delete with the silent abort, so the row
// stays unposted; a question answered "Нет" ends it without a word. Codes
// that the recorded sales or the open shift use (coupons, providers,
// operators) go through the shift guard of the change marks. The shop
// catalogue only takes new and deleted rows while the ware list is the
// station's own (WaresEditable).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"

namespace configurator {

class TDM;
class TConfigTable;

// The nominal list of a coupon ("5;10;15"): integers each ended by ";" (a
// trailing one allowed); an empty text passes.
bool ValidCouponNominals(std::string_view text);
// The stored number of a ware's hot key text "F1".."F12"; 0 for an empty
// text (the key is cleared); -1 when refused.
int WareHotKeyOfText(std::string_view text);
// The Cyrillic capital letter on the key of the first character typed, as
// UTF-8; "" when the character lies on no letter key.
std::string GroupHotKeyOfText(std::string_view text);

// The time window of a quantity discount, in seconds from midnight, with
// its dates as day numbers and its week days.
struct TQtyDiscountWindow {
    std::int64_t Start = 0, End = 86400;
    std::int64_t FirstDay = 0, LastDay = 2147483647;
    int Days = 127;
};
// own: the row being posted (equal times give a whole day); otherwise a
// stored row (equal times give an empty window). Times null: the whole day.
TQtyDiscountWindow QtyDiscountWindow(bool hasTimes, std::int64_t start, std::int64_t end, bool own);
// 0: no conflict; 1: the windows overlap (the user is asked); 2: the same
// window on overlapping dates and a shared day (refused).
int QtyDiscountConflict(const TQtyDiscountWindow& mine, const TQtyDiscountWindow& other);

class TDictionaryRules {
public:
    explicit TDictionaryRules(TDM& dm);

    // Sets the handlers of every dictionary table that is open.
    void Install();

    // Run by the window before it saves its shop page: two wares sharing a
    // hot key refuse, with the groups and wares moved to the first one.
    void CheckWareHotKeysUnique();
    // The parent of the next inserted ware group ("Добавить подгруппу");
    // 0 otherwise.
    std::int32_t NewGroupParent = 0;

    // The window's side, each absent by default.
    // Shows the page with that caption after a refusal.
    std::function<void(std::string_view page)> ShowPage;
    // Puts the focus on a grid ("clients", "accounts", "discounts",
    // "wareGroups").
    std::function<void(std::string_view grid)> FocusGrid;
    // Signalled after every post and delete of a coupon.
    std::function<void()> CouponsChanged;
    // Today for a new client discount; rtl::Date by default.
    std::function<rtl::TDateTime()> Today;

private:
    void InstallCoupons();
    void InstallStopLists();
    void InstallCatalogue();
    void InstallPeople();
    void InstallClients();
    void InstallProductDiscounts();

    void CouponBeforePost(TConfigTable& t);
    void CouponBeforeDelete(TConfigTable& t);
    void CouponSeriesBeforePost(TConfigTable& t);
    void CouponDiscountBeforePost(TConfigTable& t);
    void DscCardStopListBeforePost(TConfigTable& t);
    void WareGroupBeforePost(TConfigTable& t);
    void WareGroupBeforeDelete(TConfigTable& t);
    void WareBeforePost(TConfigTable& t);
    void WareUnitBeforeDelete(TConfigTable& t);
    void ProviderBeforePost(TConfigTable& t);
    void ProviderBeforeDelete(TConfigTable& t);
    void OperatorBeforePost(TConfigTable& t);
    void OperatorBeforeDelete(TConfigTable& t);
    void ClientBeforePost(TConfigTable& t);
    void ClientBeforeDelete(TConfigTable& t);
    void AccountBeforePost(TConfigTable& t);
    void DiscountBeforePost(TConfigTable& t);
    void GrpDiscountBeforePost(TConfigTable& t);
    void PropDiscountBeforePost(TConfigTable& t);
    // Posts a pending edit of the master row first.
    void FinishEdit(const char* component);
    [[noreturn]] void Refuse(std::string_view message, std::string_view page = {});
    void Focus(std::string_view grid);

    TDM& dm_;
    // Remembered at an edit start (or insert).
    std::int32_t wareCode_ = 0, wareGroup_ = 0, groupCode_ = -1;
    std::int32_t clientCode_ = 0, accountNumber_ = 0;
    struct TDiscountRow {
        std::int32_t RecNo = 0, ClientCode = 0, ProductCode = 0, DiscountType = 0;
        double Discount = 0;
        rtl::TDateTime StartDate, EndDate;
    } discount_;
};

}  // namespace configurator
