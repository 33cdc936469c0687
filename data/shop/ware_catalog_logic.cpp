/*
 * Serves the ware catalogue window: it lists groups and wares, checks and writes the operator's
 * changes, and prepares the printed catalogue. Lists and edits go straight to the desktop
 * connection, while the text search and the location of a ware by code go through the shop
 * storage. Adding and editing run the same path: the editability check, validation of the typed
 * texts, the SQL write, then the log. Methods that may refuse return the message for the operator,
 * and an empty string means no objection. Deletion takes two calls, first the question method with
 * its checks, then the deletion itself, which repeats none of them. Whether the catalogue is
 * editable at all is settled once in the constructor, but the state of the sale window is asked at
 * each check.
 */
#include "data/shop/ware_catalog_logic.h"

#include <algorithm>

#include "core/base/convert/utils.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "data/db/sql_builder.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "data/shop/shop_storage.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Currency;
using rtl::Variant;

// NULL and blank text both come out as an empty string, so callers test for emptiness only.
std::string Str(const Variant& v) { return v.IsNull() ? std::string() : rtl::text::Trim(rtl::VarToStr(v)); }
// The caller names the value that stands for NULL: 0 for a missing group or count, -1 for a
// missing unit.
std::int32_t IntOr(const Variant& v, std::int32_t none) { return v.IsNull() ? none : rtl::VarToInt(v); }

// Takes the first column of the first row, for queries that yield one value. No row gives Null
// just as a NULL column does, so IntOr around it covers both cases with one default.
Variant First(const db::TDeskRows& r)
{
    // The row itself is tested for emptiness too, as indexing an empty vector is undefined.
    return r.Rows.empty() || r.Rows[0].empty() ? Variant::Null() : r.Rows[0][0];
}

// Stricter than a number parser: an empty text, a sign, a space or a decimal point all give false.
// The callers add a limit of nine characters before std::stoi, because 999999999 still fits a
// 32-bit integer and a longer text might not.
bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A typed number; empty is 0. False when it does not read.
bool TypedNumber(const std::string& typed, double& value)
{
    // Text of spaces only counts as empty and so reads as 0, not as an error.
    const std::string text = rtl::text::Trim(typed);
    if (text.empty()) {
        value = 0;
        return true;
    }
    // The comparison of value with itself is false only for NaN, so a text that parses to NaN is
    // refused. NaN would otherwise pass the "less than 0" checks of ValidateWare.
    return core::utils::Str2Dbl(text, value) && value == value;
}

// The price as stored: a zero price is none.
Variant StoredPrice(double price)
{
    // Zero is tested after the conversion to Currency, on the raw amount, so what counts is the
    // price as Currency holds it and not the typed double.
    const Currency c = Currency::FromDouble(price);
    return c.Raw() == 0 ? Variant::Null() : Variant(c.ToDouble());
}
// Used for the log lines only; the SQL statements receive the price as a bound parameter.
std::string PriceLiteral(const Variant& price) { return price.IsNull() ? "NULL" : data::SqlNumLiteral(rtl::VarToDouble(price)); }
// NULL reads as a zero amount, the reverse of StoredPrice. A ware without a price and one priced 0
// therefore compare as equal when a price change is looked for.
Currency PriceOf(const Variant& price) { return price.IsNull() ? Currency() : Currency::FromDouble(rtl::VarToDouble(price)); }

// A text for LIKE that matches itself only: the wildcards the operator
// types are searched for as characters.
std::string LikeContains(const std::string& text)
{
    // The outer percent signs are the real wildcards, and those inside the text get a backslash.
    // For example 5% becomes %5\%%, which finds names containing "5%" and not every name with a 5.
    // The backslash is escaped as well, or a typed one would take away the meaning of the
    // character after it.
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "%";
}

// The columns the ware list may be sorted by. Wares() puts the matching entry into its SQL text,
// so a name added here must be a column of Wares, or an alias handled there as UnitsName is.
const char* const kOrderColumns[] = {"Code", "Name", "IsService", "HotKey", "Price", "Amount", "UnitsName"};

}  // namespace

// Key number 5 gives "F5"; a ware without a hot key gives an empty text. The printed catalogue
// uses the same text.
std::string TCatalogWare::HotKeyText() const
{
    return hotKey.IsNull() ? std::string() : "F" + std::to_string(rtl::VarToInt(hotKey));
}

// A service has no stock, so its amount is blank even if the row holds one. For goods up to three
// decimals appear and trailing zeros are dropped: 2.000 gives "2".
std::string TCatalogWare::AmountText() const { return isService ? std::string() : rtl::FormatFloat("0.###", amount); }

