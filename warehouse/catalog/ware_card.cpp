/*
 * Loads one ware from the shop database into an editable record, checks what the user changed and
 * writes it back with its properties, barcodes, components and analogs. Loading leaves two copies,
 * record_ for the edits and stored_ for the database state, and both the change checks and the
 * description sent on saving come from comparing them. While saving, the log events are queued in
 * pendingEvents_ and written only after the commit, so a rolled back save logs nothing. A
 * successful save makes record_ the new stored_, so the same card can be edited and saved again.
 */
#include "warehouse/catalog/ware_card.h"

#include <cmath>
#include <map>

#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/import/transfer_import.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {

using rtl::Variant;

namespace ware_card_values {

using namespace catalog_values;

// Keeps an absent value apart from zero. The change checks compare some of these optionals
// directly, so going from no VAT rate to a rate of 0 counts as a change.
std::optional<std::int32_t> OptInt(const Variant& v)
{
    if (Absent(v))
        return std::nullopt;
    return rtl::VarToInt(v);
}
std::optional<double> OptDouble(const Variant& v)
{
    if (Absent(v))
        return std::nullopt;
    return rtl::VarToDouble(v);
}
std::int32_t IntOr(const Variant& v, std::int32_t nullAs) { return catalog_values::Absent(v) ? nullAs : rtl::VarToInt(v); }

std::string Trimmed(const std::string& s) { return rtl::text::Trim(s); }

// StoredWareChange and LoadStored read these columns by position, from 0 for Code to 24 for
// is_disabled. A column inserted in the middle shifts the indexes in both; a new one belongs at
// the end.
const char* const kWareColumns =
    "SELECT Code, Name, GroupCode, Description, IsService, NDS, Units, MinRemainder, AvgSelfPrice, HotKey, "
    "Sale_Only_In_Bundling, EnableFreePrice, AnalogGroupCode, ManufacturerCode, IsAlco, AlcoWareTypeCode, "
    "AlcoVolume, AlcoImporterCode, ExtIdentifier, OriginId, WareType, WriteOffNorm, ForbidIncome, EcrItemType, "
    "is_disabled FROM Wares WHERE Code = ?";

}  // namespace ware_card_values

using namespace catalog_values;
using namespace ware_card_values;

// Fills a change event from the ware's stored row, for wares that are not open in a card. Returns
// false and leaves rec untouched when no ware has the code.
bool StoredWareChange(data::TShopStorage& storage, std::int32_t code, data::TWareChangeRec& rec)
{
    const db::TDeskRows rows = storage.OpenRecordSet(kWareColumns, {Variant(code)});
    if (rows.Rows.empty())
        return false;
    const std::vector<Variant>& r = rows.Rows[0];
    // The reset drops whatever the caller's record held, so a reused rec carries nothing over from
    // another ware.
    rec = {};
    rec.add = false;
    rec.wc = code;
    rec.wn = Text(r[1]);
    rec.gc = Int(r[2]);
    rec.uc = Int(r[6]);
    rec.srv = Flag(r[4]);
    // In the event -1 stands for no rate, which keeps it distinct from a real rate of 0.
    rec.nds = Absent(r[5]) ? -1.0 : rtl::VarToDouble(r[5]);
    rec.np = 0;
    rec.soib = Flag(r[10]);
    // Despite its name this field carries is_disabled; Save fills it from IsDisabled in the same
    // way.
    rec.reservedFlag = Flag(r[24]);
    rec.efp = Flag(r[11]);
    rec.agc = IntOr(r[12], -1);
    rec.mc = IntOr(r[13], -1);
    rec.ialc = Flag(r[14]);
    rec.awtc = IntOr(r[15], -1);
    rec.av = Absent(r[16]) ? -1.0 : rtl::VarToDouble(r[16]);
    rec.ai = IntOr(r[17], -1);
    rec.ei = Text(r[18]);
    rec.oi = Int(r[19]);
    // isd is the ware's kind (WareType), not a flag.
    rec.isd = Int(r[20]);
    rec.won = Number(r[21]);
    rec.fi = Flag(r[22]);
    rec.eit = Int(r[23]);
    return true;
}

// An unknown kind gives an empty text rather than an error.
std::string WareKindText(std::int32_t kind)
{
    switch (kind) {
    case wkGoods:
        return "Товар";
    case wkService:
        return "Услуга";
    case wkSet:
        return "Комплект";
    case wkDish:
        return "Блюдо";
    case wkPromoSet:
        return "Промо набор";
    default:
        return {};
    }
}

