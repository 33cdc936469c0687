/*
 * Mostly free functions over a TWareCardRecord or a few flags: the window passes in its state and
 * gets back a list, a flag set, a refusal or a scan verdict to show. The setters write into the
 * record they are given. Two functions reach further: GetBaseBarcode reads the card's unsaved
 * barcodes or the storage, and GetWareInfo drives the plug-ins and fills a card. Both work on
 * NewBarcodes(), so a barcode that GetWareInfo adds can be found by GetBaseBarcode before the ware
 * is saved.
 */
#include "warehouse/catalog/ware_card_form_logic.h"

#include <charconv>

#include "core/base/money/fiscal_defs.h"
#include "core/base/money/marking_codes.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/shell/barcode_routing.h"

namespace warehouse {

using rtl::Variant;

// The loop relies on the kinds being numbered without gaps from wkGoods to wkPromoSet; a kind
// added after wkPromoSet stays out of the list until the bound moves.
std::vector<std::pair<std::int32_t, std::string>> WareKindItems()
{
    std::vector<std::pair<std::int32_t, std::string>> items;
    for (std::int32_t kind = wkGoods; kind <= wkPromoSet; ++kind)
        items.emplace_back(kind, WareKindText(kind));
    return items;
}

std::vector<std::pair<std::string, std::string>> EcrItemTypeItems()
{
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < core::kEcrItemTypeCount; ++i)
        items.emplace_back(std::to_string(i), std::string(core::EcrItemTypeText(i)));
    return items;
}

std::vector<TVatMenuItem> VatMenuItems(int year, int month, int day)
{
    // 31 December 2018 gives the 18% item, 1 January 2019 the 20% one; the other rates do not
    // depend on the date.
    const bool from2019 = year > 2019 || (year == 2019 && (month > 1 || (month == 1 && day >= 1)));
    return {
        {"0% (без НДС)", 0},
        from2019 ? TVatMenuItem{"20%", 20} : TVatMenuItem{"18%", 18},
        {"16%", 16},
        {"15%", 15},
        {"12%", 12},
        {"10%", 10},
    };
}

// Tag 0 stores a rate of 0, which is different from the empty NDS that a negative tag leaves.
void ApplyVatItem(TWareCardRecord& record, const TVatMenuItem& item)
{
    if (item.Tag < 0)
        record.NDS.reset();
    else
        record.NDS = static_cast<double>(item.Tag);
}

std::string HotKeyText(const std::optional<std::int32_t>& hotKey)
{
    // A stored number outside 1 to 12 is only shown as empty; the record keeps it.
    if (!hotKey || *hotKey < 1 || *hotKey > 12)
        return {};
    return "F" + std::to_string(*hotKey);
}

std::optional<TWareCardStop> SetHotKeyText(TWareCardRecord& record, const std::string& text)
{
    if (text.empty()) {
        record.HotKey.reset();
        return std::nullopt;
    }
    if (text.size() >= 2 && text[0] == 'F') {
        int number = 0;
        const char* first = text.data() + 1;
        const char* last = text.data() + text.size();
        // The end test makes the number take up the whole rest of the text: "F12" gives 12, while
        // "F1x" stops early and "F13" fails the range, so both reach the refusal. A lower-case
        // "f1" is refused too, and "F01" passes as 1.
        const auto [end, error] = std::from_chars(first, last, number);
        if (error == std::errc() && end == last && number >= 1 && number <= 12) {
            record.HotKey = number;
            return std::nullopt;
        }
    }
    return TWareCardStop{kWrongHotKeyText, "Ошибка", TWareCardField::HotKey};
}

// Starts from the struct's defaults, so the fields not assigned here stay editable. A new ware
// without the create right still has its code and base fields open, but the code is not coloured
// as editable.
TWareCardEditable CheckReadOnly(const TWareCardMode& mode, const TWareCardRecord& record)
{
    TWareCardEditable e;
    const bool create = mode.CreateRight;
    // The code of a ware that exists is never retyped (the card keeps it).
    e.Code = mode.IsNew;
    e.CodeColoured = mode.IsNew && create;
    e.BaseFields = mode.IsNew || create;
    e.Properties = create;
    // Sets count as services too, so the cost needs the test of the kind besides IsService.
    e.Components = create;
    // A set's cost is the sum of its components, never typed.
    e.AvgCost = mode.Admin && record.IsService && record.WareType != wkSet;
    e.Usage = mode.IsNew || mode.SingleTradeObject || mode.MainStore || mode.CanSetWareEnabledOnWorkStation;
    e.Analogs = create;
    e.AlcoControls = create;
    e.CreateAnother = create;
    return e;
}

void CheckAlcoEnables(TWareCardRecord& record)
{
    if (record.IsAlco)
        return;
    record.AlcoWareTypeCode.reset();
    record.AlcoVolume.reset();
    record.AlcoImporterCode.reset();
}

TComponentsPage ComponentsPageOf(std::int32_t wareKind)
{
    if (wareKind == wkSet || wareKind == wkPromoSet)
        return {true, "Комплектация"};
    if (wareKind == wkDish)
        return {true, "Состав"};
    return {false, "Комплектация"};
}

std::string CostCaption(std::int32_t wareKind)
{
    return wareKind == wkSet ? "Расчетная себестоимость:" : "Средняя себестоимость:";
}