TWareCatalogLogic::TWareCatalogLogic(db::IDeskConnection& connection, data::TShopStorage& storage,
                                     TWareCatalogServices services)
    : connection_(connection), storage_(storage), services_(std::move(services))
{
    // A missing versions row or a NULL in it reads as 0, which leaves editing possible as far as
    // this condition goes.
    const std::int32_t owned = IntOr(First(connection_.Query("SELECT WareTableVer FROM versions LIMIT 1")), 0);
    // All four conditions must hold: the editing option is on, the shop is not on Firebird,
    // WareTableVer is 0 and this is the main computer. An option callback that was not supplied
    // counts as off. The result is kept for the life of the object, so a later change of the
    // option has no effect until a new one is made.
    editable_ = services_.enableCatalogEditing && services_.enableCatalogEditing() && !storage_.UsesFB() &&
                owned == 0 && services_.isMainComputer;
    // The window re-reads the ware table at opening.
    storage_.SyncTable("Wares");
}

// Also the first guard of ChangePriceInPlace, so the restriction holds even if the grid lets an
// edit through.
bool TWareCatalogLogic::PriceColumnReadOnly() const { return storage_.UsesFB(); }

// Without the callback the column stays visible.
bool TWareCatalogLogic::AmountColumnHidden() const
{
    return services_.dontControlWareRemainders && services_.dontControlWareRemainders();
}

std::vector<TCatalogGroup> TWareCatalogLogic::Groups() const
{
    // Returns a flat list sorted by name; the tree has to be built from parentCode, and a parent
    // may come after its children. A NULL parent becomes 0, the root's code. EcrSection stays a
    // Variant so that "no section" remains distinct from section 0.
    const db::TDeskRows r = connection_.Query(
        "SELECT GroupCode, GroupName, ParentGroupCode, EcrSection FROM WareGroups ORDER BY GroupName COLLATE RU");
    std::vector<TCatalogGroup> out;
    for (const auto& v : r.Rows)
        out.push_back({rtl::VarToInt(v[0]), Str(v[1]), IntOr(v[2], 0), v[3]});
    return out;
}

// Returns the wares directly in the group, not those of its subgroups.
std::vector<TCatalogWare> TWareCatalogLogic::Wares(std::int32_t groupCode, const std::string& orderBy,
                                                   bool descending) const
{
    // The order is one of the list's own columns, never the caller's text.
    const char* column = "Name";
    // Case is ignored and an unknown or empty name leaves the default, Name. What reaches the SQL
    // is the constant from the table: "price" with descending gives ORDER BY w.Price DESC.
    for (const char* c : kOrderColumns)
        if (rtl::text::Upper(orderBy) == rtl::text::Upper(c))
            column = c;
    // UnitsName is an alias of the joined dictionary's name and not a column of Wares, so it must
    // not get the "w." prefix.
    std::string order = std::string(column) == "UnitsName" ? "UnitsName" : std::string("w.") + column;
    // The two text columns need the Russian collation to sort alphabetically; the other columns
    // sort by their plain values.
    if (std::string(column) == "Name" || std::string(column) == "UnitsName")
        order += " COLLATE RU";
    // The LEFT JOIN keeps wares whose unit is missing from the dictionary; an inner join would
    // drop them from the list. The rows are read by position below, so a change in the column
    // order must be made in both places.
    const db::TDeskRows r = connection_.Query(
        "SELECT w.Code, w.Name, w.IsService, w.HotKey, w.Price, w.Amount, u.Name AS UnitsName, w.Units, w.GroupCode "
        "FROM Wares w LEFT JOIN UnitDict u ON u.Code = w.Units WHERE w.GroupCode = ? ORDER BY " +
            order + (descending ? " DESC" : ""),
        {Variant(groupCode)});
    std::vector<TCatalogWare> out;
    for (const auto& v : r.Rows) {
        TCatalogWare w;
        w.code = rtl::VarToInt(v[0]);
        w.name = Str(v[1]);
        w.isService = !v[2].IsNull() && rtl::VarToInt(v[2]) != 0;
        // Hot key and price are kept as Variants because NULL means "none" for them, whereas a
        // NULL amount simply becomes 0.
        w.hotKey = v[3];
        w.price = v[4];
        w.amount = v[5].IsNull() ? 0 : rtl::VarToDouble(v[5]);
        w.unitsName = Str(v[6]);
        // -1 marks a ware without a unit, since 0 could be a dictionary code. WareDialogValues
        // uses the same mark.
        w.units = IntOr(v[7], -1);
        w.groupCode = IntOr(v[8], 0);
        out.push_back(std::move(w));
    }
    return out;
}