// A code of -1 opens the card for a new ware; any other code must exist, or LoadStored throws out
// of the constructor. storage_ is bound through context_, so context_ has to be declared before it
// in the class, and context.Storage must not be null.
TWareCard::TWareCard(TWareCardContext context, std::int32_t code, std::int32_t groupCode,
                     const std::string& groupName, const std::string& barCode, std::int32_t markTypeCode)
    : context_(std::move(context)),
      storage_(*context_.Storage),
      isNew_(code == -1),
      wareCode_(code),
      groupCode_(groupCode),
      groupName_(groupName),
      markTypeCode_(markTypeCode)
{
    // Set before loading because both paths use it: LoadNew copies it into stored_ along with the
    // rest, and LoadStored reads it to decide which barcode to show.
    record_.BarCode = barCode;
    if (isNew_)
        LoadNew();
    else
        LoadStored();
    LoadProperties();
    LoadComponents();
}

// Takes the highest code in Wares plus one, then steps over codes still listed in DeletedWares.
// With a maximum of 120 and 121 and 122 in DeletedWares the result is 123. Nothing is reserved, so
// Save checks the code again.
std::int32_t TWareCard::NextFreeCode() const
{
    const Variant max = storage_.SelectValue("SELECT MAX(Code) FROM Wares");
    // MAX over an empty table is NULL, so the first ware gets code 1.
    std::int32_t code = Absent(max) ? 1 : rtl::VarToInt(max) + 1;
    while (Int(storage_.SelectValue("SELECT COUNT(*) FROM DeletedWares WHERE Code = ?", {Variant(code)})) > 0)
        ++code;
    return code;
}

void TWareCard::LoadNew()
{
    record_.Code = NextFreeCode();
    record_.GroupCode = groupCode_;
    const db::TDeskRows config = storage_.OpenRecordSet("SELECT defRetNDS, defUnitCode FROM TradeConfig");
    // Without VAT usage, or without a TradeConfig row, the rate stays 0. With VAT usage it is the
    // configured default, which may be absent.
    record_.NDS = 0.0;
    if (!config.Rows.empty()) {
        if (context_.VatUsage)
            record_.NDS = OptDouble(config.Rows[0][0]);
        record_.Units = OptInt(config.Rows[0][1]);
    }
    caption_ = groupName_ + " - Новый товар";
    // Both copies start equal, so the defaults do not look like edits. A new ware is still treated
    // as changed, because CheckChanged tests isNew_ first.
    stored_ = record_;
}

// Reads the row into stored_ first and copies it to record_ at the end, so that both start from
// the same state.
void TWareCard::LoadStored()
{
    const db::TDeskRows rows = storage_.OpenRecordSet(kWareColumns, {Variant(wareCode_)});
    if (rows.Rows.empty())
        throw rtl::Exception("Товар с кодом " + std::to_string(wareCode_) + " не найден");
    const std::vector<Variant>& r = rows.Rows[0];
    // w is stored_ itself, not a copy. StoredBaseBarcode, called further down, reads stored_.Units
    // and therefore has to come after the unit is assigned here.
    TWareCardRecord& w = stored_;
    w.Code = rtl::VarToInt(r[0]);
    w.Name = Text(r[1]);
    w.GroupCode = Int(r[2]);
    w.Description = Text(r[3]);
    w.IsService = Flag(r[4]);
    w.NDS = OptDouble(r[5]);
    w.Units = OptInt(r[6]);
    w.MinRemainder = Number(r[7]);
    w.AvgSelfPrice = Number(r[8]);
    w.HotKey = OptInt(r[9]);
    w.SaleOnlyInBundling = Flag(r[10]);
    w.EnableFreePrice = Flag(r[11]);
    w.AnalogGroupCode = IntOr(r[12], -1);
    w.ManufacturerCode = OptInt(r[13]);
    w.IsAlco = Flag(r[14]);
    w.AlcoWareTypeCode = OptInt(r[15]);
    w.AlcoVolume = OptDouble(r[16]);
    w.AlcoImporterCode = OptInt(r[17]);
    w.ExtIdentifier = Text(r[18]);
    w.OriginId = Int(r[19]);
    w.WareType = Int(r[20]);
    w.WriteOffNorm = Number(r[21]);
    w.ForbidIncome = Flag(r[22]);
    w.EcrItemType = OptInt(r[23]);
    w.IsDisabled = Flag(r[24]);
    // The optimal quantity is kept in wareAttrs, not in Wares, so it needs a query of its own.
    w.OptimalQty = OptDouble(storage_.SelectValue("SELECT optimalQty FROM wareAttrs WHERE wareCode = ?", {Variant(wareCode_)}));
    w.BarCode = StoredBaseBarcode();
    // The caller's barcode is the one its list shows; without one the card
    // shows the stored base barcode.
    const std::string shown = record_.BarCode.empty() ? w.BarCode : record_.BarCode;
    record_ = w;
    record_.BarCode = shown;
    // The ware's own group replaces the one passed to the constructor, while the caption keeps the
    // caller's group name.
    groupCode_ = w.GroupCode;
    caption_ = groupName_ + " - " + w.Name;
}