TPropsEnter PropsEnterAction(bool createRight, bool inValueColumn, bool editing, bool lastRow)
{
    // The tests follow the user's progress: repeated Enter moves to the value column, opens the
    // editor, then posts. lastRow matters only in that final step.
    if (!createRight)
        return TPropsEnter::Nothing;
    if (!inValueColumn)
        return TPropsEnter::ToValueColumn;
    if (!editing)
        return TPropsEnter::StartEdit;
    return lastRow ? TPropsEnter::PostAndFocusOk : TPropsEnter::PostAndEditNext;
}

// A new ware has no stored rows yet, so its barcodes come from the card's list, where the
// multiplier is not tested. Without a base unit there is no base barcode in either case.
std::string GetBaseBarcode(TWareCard& card, data::TShopStorage& storage)
{
    const TWareCardRecord& r = card.Record();
    if (!r.Units)
        return {};
    if (card.IsNew()) {
        for (const TNewWareBarcode& b : card.NewBarcodes())
            if (b.UnitCode == *r.Units)
                return b.BarCode;
        return {};
    }
    return catalog_values::Text(storage.SelectValue(
        "SELECT FIRST 1 BarCode FROM Barcodes WHERE WareCode = ? AND UnitCode = ? AND Multiplier = 1",
        {Variant(card.WareCode()), Variant(*r.Units)}));
}

TPluginFill GetWareInfo(TWareCard& card, const std::string& barcode, TSkPluginManager& plugins,
                        const std::string& installFolder, const TWareCardLookups& lookups,
                        const std::function<void(const std::string&)>& warn)
{
    TPluginFill fill;
    // Plug-ins are loaded on demand but unloaded after the query in every case, even if they were
    // already loaded on entry.
    if (!plugins.Loaded())
        plugins.LoadPlugins(installFolder);
    if (!plugins.GetWareInfoByBarcode(barcode, fill.Info)) {
        fill.Warned = true;
        if (warn)
            warn(kNoWarePluginText);
    }
    fill.Names = fill.Info.names;
    fill.Descriptions = fill.Info.descriptions;
    plugins.UnloadPlugins();

    TWareCardRecord& r = card.Record();
    // This runs even when no plug-in answered, so the scanned barcode is kept. Each call appends
    // another entry, and a record without a unit files it under unit 0.
    card.NewBarcodes().push_back({barcode, r.Units.value_or(0), 1, true});
    r.BarCode = barcode;
    if (!fill.Info.names.empty())
        r.Name = fill.Info.names.front();
    if (!fill.Info.descriptions.empty())
        r.Description = fill.Info.descriptions.front();
    auto same = [](const std::string& a, const std::string& b) { return rtl::text::SameText(a, b); };
    // The lambda exists so that return leaves both loops at the first match. The plug-in's order
    // of producers decides, not the dictionary's, and without a match the record keeps its
    // manufacturer. The country search below works the same way.
    [&] {
        for (const std::string& producer : fill.Info.producers)
            for (const auto& [code, name] : lookups.Manufacturers)
                if (same(producer, name)) {
                    r.ManufacturerCode = code;
                    return;
                }
    }();
    [&] {
        for (const std::string& country : fill.Info.countries)
            for (const auto& [id, name] : lookups.Countries)
                if (same(country, name)) {
                    fill.OriginId = id;
                    r.OriginId = id;
                    return;
                }
    }();
    fill.DropDownNames = fill.Info.names.size() > 1;
    fill.ShowInfoButton = !fill.Info.names.empty();
    return fill;
}

// Tests run from the unreadable code to the unknown one to the known one, and the first that fits
// sets the text. Only a code no ware holds can lead to OpenBarcodes.
TCardScan CardScanAction(const TWareCard& card, const std::string& scanned, std::int32_t found, bool carried,
                         std::int32_t markTypeCode)
{
    TCardScan scan;
    if (!core::GetBarCodeOrGTIN(scanned, scan.Code)) {
        scan.Text = "неизвестный штрих-код";
        scan.Caption = "Ошибка";
        return scan;
    }
    // The length of the reduced code decides: 13 characters are an ordinary barcode, 14 a marking.
    // MarkWarning is only reported beside the result and does not change the action.
    scan.Marking = scan.Code.size() > 13;
    scan.MarkWarning = scan.Marking && markTypeCode == 0;
    scan.Action = TCardScan::Told;
    if (found < 0) {
        // A marking scan passes this test even on a new ware, so a 14-character code goes on to
        // the unit check, while a 13-character one is told to finish the ware first.
        if (card.IsNew() && !scan.Marking) {
            scan.Text = "Необходимо завершить создание товара";
            scan.Caption = "Предупреждение";
        } else if (!card.Record().Units) {
            scan.Text = "Должна быть задана базовая единица измерения";
            scan.Caption = "Предупреждение";
        } else {
            scan.Action = TCardScan::OpenBarcodes;
        }
        return scan;
    }
    // Tested before carried, so a code that carries this ware's own number is reported as already
    // assigned.
    if (!card.IsNew() && found == card.WareCode()) {
        scan.Text = "Товару уже назначен такой штрих-код";
        scan.Caption = "Информация";
    } else if (carried) {
        scan.Text = "В штрих-коде закодирован код товара " + std::to_string(found);
        scan.Caption = "Предупреждение";
    } else {
        scan.Text = "Такой Штрих-код уже имеется у другого товара (код: " + std::to_string(found) + ")";
        scan.Caption = "Предупреждение";
    }
    return scan;
}

}  // namespace warehouse