// Finds the group first, then loads the whole group and picks the ware from it, so the record is
// filled exactly as in the list. The cost grows with the size of the group. For an unknown code
// the group falls back to 0, no ware there matches, and the result is nullopt.
std::optional<TCatalogWare> TWareCatalogLogic::Ware(std::int32_t code) const
{
    const Variant group = First(connection_.Query("SELECT GroupCode FROM Wares WHERE Code = ?", {Variant(code)}));
    for (TCatalogWare& w : Wares(IntOr(group, 0)))
        if (w.code == code)
            return w;
    return std::nullopt;
}

// The name is tried first and the code only when no name contains the text. With a ware called
// "Oil 12" in the catalogue, typing 12 finds that ware and not the one with code 12. An empty text
// finds nothing, where the pattern would otherwise match any name.
std::optional<TWareCatalogLogic::THit> TWareCatalogLogic::Search(const std::string& text) const
{
    if (text.empty())
        return std::nullopt;
    // The group comes with the ware: the hit needs no second look-up.
    db::TDeskRows found = storage_.OpenRecordSet(
        "SELECT Code, GroupCode FROM Wares WHERE " + storage_.Adapter().UpperLike("Name", "?", true),
        {Variant(LikeContains(rtl::text::Upper(text)))});
    // The text is not trimmed, so digits with a space beside them stay a name search.
    if (found.Rows.empty() && AllDigits(text) && text.size() <= 9)
        found = storage_.OpenRecordSet("SELECT Code, GroupCode FROM Wares WHERE Code = ?", {Variant(std::stoi(text))});
    if (found.Rows.empty())
        return std::nullopt;
    // Only the first row is used, however many names match.
    const auto& row = found.Rows[0];
    return THit{row[1].IsNull() ? 0 : rtl::VarToInt(row[1]), rtl::VarToInt(row[0])};
}

// The storage answers -1 when it has no group for the code, and that becomes nullopt; group 0 is a
// valid hit, being the root.
std::optional<TWareCatalogLogic::THit> TWareCatalogLogic::Locate(std::int32_t wareCode) const
{
    const std::int32_t group = storage_.GetWareGroupCode(wareCode);
    if (group == -1)
        return std::nullopt;
    return THit{group, wareCode};
}

// An empty result permits the change. "-" is the refusal for a window that is not editable at all
// and carries no sentence for the operator, unlike the two sale messages. The writing methods here
// pass on whatever non-empty text they get.
std::string TWareCatalogLogic::CheckCatalogEditable() const
{
    if (!editable_)
        return "-";
    const TSaleWindowState sale = services_.saleWindow ? services_.saleWindow() : TSaleWindowState{};
    // The word goes into both messages in the genitive: "возврата" for a return, "продажи" for a
    // sale.
    const std::string w = sale.isReturn ? "возврата" : "продажи";
    // Busy is tested before visible, so during a running operation the operator is told to wait
    // for it rather than to close its window.
    if (sale.busy)
        return "Дождитесь завершения " + w + " товара";
    if (sale.visible)
        return "Перед изменением каталога товаров необходимо закрыть окно " + w + " товара";
    return {};
}

// Shared by the deletion check and the price rule of ChangePriceInPlace, so both mean the same
// thing by a ware that was sold.
bool TWareCatalogLogic::WareHasSales(std::int32_t wareCode) const
{
    return IntOr(First(connection_.Query("SELECT COUNT(*) AS SellCount FROM waresell WHERE warecode = ?",
                                         {Variant(wareCode)})),
                 0) >= 1;
}

// ---- Ware dialog ----

std::int32_t TWareCatalogLogic::ProposedWareCode() const
{
    // One above the highest code: 42 after 41, and 1 for an empty table, where MAX is NULL. It
    // reserves nothing; ValidateWare still checks that the code is free when the ware is added.
    return IntOr(First(connection_.Query("SELECT MAX(code) FROM Wares")), 0) + 1;
}