// The base barcode is one for the ware's base unit with multiplier 1. A ware without a unit has
// none, and neither does a new one.
std::string TWareCard::StoredBaseBarcode() const
{
    if (isNew_ || !stored_.Units)
        return {};
    return Text(storage_.SelectValue(
        "SELECT FIRST 1 BarCode FROM Barcodes WHERE WareCode = ? AND UnitCode = ? AND Multiplier = 1",
        {Variant(wareCode_), Variant(*stored_.Units)}));
}

// Maps property code to value text. The inner join leaves out a property whose value row is
// missing.
std::map<std::int32_t, std::string> TWareCard::StoredProperties() const
{
    std::map<std::int32_t, std::string> values;
    if (isNew_)
        return values;
    const db::TDeskRows rows = storage_.OpenRecordSet(
        "SELECT p.PropCode, v.Prop_Value FROM WareProps p JOIN Ware_Prop_Values v ON v.Code = p.Prop_Value_Code "
        "WHERE p.WareCode = ?",
        {Variant(wareCode_)});
    for (const auto& r : rows.Rows)
        values[rtl::VarToInt(r[0])] = Text(r[1]);
    return values;
}

// Builds one entry for each property in the dictionary, in name order, with an empty text where
// the ware has no value. SaveProperties relies on this: an entry left or made empty means the ware
// does not have that property.
void TWareCard::LoadProperties()
{
    const auto stored = StoredProperties();
    const db::TDeskRows dict = storage_.OpenRecordSet("SELECT Code, Name FROM PropsForWares ORDER BY Name");
    for (const auto& r : dict.Rows) {
        const std::int32_t code = rtl::VarToInt(r[0]);
        const auto at = stored.find(code);
        properties_.emplace_back(code, at == stored.end() ? std::string() : at->second);
    }
}

void TWareCard::LoadComponents()
{
    if (isNew_)
        return;
    const db::TDeskRows rows = storage_.OpenRecordSet(
        "SELECT b.Ware_Code, w.Name, b.Amount FROM Wares_Bundling b LEFT JOIN Wares w ON w.Code = b.Ware_Code "
        "WHERE b.Service_Code = ? ORDER BY b.Bundling_Code",
        {Variant(wareCode_)});
    // The left join keeps a component whose ware is no longer in Wares; it appears with its code
    // but without a name from the table.
    for (const auto& r : rows.Rows)
        components_.push_back({rtl::VarToInt(r[0]), Text(r[1]), OptDouble(r[2]), TWareComponent::Stored});
}

// Removes the first component with this code; an unknown code changes nothing.
void TWareCard::RemoveComponent(std::int32_t wareCode)
{
    for (auto it = components_.begin(); it != components_.end(); ++it)
        if (it->WareCode == wareCode) {
            // Only a component that has a row in the database needs deleting on save. One added in
            // this session and removed again just disappears from the list.
            if (it->State != TWareComponent::Added)
                removedComponents_.insert(wareCode);
            components_.erase(it);
            return;
        }
}

// With no Confirm callback every question counts as answered yes, so the card can also be saved
// without a user.
bool TWareCard::Ask(const std::string& question) const { return !context_.Confirm || context_.Confirm(question); }

// Compares the fields whose change needs kEditRight and is logged as a ware change. Texts are
// compared trimmed, so added outer spaces alone are no change. Whether the ware is a service is
// derived from the edited kind, not from record_.IsService.
bool TWareCard::BaseFieldsEqual() const
{
    const TWareCardRecord& r = record_;
    const TWareCardRecord& s = stored_;
    bool same = Trimmed(r.Name) == Trimmed(s.Name) && WareKindIsService(r.WareType) == s.IsService &&
                Trimmed(r.Description) == Trimmed(s.Description) && r.NDS == s.NDS && r.Units == s.Units &&
                r.SaleOnlyInBundling == s.SaleOnlyInBundling && r.EnableFreePrice == s.EnableFreePrice &&
                r.ManufacturerCode == s.ManufacturerCode && r.IsAlco == s.IsAlco;
    // At this point both copies agree on IsAlco, so the alcohol fields are compared only when both
    // are alcohol. An absent value counts as equal to -1 here.
    if (same && s.IsAlco)
        same = r.AlcoWareTypeCode.value_or(-1) == s.AlcoWareTypeCode.value_or(-1) &&
               r.AlcoVolume.value_or(-1) == s.AlcoVolume.value_or(-1) &&
               r.AlcoImporterCode.value_or(-1) == s.AlcoImporterCode.value_or(-1);
    return same && Trimmed(r.ExtIdentifier) == Trimmed(s.ExtIdentifier) && r.OriginId == s.OriginId &&
           r.WareType == s.WareType && r.WriteOffNorm == s.WriteOffNorm && r.ForbidIncome == s.ForbidIncome &&
           r.EcrItemType == s.EcrItemType && Trimmed(s.BarCode) == Trimmed(r.BarCode);
}

