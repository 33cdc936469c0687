// What the ware card's window decides, without the window: the lists it
// offers (ware kinds, fiscal item kinds, the VAT menu, hot keys), which of
// its editors the rights and the program's mode leave editable, the
// alcohol page, the components page of each kind, the base barcode, the
// plug-in data of a new ware and the road of a scanned code while the card
// is open. The record and its save are TWareCard (ware_card.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "warehouse/catalog/ware_card.h"
#include "warehouse/shell/plugin_manager.h"

namespace data {
class TShopStorage;
}

namespace warehouse {

// ---- lists ----
// "Товар" … "Промо набор" with their keys 0 to 4.
std::vector<std::pair<std::int32_t, std::string>> WareKindItems();
// The fiscal item kinds: the index is the stored number, the key its text.
std::vector<std::pair<std::string, std::string>> EcrItemTypeItems();

// One item of the VAT menu; Tag is the rate it sets.
struct TVatMenuItem {
    std::string Text;
    std::int32_t Tag = 0;
};
// The menu of a window created on the given day (20 % replaces 18 % from
// 1 January 2019).
std::vector<TVatMenuItem> VatMenuItems(int year, int month, int day);
// Sets the record's rate; a negative tag clears it.
void ApplyVatItem(TWareCardRecord& record, const TVatMenuItem& item);

// The hot key as shown: "F1" … "F12", else empty.
std::string HotKeyText(const std::optional<std::int32_t>& hotKey);
// The typed hot key: empty clears it, "F1" … "F12" set it; anything else
// is refused and the field keeps its value.
std::optional<TWareCardStop> SetHotKeyText(TWareCardRecord& record, const std::string& text);
inline constexpr const char* kWrongHotKeyText = "Неправильная быстрая клавиша товара.";

// ---- rights and mode ----
struct TWareCardMode {
    bool IsNew = false;
    bool CreateRight = false;
    bool Admin = false;
    bool SingleTradeObject = false;
    bool MainStore = false;
    bool CanSetWareEnabledOnWorkStation = false;
};
// What may be typed; the colour of an editor follows its flag (editable
// clInfoBk, else $FFFF95).
struct TWareCardEditable {
    bool Code = false;
    bool CodeColoured = false;  // the code editor shows as editable
    bool BaseFields = false;    // name, kinds, description, VAT, unit, manufacturer, …
    bool AvgCost = false;
    bool Usage = false;
    bool Properties = false;
    bool Components = false;    // grid, navigator and the add button
    bool Analogs = false;
    bool AlcoControls = false;  // the alcohol box, volume and type lists
    bool CreateAnother = false;
    // Never locked by the rights.
    bool MinRemainder = true, OptimalQty = true, HotKey = true, BarCode = true;
};
TWareCardEditable CheckReadOnly(const TWareCardMode& mode, const TWareCardRecord& record);

// The alcohol editors follow the box; unchecking it clears the type, the
// volume and the importer.
void CheckAlcoEnables(TWareCardRecord& record);

// The components page of a kind: shown for sets, dishes and promo sets.
struct TComponentsPage {
    bool Visible = false;
    std::string Caption;
};
TComponentsPage ComponentsPageOf(std::int32_t wareKind);
// The cost editor's caption.
std::string CostCaption(std::int32_t wareKind);

// Enter without modifiers in the properties grid.
enum class TPropsEnter { Nothing, ToValueColumn, StartEdit, PostAndEditNext, PostAndFocusOk };
TPropsEnter PropsEnterAction(bool createRight, bool inValueColumn, bool editing, bool lastRow);

// ---- barcodes ----
// The first new barcode of the record's unit, or the first stored one of
// that unit with multiplier 1; "" when none.
std::string GetBaseBarcode(TWareCard& card, data::TShopStorage& storage);

// ---- plug-in data of a new ware ----
struct TWareCardLookups {
    std::vector<std::pair<std::int32_t, std::string>> Manufacturers;  // code, name
    std::vector<std::pair<std::int32_t, std::string>> Countries;      // ID, full name
};
struct TPluginFill {
    TWareInfo Info;
    std::vector<std::string> Names, Descriptions;  // the editors' lists
    bool Warned = false;              // no plug-in could answer
    bool ShowInfoButton = false;      // "Загруженная информация"
    bool DropDownNames = false;       // more than one name: the list opens
    std::optional<std::int32_t> OriginId;
};
// Asks the plug-ins about the scanned barcode and fills the new ware with
// their first answers; the barcode becomes the ware's local barcode of its
// unit. warn shows kNoWarePluginText (caption "Предупреждение").
TPluginFill GetWareInfo(TWareCard& card, const std::string& barcode, TSkPluginManager& plugins,
                        const std::string& installFolder, const TWareCardLookups& lookups,
                        const std::function<void(const std::string&)>& warn);

// What the card does with a scanned code (after the reduction to a GTIN).
struct TCardScan {
    enum TAction { Refused, OpenBarcodes, Told } Action = Refused;
    std::string Text;     // the box's text
    std::string Caption;  // its caption
    std::string Code;     // the reduced code
    bool Marking = false;
    bool MarkWarning = false;  // a marking scan in a group without a marking type
};
// found: the ware the code belongs to (-1 none), carried: the code names a
// ware by its digits (weight and internal codes).
TCardScan CardScanAction(const TWareCard& card, const std::string& scanned, std::int32_t found, bool carried,
                         std::int32_t markTypeCode);

}  // namespace warehouse