// Reports the first problem found, in the order name, VAT rate, price, duplicates. Texts are
// checked before the database is queried.
std::string TWareCatalogLogic::ValidateWare(const TWareValues& values, bool editMode) const
{
    const std::string name = rtl::text::Trim(values.name);
    if (name.empty())
        return "Укажите наименование";
    double nds = 0, price = 0;
    // An empty rate or price passes as 0, by the rule of TypedNumber.
    if (!TypedNumber(values.nds, nds))
        return "Неправильная ставка НДС";
    if (nds < 0)
        return "Ставка НДС должна быть неотрицательной";
    if (!TypedNumber(values.price, price))
        return "Введена неправильная цена";
    if (price < 0)
        return "Цена должна быть неотрицательной";
    // Compared by the trimmed name, which is also the form AddWare and EditWare store.
    const db::TDeskRows sameName = connection_.Query("SELECT code FROM Wares WHERE name = ?", {Variant(name)});
    // When editing, the ware finds its own row under an unchanged name, so only a row with a
    // different code is a clash. The code checks are skipped because an edit does not change the
    // code.
    if (editMode) {
        for (const auto& v : sameName.Rows)
            if (rtl::VarToInt(v[0]) != values.code)
                return "Товар с таким наименованием уже существует";
        return {};
    }
    // A negative code means that none was given; 0 is accepted.
    if (values.code < 0)
        return "Укажите код товара";
    if (!connection_.Query("SELECT code FROM Wares WHERE code = ?", {Variant(values.code)}).Rows.empty())
        return "Товар с кодом " + std::to_string(values.code) + " уже существует";
    if (!sameName.Rows.empty())
        return "Товар с таким наименованием уже существует";
    return {};
}

// Fills the dialog with texts that TypedNumber is meant to read back on saving. For an unknown
// ware the values stay at their defaults, with the code not set to the requested one.
TWareValues TWareCatalogLogic::WareDialogValues(std::int32_t code) const
{
    TWareValues v;
    const db::TDeskRows r = connection_.Query(
        "SELECT Name, Units, IsService, Price, Description, NDS FROM Wares WHERE Code = ?", {Variant(code)});
    if (r.Rows.empty())
        return v;
    const auto& row = r.Rows[0];
    v.code = code;
    v.name = Str(row[0]);
    v.units = IntOr(row[1], -1);
    v.isService = !row[2].IsNull() && rtl::VarToInt(row[2]) != 0;
    // A NULL price shows as an empty field. If it is left empty, it reads as 0 and StoredPrice
    // turns it back into NULL, so opening and saving the dialog does not invent a price.
    v.price = row[3].IsNull() ? std::string() : rtl::FormatFloat("0.####", rtl::VarToDouble(row[3]));
    v.description = Str(row[4]);
    v.nds = rtl::FormatFloat("0.##", row[5].IsNull() ? 0.0 : rtl::VarToDouble(row[5]));
    return v;
}

// Controls the price field of the dialog and, in ChangePriceInPlace, whether a ware with sales may
// be repriced. A missing callback means no.
bool TWareCatalogLogic::DialogPriceEditable() const
{
    return services_.freeWarePriceChange && services_.freeWarePriceChange();
}

// Returns an empty string once the ware is written, otherwise the reason why nothing was.
std::string TWareCatalogLogic::AddWare(const TWareValues& values, std::int32_t groupCode)
{
    if (std::string refusal = CheckCatalogEditable(); !refusal.empty())
        return refusal;
    if (std::string error = ValidateWare(values, false); !error.empty())
        return error;
    double nds = 0, price = 0;
    // The results are not tested here because ValidateWare has just parsed the same texts.
    TypedNumber(values.nds, nds);
    TypedNumber(values.price, price);
    const std::string name = rtl::text::Trim(values.name);
    const Variant storedPrice = StoredPrice(price);
    // A new ware starts with zero stock and zero average cost. Its price is NULL when the field is
    // empty or 0.
    connection_.Exec(
        "INSERT INTO wares (code, name, description, units, isService, nds, groupCode, amount, price, avgSelfPrice) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, 0)",
        {Variant(values.code), Variant(name), Variant(values.description), Variant(values.units),
         Variant(values.isService ? 1 : 0), Variant(nds), Variant(groupCode), storedPrice});
    core::Log("APP", rtl::Format("ware added: code = %d, name = %s, desc = %s, units = %d, isService = %s, nds = %s, "
                                 "group code = %d, price = %s",
                                 {values.code, name, values.description, values.units,
                                  values.isService ? "true" : "false", data::SqlNumLiteral(nds), groupCode,
                                  PriceLiteral(storedPrice)}));
    return {};
}