// Covers the fields that have to be saved but do not cause a ware change event. An absent optimal
// quantity or hot key equals 0.
bool TWareCard::DetailsDiffer() const
{
    const TWareCardRecord& r = record_;
    const TWareCardRecord& s = stored_;
    // For sets and promo sets an edited cost price is not taken as a change.
    const bool costCounts = r.WareType != wkSet && r.WareType != wkPromoSet;
    return r.MinRemainder != s.MinRemainder || r.OptimalQty.value_or(0) != s.OptimalQty.value_or(0) ||
           (costCounts && r.AvgSelfPrice != s.AvgSelfPrice) || r.IsDisabled != s.IsDisabled ||
           r.HotKey.value_or(0) != s.HotKey.value_or(0) || propsModified_ || analogsModified_;
}

// Sets the two flags that steer Save: changed_ means the ware has to be checked and stored,
// baseChanged_ that a ware change event is due as well. With force the rights are not checked,
// which lets CloseQuestion find out about edits without being stopped.
std::optional<TWareCardStop> TWareCard::CheckChanged(bool force)
{
    // The code of a ware that exists is not the user's to change.
    if (!isNew_)
        record_.Code = wareCode_;
    // Cleared before the rights checks, so a stop for lack of rights leaves both flags false.
    changed_ = baseChanged_ = false;
    if (isNew_) {
        if (!force && !context_.Rights.test(kCreateRight))
            return TWareCardStop{"Недостаточно прав для создания товара"};
        changed_ = baseChanged_ = true;
        return std::nullopt;
    }
    if (!BaseFieldsEqual()) {
        if (!force && !context_.Rights.test(kEditRight))
            return TWareCardStop{"Недостаточно прав для изменения товара"};
        changed_ = baseChanged_ = true;
    }
    // Raises changed_ only. A new minimum remainder, for example, is stored without a ware change
    // event.
    if (DetailsDiffer())
        changed_ = true;
    return std::nullopt;
}

// Rejects negative quantities; an absent optimal quantity passes as 0.
std::optional<TWareCardStop> TWareCard::CheckPost() const
{
    if (record_.MinRemainder < 0)
        return TWareCardStop{"Минимальный остаток должен быть неотрицательным", "Ошибка", TWareCardField::MinRemainder};
    if (record_.OptimalQty.value_or(0) < 0)
        return TWareCardStop{"Оптимальное количество должно быть неотрицательным", "Ошибка",
                             TWareCardField::OptimalQty};
    return std::nullopt;
}

// Checks the record's values against the rules and the database. Some findings are questions the
// user may accept, and only a refusal stops the save.
std::optional<TWareCardStop> TWareCard::CheckData()
{
    const TWareCardRecord& r = record_;
    if (r.Code < 1)
        return TWareCardStop{"Неправильный код товара", "Ошибка", TWareCardField::Code};
    const std::string name = Trimmed(r.Name);
    if (name.empty())
        return TWareCardStop{"Неправильное наименование товара", "Ошибка", TWareCardField::Name};
    // The name is compared in upper case. An existing ware leaves its own row out of the count,
    // otherwise it would always clash with itself.
    const Variant sameName =
        isNew_ ? storage_.SelectValue("SELECT COUNT(*) FROM Wares WHERE UPPER(Name) = ?", {Variant(rtl::text::Upper(name))})
               : storage_.SelectValue("SELECT COUNT(*) FROM Wares WHERE UPPER(Name) = ? AND Code <> ?",
                                      {Variant(rtl::text::Upper(name)), Variant(r.Code)});
    if (Int(sameName) > 0 && !Ask("Товар с таким наименованием уже существует. Продолжить?"))
        return TWareCardStop{""};
    // An absent rate is allowed; only a negative one is refused.
    if (r.NDS && *r.NDS < 0)
        return TWareCardStop{"Неправильное значение ставки налога", "Ошибка", TWareCardField::Vat};
    if (!r.Units)
        return TWareCardStop{"Укажите базовую единицу измерения товара", "Ошибка", TWareCardField::Units};
    if (isNew_ && markTypeCode_ != 0 && !markScanned_ &&
        !Ask("Для товара не отсканирована маркировка. Такой товар не может быть продан. Продолжить?"))
        return TWareCardStop{""};
    // Absent and 0 both mean no hot key, so any number of wares may have none. A real key may
    // belong to one ware only.
    if (r.HotKey && *r.HotKey != 0) {
        const db::TDeskRows other = storage_.OpenRecordSet("SELECT Name FROM Wares WHERE HotKey = ? AND Code <> ?",
                                                           {Variant(*r.HotKey), Variant(r.Code)});
        if (!other.Rows.empty())
            return TWareCardStop{"Данная быстрая клавиша уже назначина для товара " + Text(other.Rows[0][0]), "Ошибка",
                                 TWareCardField::HotKey};
    }
    return std::nullopt;
}

// Builds the description that SyncWare receives. Values are filled in even when unchanged, but
// only the elements marked through Include count as present. A new ware marks everything it
// reaches; an existing one marks just what differs from stored_.
data::TWareDesc TWareCard::BuildDescription() const
{
    using namespace data;
    const TWareCardRecord& r = record_;
    const TWareCardRecord& s = stored_;
    const bool fresh = isNew_;
    TWareDesc d;
    d.code = r.Code;
    auto put = [&d, fresh](TWareDescElement e, bool differs) {
        if (fresh || differs)
            d.Include(e);
    };
    // Name, service flag, description, VAT and unit are filled and marked only with kCreateRight.
    if (context_.Rights.test(kCreateRight)) {
        d.name = Trimmed(r.Name);
        put(wdName, d.name != Trimmed(s.Name));
        d.isService = WareKindIsService(r.WareType);
        put(wdIsService, d.isService != s.IsService);
        d.description = r.Description;
        put(wdDescription, r.Description != s.Description);
        d.vatRate = r.NDS.value_or(-1.0);
        put(wdVat, r.NDS != s.NDS);
        // No unit and no rate are sent as -1, while the optional codes further down use 0 for
        // none. The event record in Save has its own conventions, so these values cannot be copied
        // across.
        d.unitCode = r.Units.value_or(-1);
        put(wdUnit, r.Units != s.Units);
    }
    d.hotKey = r.HotKey.value_or(0);
    put(wdHotKey, r.HotKey.value_or(0) != s.HotKey.value_or(0));
    d.minRemainder = r.MinRemainder;
    put(wdMinRemainder, r.MinRemainder != s.MinRemainder);
    d.optimalQty = r.OptimalQty.value_or(0);
    put(wdOptimalQty, r.OptimalQty.value_or(0) != s.OptimalQty.value_or(0));
    // The cost price goes out only for kinds that count as services.
    if (WareKindIsService(r.WareType)) {
        d.costPrice = r.AvgSelfPrice;
        put(wdCostPrice, r.AvgSelfPrice != s.AvgSelfPrice);
    }
    d.disabled = r.IsDisabled;
    put(wdDisabled, r.IsDisabled != s.IsDisabled);
    // The group is sent once, on creation; for an existing ware this card never marks it.
    if (fresh) {
        d.groupCode = groupCode_;
        d.Include(wdGroup);
    }
    d.saleOnlyInBundling = r.SaleOnlyInBundling;
    put(wdSaleOnlyInBundling, r.SaleOnlyInBundling != s.SaleOnlyInBundling);
    d.enableFreePrice = r.EnableFreePrice;
    put(wdEnableFreePrice, r.EnableFreePrice != s.EnableFreePrice);
    d.analogGroupCode = r.AnalogGroupCode;
    put(wdAnalogGroup, r.AnalogGroupCode != s.AnalogGroupCode);
    d.manufacturerCode = r.ManufacturerCode.value_or(0);
    put(wdManufacturer, d.manufacturerCode != s.ManufacturerCode.value_or(0));
    d.isAlco = r.IsAlco;
    put(wdIsAlco, r.IsAlco != s.IsAlco);
    d.alcoWareTypeCode = r.AlcoWareTypeCode.value_or(0);
    put(wdAlcoWareType, d.alcoWareTypeCode != s.AlcoWareTypeCode.value_or(0));
    d.alcoVolume = r.AlcoVolume.value_or(0);
    put(wdAlcoVolume, d.alcoVolume != s.AlcoVolume.value_or(0));
    d.alcoImporterCode = r.AlcoImporterCode.value_or(0);
    put(wdAlcoImporter, d.alcoImporterCode != s.AlcoImporterCode.value_or(0));
    d.extIdentifier = r.ExtIdentifier;
    put(wdExtIdentifier, r.ExtIdentifier != s.ExtIdentifier);
    d.originId = r.OriginId;
    put(wdOriginId, r.OriginId != s.OriginId);
    d.wareType = r.WareType;
    put(wdWareType, r.WareType != s.WareType);
    d.writeOffNorm = r.WriteOffNorm;
    put(wdWriteOffNorm, r.WriteOffNorm != s.WriteOffNorm);
    d.forbidIncome = r.ForbidIncome;
    put(wdForbidIncome, r.ForbidIncome != s.ForbidIncome);
    d.ecrItemType = r.EcrItemType.value_or(0);
    put(wdEcrItemType, d.ecrItemType != s.EcrItemType.value_or(0));
    return d;
}