// Works like AddWare but leaves group, stock and code alone. An empty result also covers a ware
// that is no longer in the table, in which case nothing is written or logged.
std::string TWareCatalogLogic::EditWare(const TWareValues& values)
{
    if (std::string refusal = CheckCatalogEditable(); !refusal.empty())
        return refusal;
    if (std::string error = ValidateWare(values, true); !error.empty())
        return error;
    const db::TDeskRows r = connection_.Query(
        "SELECT Name, Description, Units, IsService, NDS, Price, Amount FROM Wares WHERE Code = ?",
        {Variant(values.code)});
    if (r.Rows.empty())
        return {};
    // The old values must be read before the UPDATE: the log line and the price comparison below
    // need them.
    const auto& old = r.Rows[0];
    const bool oldService = !old[3].IsNull() && rtl::VarToInt(old[3]) != 0;
    const double oldNds = old[4].IsNull() ? 0 : rtl::VarToDouble(old[4]);
    const Variant oldPrice = old[5];
    double nds = 0, price = 0;
    TypedNumber(values.nds, nds);
    TypedNumber(values.price, price);
    // Without the free price change the dialog's price field is read-only:
    // the stored price stays whatever the field holds.
    const Variant newPrice = DialogPriceEditable() ? StoredPrice(price) : oldPrice;
    const std::string name = rtl::text::Trim(values.name);
    connection_.Exec(
        "UPDATE wares SET name = ?, description = ?, units = ?, isService = ?, nds = ?, price = ? WHERE code = ?",
        {Variant(name), Variant(values.description), Variant(values.units), Variant(values.isService ? 1 : 0),
         Variant(nds), newPrice, Variant(values.code)});
    core::Log("APP", rtl::Format("ware changed: code = %d, old name = %s, new name = %s, old desc = %s, new desc = %s, "
                                 "old units = %d,new units = %d, old isService = %s, new isService = %s, old nds = %s, "
                                 "new nds = %s, old price = %s, new price = %s",
                                 {values.code, Str(old[0]), name, Str(old[1]), values.description, IntOr(old[2], -1),
                                  values.units, oldService ? "true" : "false", values.isService ? "true" : "false",
                                  data::SqlNumLiteral(oldNds), data::SqlNumLiteral(nds), PriceLiteral(oldPrice),
                                  PriceLiteral(newPrice)}));
    // Compared in the units of CurrToUnits rather than as doubles or Variants, so a change from
    // NULL to 0 raises no price event. The ware is already updated at this point.
    if (core::utils::CurrToUnits(PriceOf(oldPrice)) != core::utils::CurrToUnits(PriceOf(newPrice)))
        LogPriceChange(values.code, PriceOf(oldPrice), PriceOf(newPrice));
    return {};
}

// Gives either the question to ask or, in error, the reason for refusing; the other one is empty.
// The error is assigned first, so a text left from an earlier call does not survive.
std::string TWareCatalogLogic::DeleteWareQuestion(std::int32_t wareCode, std::string& error) const
{
    error = CheckCatalogEditable();
    if (!error.empty())
        return {};
    if (WareHasSales(wareCode)) {
        error = "Нельзя удалить товар: по этому товару были продажи или возвраты";
        return {};
    }
    const std::string name = Str(First(connection_.Query("SELECT Name FROM Wares WHERE Code = ?", {Variant(wareCode)})));
    return "Вы действительно желаете удалить товар " + name + "?";
}

// Deletes without any check, so DeleteWareQuestion has to be passed and answered first.
void TWareCatalogLogic::DeleteWare(std::int32_t wareCode)
{
    // Read before the DELETE, as the log needs the name and the row is gone afterwards.
    const std::string name = Str(First(connection_.Query("SELECT Name FROM Wares WHERE Code = ?", {Variant(wareCode)})));
    connection_.Exec("DELETE FROM wares WHERE code = ?", {Variant(wareCode)});
    core::Log("APP", rtl::Format("ware deleted: code = %d, name = %s", {wareCode, name}));
}

// ---- Group dialog ----

std::int32_t TWareCatalogLogic::ProposedGroupCode() const
{
    // An empty table must give 0, the root's code. MAX alone would be NULL there and lead to 1,
    // hence the separate count. With only the root present MAX is 0 and the next code is 1.
    if (IntOr(First(connection_.Query("SELECT COUNT(groupCode) FROM WareGroups")), 0) == 0)
        return 0;
    return IntOr(First(connection_.Query("SELECT MAX(groupCode) FROM WareGroups")), 0) + 1;
}