// Sends the description to the main computer if there is one, otherwise to this storage, and turns
// a refused result into an exception that Save reports.
void TWareCard::StoreWare()
{
    const data::TWareDesc d = BuildDescription();
    // Nothing is marked when, for instance, only properties were edited: changed_ is set, but the
    // ware itself has nothing to send.
    if (d.presence == 0)
        return;
    const data::TWareOpResult result =
        context_.MainComputer ? context_.MainComputer->SyncWare(d) : storage_.SyncWare(d);
    if (!result.ok)
        throw rtl::Exception(result.errorText.empty() ? "главный компьютер не принял описание товара"
                                                       : result.errorText);
}

// Brings the stored properties in line with properties_. Each property handled is taken out of
// old, so what remains there at the end is what the user emptied.
void TWareCard::SaveProperties(std::int32_t code)
{
    std::map<std::int32_t, std::string> old = StoredProperties();
    if (isNew_)
        old.clear();
    for (const auto& property : properties_) {
        // A copy, not a binding: the events capture it (clang 14 refuses bindings in captures).
        const std::int32_t prop = property.first;
        const std::string value = Trimmed(property.second);
        // Skipping leaves the code in old, and the last loop then deletes the stored value.
        if (value.empty())
            continue;
        const auto at = old.find(prop);
        if (at != old.end()) {
            if (at->second != value) {
                storage_.UpdatePropValue(code, prop, value);
                // A changed value is logged as a deletion followed by a new property. The events
                // capture copies because they run in WriteEvents, after this method has returned.
                pendingEvents_.push_back([code, prop, value](data::TShopEventLog& log) {
                    log.LogWarePropDeleted(code, prop);
                    data::TNewWarePropRec rec;
                    rec.wc = code;
                    rec.pc = prop;
                    rec.value = value;
                    log.LogNewWareProp(rec);
                });
            }
            old.erase(at);
        } else {
            storage_.AddWareProp(code, prop, value);
            pendingEvents_.push_back([code, prop, value](data::TShopEventLog& log) {
                data::TNewWarePropRec rec;
                rec.wc = code;
                rec.pc = prop;
                rec.value = value;
                log.LogNewWareProp(rec);
            });
        }
    }
    for (const auto& [prop, value] : old) {
        storage_.ExecSQL("DELETE FROM WareProps WHERE WareCode = ? AND PropCode = ?", {Variant(code), Variant(prop)});
        pendingEvents_.push_back([code, prop = prop](data::TShopEventLog& log) { log.LogWarePropDeleted(code, prop); });
    }
}

// Called for new wares only. Barcodes entered in the card are inserted, or updated if this ware
// already has a row with the same barcode.
void TWareCard::SaveBarcodes(std::int32_t code)
{
    for (const TNewWareBarcode& b : newBarcodes_) {
        const std::vector<Variant> key{Variant(b.BarCode), Variant(code)};
        const bool stored = Int(storage_.SelectValue("SELECT COUNT(*) FROM Barcodes WHERE BarCode = ? AND WareCode = ?", key)) > 0;
        if (stored)
            storage_.ExecSQL("UPDATE Barcodes SET UnitCode = ?, Multiplier = ?, IsInternal = ? WHERE BarCode = ? AND "
                             "WareCode = ?",
                             {Variant(b.UnitCode), Variant(b.Multiplier), Variant(b.Local ? 1 : 0), key[0], key[1]});
        else
            storage_.ExecSQL("INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES (?, ?, "
                             "?, ?, ?)",
                             {key[0], key[1], Variant(b.UnitCode), Variant(b.Multiplier), Variant(b.Local ? 1 : 0)});
    }
    // Local barcodes are stored with IsInternal set but are not logged.
    for (const TNewWareBarcode& b : newBarcodes_)
        if (!b.Local)
            pendingEvents_.push_back([code, b](data::TShopEventLog& log) {
                data::TNewBarCodeRec rec;
                rec.wc = code;
                rec.qty = static_cast<float>(b.Multiplier);
                rec.aux = b.UnitCode;
                rec.bc = b.BarCode;
                log.LogNewBarCode(rec);
            });
}

// Writes the component list. Stored entries are left alone, changed ones are deleted and inserted
// again, and each row removed or inserted queues its event.
void TWareCard::SaveComponents(std::int32_t code, bool keep)
{
    const std::int32_t kind = record_.WareType;
    auto removed = [this, code](std::int32_t component) {
        pendingEvents_.push_back(
            [code, component](data::TShopEventLog& log) { log.LogDeleteBundlingItem(code, component); });
    };
    // The ware's kind has no components, so whatever an earlier kind left behind is removed and
    // logged row by row. The codes must be read before the DELETE.
    if (!keep) {
        const db::TDeskRows stored =
            storage_.OpenRecordSet("SELECT Ware_Code FROM Wares_Bundling WHERE Service_Code = ?", {Variant(code)});
        for (const auto& r : stored.Rows)
            removed(rtl::VarToInt(r[0]));
        storage_.ExecSQL("DELETE FROM Wares_Bundling WHERE Service_Code = ?", {Variant(code)});
        return;
    }
    // Removals come before the inserts. If stored component 7 was removed and then added again, 7
    // is both in the removed set and in the list as Added; the other order would delete the fresh
    // row.
    for (std::int32_t component : removedComponents_) {
        storage_.ExecSQL("DELETE FROM Wares_Bundling WHERE Service_Code = ? AND Ware_Code = ?",
                         {Variant(code), Variant(component)});
        removed(component);
    }
    for (const TWareComponent& c : components_) {
        if (c.State == TWareComponent::Stored)
            continue;
        if (c.State == TWareComponent::Changed) {
            storage_.ExecSQL("DELETE FROM Wares_Bundling WHERE Service_Code = ? AND Ware_Code = ?",
                             {Variant(code), Variant(c.WareCode)});
            removed(c.WareCode);
        }
        // Save has already refused absent and zero quantities by now.
        const double quantity = c.Quantity.value_or(0);
        storage_.ExecSQL("INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (?, ?, ?)",
                         {Variant(code), Variant(c.WareCode), Variant(quantity)});
        pendingEvents_.push_back([code, c, quantity, kind](data::TShopEventLog& log) {
            data::TNewBundlingItemRec rec;
            rec.bc = code;
            rec.wc = c.WareCode;
            rec.qty = quantity;
            rec.flags = 0;
            rec.bwt = kind;
            log.LogNewBundlingItem(rec);
        });
    }
}

// Makes the listed analogs, together with this ware, the members of the group: all other wares are
// taken out of it first, then each listed one is put in.
void TWareCard::SaveAnalogs(std::int32_t code)
{
    if (!analogsModified_ || analogs_.empty())
        return;
    const std::int32_t group = record_.AnalogGroupCode;
    storage_.ExecSQL("UPDATE Wares SET AnalogGroupCode = NULL WHERE AnalogGroupCode = ? AND Code <> ?",
                     {Variant(group), Variant(code)});
    for (const TWareAnalog& a : analogs_) {
        data::TWareChangeRec rec;
        // An analog that is no longer in Wares is skipped.
        if (!StoredWareChange(storage_, a.WareCode, rec))
            continue;
        // The row was read after the group was cleared and before the update below, so it does not
        // hold the new group yet. Without this line the event would carry the old state.
        rec.agc = group;
        pendingEvents_.push_back([rec](data::TShopEventLog& log) { log.LogWareChange(rec); });
        storage_.ExecSQL("UPDATE Wares SET AnalogGroupCode = ? WHERE Code = ?", {Variant(group), Variant(a.WareCode)});
    }
}

// Runs the queue in order. Without an event log the events are dropped, and the queue ends up
// empty either way.
void TWareCard::WriteEvents()
{
    if (context_.EventLog)
        for (const auto& write : pendingEvents_)
            write(*context_.EventLog);
    pendingEvents_.clear();
}