// The section is optional. When given it must be up to nine digits, which is what lets AddGroup
// and EditGroup call std::stoi on it; "007" passes and is stored as 7.
std::string TWareCatalogLogic::ValidateGroup(const TGroupValues& values, bool editMode) const
{
    const std::string name = rtl::text::Trim(values.name);
    if (name.empty())
        return "Укажите наименование группы";
    const std::string section = rtl::text::Trim(values.ecrSection);
    if (!section.empty() && (!AllDigits(section) || section.size() > 9))
        return "Неправильная секция ККМ";
    // When adding, any group of that name is a clash; when editing, the group's own row is not.
    for (const auto& v : connection_.Query("SELECT groupCode FROM WareGroups WHERE groupName = ?", {Variant(name)}).Rows)
        if (!editMode || rtl::VarToInt(v[0]) != values.code)
            return "Группа с таким наименованием уже существует";
    return {};
}

// An unknown code comes back with empty texts. EditGroup uses this for its old values and the
// deletion methods for the name.
TGroupValues TWareCatalogLogic::GroupDialogValues(std::int32_t code) const
{
    TGroupValues v;
    v.code = code;
    const db::TDeskRows r =
        connection_.Query("SELECT GroupName, EcrSection FROM WareGroups WHERE GroupCode = ?", {Variant(code)});
    if (!r.Rows.empty()) {
        v.name = Str(r.Rows[0][0]);
        v.ecrSection = r.Rows[0][1].IsNull() ? std::string() : std::to_string(rtl::VarToInt(r.Rows[0][1]));
    }
    return v;
}

std::string TWareCatalogLogic::AddGroup(const TGroupValues& values, std::int32_t parentCode)
{
    if (std::string refusal = CheckCatalogEditable(); !refusal.empty())
        return refusal;
    if (std::string error = ValidateGroup(values, false); !error.empty())
        return error;
    const std::string name = rtl::text::Trim(values.name);
    const std::string section = rtl::text::Trim(values.ecrSection);
    // The first group made is the root: its own parent is the root code.
    const bool first = IntOr(First(connection_.Query("SELECT COUNT(groupCode) FROM WareGroups")), 0) == 0;
    // The parent passed in is ignored for the first group. With the proposed code 0 the root
    // becomes its own parent, so code that walks up the tree has to stop at 0.
    const std::int32_t parent = first ? 0 : parentCode;
    connection_.Exec("INSERT INTO wareGroups (groupCode, groupName, ecrSection, parentGroupCode) VALUES (?, ?, ?, ?)",
                     {Variant(values.code), Variant(name), section.empty() ? Variant::Null() : Variant(std::stoi(section)),
                      Variant(parent)});
    core::Log("APP", rtl::Format("ware group added: code = %d, name = %s, ecrSection = %s, parent = %d",
                                 {values.code, name, section.empty() ? std::string("NULL") : section, parent}));
    return {};
}

std::string TWareCatalogLogic::EditGroup(const TGroupValues& values)
{
    if (std::string refusal = CheckCatalogEditable(); !refusal.empty())
        return refusal;
    if (std::string error = ValidateGroup(values, true); !error.empty())
        return error;
    // Taken before the UPDATE so that the log can show both states. The parent is not part of the
    // edit.
    const TGroupValues old = GroupDialogValues(values.code);
    const std::string name = rtl::text::Trim(values.name);
    const std::string section = rtl::text::Trim(values.ecrSection);
    connection_.Exec("UPDATE wareGroups SET groupName = ?, ecrSection = ? WHERE groupCode = ?",
                     {Variant(name), section.empty() ? Variant::Null() : Variant(std::stoi(section)), Variant(values.code)});
    core::Log("APP", rtl::Format("ware group changed: code = %d, old name = %s, new name = %s, old ecrSection = %s, "
                                 "new ecrSection = %s",
                                 {values.code, old.name, name, old.ecrSection.empty() ? std::string("NULL") : old.ecrSection,
                                  section.empty() ? std::string("NULL") : section}));
    return {};
}

std::string TWareCatalogLogic::DeleteGroupQuestion(std::int32_t groupCode, std::string& error) const
{
    error = CheckCatalogEditable();
    if (!error.empty())
        return {};
    // Must come before the count of subgroups: the root has parent 0, itself, and would be
    // reported as having subgroups even when it is alone.
    if (groupCode == 0) {
        error = "Нельзя удалить корневую группу";
        return {};
    }
    const std::string name = GroupDialogValues(groupCode).name;
    // Only an empty group may go, otherwise its subgroups or wares would point to a group that no
    // longer exists. Subgroups are checked first, so a group with both gets that message.
    if (IntOr(First(connection_.Query("SELECT COUNT(groupCode) FROM wareGroups WHERE parentGroupCode = ?",
                                      {Variant(groupCode)})),
              0) > 0) {
        error = rtl::Format("Нельзя удалить группу \"%s\", так как у неё есть подгруппы", {name});
        return {};
    }
    if (IntOr(First(connection_.Query("SELECT COUNT(code) FROM wares WHERE groupCode = ?", {Variant(groupCode)})), 0) >
        0) {
        error = rtl::Format("Нельзя удалить группу \"%s\", так как в ней есть товары", {name});
        return {};
    }
    return rtl::Format("Вы действительно желаете удалить группу \"%s\" ?", {name});
}