// Checks, stores and logs the card. A returned stop means it was not saved; nullopt means success.
// stored_, isNew_ and the component states change only at the very end, so after a stop the user
// can correct the card and save again.
std::optional<TWareCardStop> TWareCard::Save()
{
    // The record is posted before the change check looks at it.
    if (auto stop = CheckPost())
        return stop;
    if (auto stop = CheckChanged(false))
        return stop;
    // A reference, so it also sees the new code that may be assigned to record_ below.
    const TWareCardRecord& r = record_;
    if (r.EcrItemType.value_or(0) == 0)
        return TWareCardStop{"Необходимо выбрать тип товара для кассы"};
    const bool isSet = r.WareType == wkSet || r.WareType == wkPromoSet;
    if (isSet && components_.empty())
        return TWareCardStop{"Необходимо задать комплектующие"};
    if (r.WareType == wkDish && components_.empty())
        return TWareCardStop{"Необходимо задать ингредиенты"};
    // Component edits do not raise changed_, so the list is checked on every save.
    for (const TWareComponent& c : components_) {
        if (c.WareCode == 0)
            return TWareCardStop{"Не указан товар, входящий в комплект"};
        if (!c.Quantity || *c.Quantity == 0)
            return TWareCardStop{"Для комплектующего " + c.Name + " не указано количество"};
    }
    if (changed_) {
        if (auto stop = CheckData())
            return stop;
        if (isNew_) {
            // The user may have typed another code, or it may have been taken since the card was
            // opened. A code waiting in DeletedWares is refused outright, while one in use can be
            // replaced by a newly generated code.
            if (Int(storage_.SelectValue("SELECT COUNT(*) FROM DeletedWares WHERE Code = ?", {Variant(r.Code)})) > 0)
                return TWareCardStop{
                    "Этот код товара использовать нельзя: товар был удален и удаление еще не подтверждено из офиса",
                    "Ошибка", TWareCardField::Code};
            if (storage_.HasWare(r.Code)) {
                if (!Ask("Товар с таким кодом уже есть. Сгенерировать новый код?"))
                    return TWareCardStop{"Этот код товара использовать нельзя: товар с таким кодом уже существует",
                                         "Ошибка", TWareCardField::Code};
                record_.Code = NextFreeCode();
            }
        }
    }
    // Taken only after the code may have been regenerated; the lists and the events must all use
    // the final one.
    const std::int32_t code = record_.Code;
    // Only sets, dishes and promo sets keep components. Changing a set to plain goods makes
    // SaveComponents delete its rows.
    const bool keepComponents = r.WareType == wkSet || r.WareType == wkDish || r.WareType == wkPromoSet;
    pendingEvents_.clear();
    // A local store's description is the main computer's write; the lists
    // below are this database's and go in one transaction.
    if (changed_ && context_.MainComputer) {
        try {
            StoreWare();
        } catch (const std::exception& e) {
            return TWareCardStop{std::string("Не удалось сохранить изменения: ") + e.what()};
        }
    }
    storage_.StartTransaction();
    try {
        if (changed_) {
            if (!context_.MainComputer) {
                try {
                    StoreWare();
                } catch (const std::exception& e) {
                    throw rtl::Exception(std::string("Не удалось сохранить изменения: ") + e.what());
                }
            }
            if (context_.Rights.test(kCreateRight))
                SaveProperties(code);
            if (isNew_)
                SaveBarcodes(code);
        }
        // Runs even when changed_ is false, since an edit to the components alone does not set it.
        SaveComponents(code, keepComponents);
        SaveAnalogs(code);
        storage_.CommitTransaction();
    } catch (const std::exception& e) {
        // A failing rollback is swallowed so that the user sees the error that caused it.
        try {
            storage_.RollbackTransaction();
        } catch (...) {
        }
        pendingEvents_.clear();
        const std::string text = e.what();
        // A failure from StoreWare already carries this prefix, other failures do not; the test
        // keeps it from appearing twice.
        return TWareCardStop{text.rfind("Не удалось сохранить изменения: ", 0) == 0
                                 ? text
                                 : "Не удалось сохранить изменения: " + text};
    }
    if (baseChanged_) {
        data::TWareChangeRec rec;
        rec.add = isNew_;
        rec.wc = code;
        rec.wn = Trimmed(r.Name);
        rec.gc = groupCode_;
        // Here no unit is 0, whereas no manufacturer, alcohol type or importer is -1, the same
        // values StoredWareChange uses for absent ones.
        rec.uc = r.Units.value_or(0);
        rec.srv = WareKindIsService(r.WareType);
        rec.nds = r.NDS.value_or(-1.0);
        rec.np = 0;
        rec.soib = r.SaleOnlyInBundling;
        rec.reservedFlag = r.IsDisabled;
        rec.efp = r.EnableFreePrice;
        rec.agc = r.AnalogGroupCode;
        rec.mc = r.ManufacturerCode.value_or(-1);
        rec.ialc = r.IsAlco;
        rec.awtc = r.AlcoWareTypeCode.value_or(-1);
        rec.av = r.AlcoVolume.value_or(-1.0);
        rec.ai = r.AlcoImporterCode.value_or(-1);
        rec.ei = r.ExtIdentifier;
        rec.oi = r.OriginId;
        rec.isd = r.WareType;
        rec.won = r.WriteOffNorm;
        rec.fi = r.ForbidIncome;
        rec.eit = r.EcrItemType.value_or(0);
        // The ware's own event comes before those of its lists.
        pendingEvents_.insert(pendingEvents_.begin(), [rec](data::TShopEventLog& log) { log.LogWareChange(rec); });
    }
    WriteEvents();
    // The card now shows the ware as stored.
    wareCode_ = code;
    // The next save compares against what was just written. Without this and the resets below, the
    // lists would be written and logged a second time.
    stored_ = record_;
    isNew_ = false;
    changed_ = baseChanged_ = propsModified_ = analogsModified_ = false;
    newBarcodes_.clear();
    removedComponents_.clear();
    for (TWareComponent& c : components_)
        c.State = TWareComponent::Stored;
    return std::nullopt;
}

// Gives the question to ask before closing, or an empty text when nothing would be lost. A new
// ware always asks, even if nothing was entered.
std::string TWareCard::CloseQuestion()
{
    CheckChanged(true);
    if (isNew_)
        return "Отменить создание нового товара?";
    return changed_ ? "Отменить изменения ?" : std::string();
}

}  // namespace warehouse