// Deletes without checking; DeleteGroupQuestion comes first. Returns the parent's code, or 0 when
// there is none, which has to be read before the row disappears.
std::int32_t TWareCatalogLogic::DeleteGroup(std::int32_t groupCode)
{
    const std::int32_t parent = IntOr(
        First(connection_.Query("SELECT parentGroupCode FROM wareGroups WHERE groupCode = ?", {Variant(groupCode)})), 0);
    const std::string name = GroupDialogValues(groupCode).name;
    connection_.Exec("DELETE FROM wareGroups WHERE groupCode = ?", {Variant(groupCode)});
    core::Log("APP", rtl::Format("Ware group deleted: code = %d, name = %s", {groupCode, name}));
    return parent;
}

// ---- In place ----

void TWareCatalogLogic::AssignHotKey(std::int32_t wareCode, std::int32_t number)
{
    if (services_.clearWareCodeCache)
        services_.clearWareCodeCache();
    // A function key belongs to one ware, so it is taken from its holder before it is given:
    // moving F5 from ware 10 to ware 12 clears 10, then sets 12. In the reverse order the clearing
    // would also wipe the new assignment. The transaction commits both updates together.
    db::TDeskTransaction t(connection_);
    connection_.Exec("UPDATE Wares SET HotKey = NULL WHERE HotKey = ?", {Variant(number)});
    connection_.Exec("UPDATE Wares SET HotKey = ? WHERE Code = ?", {Variant(number), Variant(wareCode)});
    t.Commit();
}

// Writes this one row: a Null number empties the cell, and a number is not taken away from another
// ware as in AssignHotKey.
void TWareCatalogLogic::SetHotKeyCell(std::int32_t wareCode, const Variant& number)
{
    connection_.Exec("UPDATE Wares SET HotKey = ? WHERE Code = ?", {number, Variant(wareCode)});
}

void TWareCatalogLogic::ClearHotKey(std::int32_t wareCode)
{
    connection_.Exec("UPDATE Wares SET hotkey = NULL WHERE code = ?", {Variant(wareCode)});
    if (services_.clearWareCodeCache)
        services_.clearWareCodeCache();
}

// An empty result means either that the price was written or that there was nothing to do; a text
// is the refusal to show.
std::string TWareCatalogLogic::ChangePriceInPlace(std::int32_t wareCode, const std::string& typed)
{
    if (PriceColumnReadOnly())
        return {};
    const db::TDeskRows r = connection_.Query("SELECT Price FROM Wares WHERE Code = ?", {Variant(wareCode)});
    if (r.Rows.empty())
        return {};
    const Currency oldPrice = PriceOf(r.Rows[0][0]);
    double typedPrice = 0;
    const std::string text = rtl::text::Trim(typed);
    // An empty cell leaves typedPrice at 0. For a ware without a price that equals the old value
    // and ends quietly below; for one priced 100 it is a change to 0, which is not accepted.
    if (!text.empty() && !TypedNumber(text, typedPrice))
        return "Введена неправильная цена";
    const Currency newPrice = Currency::FromDouble(typedPrice);
    // Tested before the sales rule, so leaving the cell without a real change brings no refusal
    // for a ware that was sold.
    if (core::utils::CurrToUnits(newPrice) == core::utils::CurrToUnits(oldPrice))
        return {};
    if (!DialogPriceEditable() && WareHasSales(wareCode))
        return "Изменять цену товара нельзя - по этому товару были продажи или возвраты";
    // Unlike the dialog, the grid does not accept 0 as a way to remove a price. The test stands
    // after the comparison so that an unpriced ware left as it was is not an error.
    if (newPrice.Raw() <= 0)
        return "Введена неправильная цена";
    connection_.Exec("UPDATE Wares SET Price = ? WHERE Code = ?", {Variant(newPrice.ToDouble()), Variant(wareCode)});
    LogPriceChange(wareCode, oldPrice, newPrice);
    return {};
}

// Does nothing without an event log. The callers run it after their UPDATE, when the row already
// holds the new price, so the old one must be passed in. The stock is read here and goes into the
// record as the quantity at the time of the change, NULL counting as 0.
void TWareCatalogLogic::LogPriceChange(std::int32_t wareCode, Currency oldPrice, Currency newPrice)
{
    if (!services_.eventLog)
        return;
    data::TWarePriceChangeRec rec;
    rec.wc = wareCode;
    rec.qty = rtl::VarToDouble(
        First(connection_.Query("SELECT COALESCE(Amount, 0) FROM Wares WHERE Code = ?", {Variant(wareCode)})));
    rec.nprc = newPrice;
    rec.oprc = oldPrice;
    services_.eventLog->LogWarePriceChange(rec);
}

namespace {

// The catalogue as the station prints it when no template of its own lies
// in the station folder: each group's name, then its wares in a table.
constexpr char kWareCatalogLayout[] = R"(<nr-report version="1" name="warecat" title="Каталог товаров и услуг">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="title" height="90">
    <text left="0" top="0" width="1850" height="70" size="12" bold="1" align="center" text="Каталог товаров и услуг"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1200" height="50" text="[DATE] [TIME]"/>
    <text left="1350" top="5" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="WareGroups" source="WareGroups" height="60">
    <text left="0" top="5" width="1850" height="50" bold="1" text="[GroupName]"/>
    <data name="Wares" source="Wares" master-fields="GroupCode=GroupCode" height="45" stretch="1">
      <text left="0" top="0" width="200" height="45" size="9" frame="ltrb" align="right" text="[Code]"/>
      <text left="200" top="0" width="900" height="45" size="9" frame="ltrb" wrap="1" stretch="1" text="[Name]"/>
      <text left="1100" top="0" width="150" height="45" size="9" frame="ltrb" text="[HotKey]"/>
      <text left="1250" top="0" width="250" height="45" size="9" frame="ltrb" align="right" format="0.00" text="[Price]"/>
      <text left="1500" top="0" width="200" height="45" size="9" frame="ltrb" align="right" format="0.###" text="[Amount]"/>
      <text left="1700" top="0" width="150" height="45" size="9" frame="ltrb" text="[UnitsName]"/>
    </data>
  </data>
</nr-report>)";

}  // namespace

// Reads the whole catalogue through the logic object, turns it into two row sources and runs the
// report template over them.
std::unique_ptr<report::TPreparedReport> PrepareWareCatalog(const TWareCatalogLogic& logic,
                                                            const std::string& stationFolder)
{
    // The static initialiser registers the built-in layout on the first call only, and before
    // ResolveTemplate below may need it.
    static const bool registered = [] {
        report::RegisterBuiltinTemplate(kWareCatalogTemplate, kWareCatalogLayout);
        return true;
    }();
    (void)registered;
    std::vector<std::vector<Variant>> groupRows, wareRows;
    for (const TCatalogGroup& g : logic.Groups()) {
        groupRows.push_back({Variant(g.code), Variant(g.name), Variant(g.parentCode), g.ecrSection});
        // Wares of all groups go into one flat list. The layout joins them to their group by
        // GroupCode, which is why that code is the last value of each row. Prices that are NULL
        // and amounts of services are passed as empty values, so they do not print as 0.
        for (const TCatalogWare& w : logic.Wares(g.code))
            wareRows.push_back({Variant(w.code), Variant(w.name), Variant(w.isService), Variant(w.HotKeyText()),
                                w.price.IsNull() ? Variant() : Variant(rtl::VarToDouble(w.price)),
                                w.isService ? Variant() : Variant(w.amount), Variant(w.unitsName), Variant(w.groupCode)});
    }
    // The column names are matched to the row values by position and to the bracketed fields of
    // the template by name, so a new column has to be added to the rows and to this list in the
    // same place.
    report::TReportDataSources sources;
    sources.Register("WareGroups", std::make_shared<report::TRowsReportData>(
                                       std::vector<std::string>{"GroupCode", "GroupName", "ParentGroupCode", "EcrSection"},
                                       std::move(groupRows)));
    sources.Register("Wares", std::make_shared<report::TRowsReportData>(
                                  std::vector<std::string>{"Code", "Name", "IsService", "HotKey", "Price", "Amount",
                                                           "UnitsName", "GroupCode"},
                                  std::move(wareRows)));
    // "/station" becomes "/station/". An empty folder stays empty, which makes the template path
    // relative instead of starting at the root of the disk.
    std::string folder = stationFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const report::TResolvedTemplate resolved =
        report::ResolveTemplate({folder + "ReportTemplates/" + kWareCatalogTemplate + ".frf"}, kWareCatalogTemplate);
    report::TReportEngine engine(resolved.tmpl, sources);
    return engine.Prepare();
}

}  // namespace station
