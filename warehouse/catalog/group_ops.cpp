/*
 * Reads, edits, moves and deletes ware groups, turns typed entries into stored values, and opens
 * the group reports. An edit runs from Read through a CaptureGroupEdit snapshot to Post, which
 * checks the record, writes the row and logs an event if a watched field differs from the
 * snapshot. Move takes the same path with only the parent changed, while the single-column setters
 * bypass it. The walks along parent links remember the groups they passed, so a loop in the stored
 * data ends them. The entry parsers touch no storage; they report whether the text was valid or
 * changed and what it means.
 */
#include "warehouse/catalog/group_ops.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "core/base/money/fiscal_defs.h"
#include "data/events/catalogue_records.h"
#include "data/events/event_values.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "data/shop/warehouse_shop_storage.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse {
namespace {

using rtl::Variant;

// The position in this table is the number stored in TaxSystem, so the order must not change.
// Index 0 stands for the default system.
const char* const kTaxSystemNames[kTaxSystemCount] = {"<По умолчанию>", "ОСН",  "УСН Доход", "УСН Доход-Расход",
                                                      "ЕНВД",           "ЕСН", "ПСН"};

// An empty optional is bound as NULL and not as 0, which keeps "not set" apart from a stored zero
// in the nullable columns.
Variant GroupOpsValue(const std::optional<std::int32_t>& v) { return v ? Variant(*v) : Variant::Null(); }
Variant GroupOpsValue(const std::optional<double>& v) { return v ? Variant(*v) : Variant::Null(); }
Variant GroupOpsValue(const std::optional<std::string>& v) { return v ? Variant(*v) : Variant::Null(); }

std::optional<std::int32_t> GroupOpsInt(const Variant& v)
{
    if (v.IsNull() || v.IsEmpty())
        return std::nullopt;
    return rtl::VarToInt(v);
}
std::optional<double> GroupOpsNum(const Variant& v)
{
    if (v.IsNull() || v.IsEmpty())
        return std::nullopt;
    return rtl::VarToDouble(v);
}

// Read takes these 14 columns by position and Post binds its values in the same order, for the
// INSERT as well as for the UPDATE's SET list. A new column has to be added in all of those
// places.
constexpr const char* kGroupColumns =
    "GroupCode, GroupName, ParentGroupCode, EcrSection, CashLessEcrSection, AllowSmartCardPayment, HotKeyOnSale, "
    "TaxSystem, ISMARKABLE, MarkTypeCode, LocalGroupExtra, ExpiryDateControl, AnotherEcr, NotAutoChangePrice";

// A whole number as the entries take it: digits only, no sign.
bool GroupOpsWholeNumber(const std::string& text, std::int32_t& value)
{
    if (text.empty())
        return false;
    // The digit check comes before the conversion because the conversion would also take a sign.
    // "007" gives 7, while "-1", "+3" and "1.5" are refused.
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return rtl::TryStrToInt(text, value);
}

}  // namespace

// Keeps the stored state from before an edit. Post compares these fields to decide about the
// event, and uses the old code to find the row and the old parent to notice a move.
TGroupEditState CaptureGroupEdit(const TWareGroupRecord& group)
{
    TGroupEditState s;
    s.code = group.code;
    s.name = group.name;
    s.parentCode = group.parentCode;
    s.allowSmartCardPayment = group.allowSmartCardPayment;
    s.taxSystem = group.taxSystem;
    s.markTypeCode = group.markTypeCode;
    return s;
}

std::string HotKeyFromText(const std::string& text)
{
    if (text.empty())
        return {};
    std::size_t pos = 0;
    const char32_t first = rtl::codec::DecodeUtf8(text, pos);
    // Only the first character of the text counts, decoded as a whole UTF-8 character so that a
    // Cyrillic letter is not cut in half. It is then mapped through the keyboard layout, and 0
    // from there means no hot key.
    const char32_t key = serial::CharInKeyboardLayout(first, true);
    if (key == 0)
        return {};
    std::string out;
    rtl::codec::AppendUtf8(out, key);
    return out;
}

std::string AgentAttributeNames(const std::optional<std::int32_t>& bits)
{
    if (!bits)
        return "не указано";
    // Only the low eight bits are used: a stored 261 (256 + 5) is read as 5. An unset attribute
    // was answered above, so 0 still goes through the lookup.
    return core::GetSelectedAgentAttribute(static_cast<std::uint8_t>(*bits & 0xFF));
}

// Blank text is a valid entry without a value, meaning the code is cleared. " 12 " gives 12; "-1"
// or "1a" comes back not valid.
TMarkTypeEntry ParseMarkTypeCode(const std::string& text)
{
    TMarkTypeEntry e;
    const std::string t = rtl::text::Trim(text);
    if (t.empty()) {
        e.valid = true;
        return e;
    }
    std::int32_t value = 0;
    if (!GroupOpsWholeNumber(t, value))
        return e;
    e.valid = true;
    e.value = value;
    return e;
}

std::string TaxSystemName(std::int32_t index)
{
    return index >= 0 && index < kTaxSystemCount ? kTaxSystemNames[index] : "";
}

std::string TaxSystemText(const std::optional<std::int32_t>& index)
{
    // An unset index and 0 both show as an empty field, matching ParseTaxSystem, which reads an
    // empty field as no value.
    return !index || *index == 0 ? std::string() : TaxSystemName(*index);
}

TTaxSystemEntry ParseTaxSystem(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty())
        return {true, std::nullopt};
    std::int32_t n = 0;
    // Digits are tried before names, so the stored number can be typed directly. A name gives its
    // table position: "ОСН" gives 1 and "ПСН" gives 6. Blank text is valid with no value.
    if (GroupOpsWholeNumber(t, n))
        return {true, n};
    for (int i = 0; i < kTaxSystemCount; ++i)
        if (rtl::text::SameText(t, kTaxSystemNames[i]))
            return {true, i};
    return {};
}

std::string TaxSystemErrorText()
{
    std::string text =
        "Неправильное наименование системы налогообложения\nВведите пустую строку для использования системы по "
        "умолчанию или одну из следующий СНО:";
    // Starts at 1 because the default system is chosen by the empty string the text already
    // offers.
    for (int i = 1; i < kTaxSystemCount; ++i)
        text += std::string("\n  ") + kTaxSystemNames[i];
    return text;
}

// Tells apart an untouched answer, a cleared one (changed, no value) and a new number. With
// section 3 stored, " 3 " is no change, "" clears it and "5" sets 5. A refused answer such as "0"
// also has changed set, so the caller has to look at error before using the value.
TSectionEntry ParseSectionAnswer(const std::string& answer, const std::optional<std::int32_t>& current)
{
    TSectionEntry e;
    const std::string a = rtl::text::Trim(answer);
    const std::string now = current ? std::to_string(*current) : std::string();
    if (a == now)
        return e;
    e.changed = true;
    if (a.empty())
        return e;
    std::int32_t n = 0;
    // A sign or a fraction is no section number either.
    if (!rtl::TryStrToInt(a, n) || n < 1) {
        e.error = "Неправильный номер секции";
        return e;
    }
    e.value = n;
    return e;
}

std::string LocalExtraOffer(const std::optional<double>& current)
{
    // A missing or practically zero extra is offered as an empty field. Other values are padded to
    // five characters, 5 becoming " 5.00", which is why the answer is compared after trimming.
    if (!current || std::fabs(*current) <= 0.00001)
        return {};
    return rtl::Format("%5.2f", {*current});
}

TExtraEntry ParseLocalExtraAnswer(const std::string& answer, const std::optional<double>& current)
{
    TExtraEntry e;
    const std::string a = rtl::text::Trim(answer);
    // The answer is compared with the offered text, not with the stored number. A stored 7.256 is
    // offered as 7.26, and confirming it untouched leaves 7.256 in place instead of overwriting it
    // with the rounded value.
    if (a == rtl::text::Trim(LocalExtraOffer(current)))
        return e;
    e.changed = true;
    if (a.empty())
        return e;
    // Commas become dots and the separator is fixed to a dot, so "7,5" and "7.5" both give 7.5
    // whatever the system's regional settings are.
    std::string dotted = a;
    for (char& c : dotted)
        if (c == ',')
            c = '.';
    rtl::FormatSettings settings = rtl::DefaultFormatSettings();
    settings.decimalSeparator = ".";
    double v = 0;
    // The finiteness test is needed beside the sign test, since an infinite or NaN result would
    // not be caught by v < 0. Zero is accepted and is stored as 0, unlike an empty answer, which
    // clears the extra.
    if (!rtl::TryStrToFloat(dotted, v, settings) || !std::isfinite(v) || v < 0) {
        e.error = "Указано недопустимое значение";
        return e;
    }
    e.value = v;
    return e;
}

std::string GroupMovedText(const std::string& name, const std::string& newParentPath)
{
    return "Группа \"" + name + "\" перемещена в \"" + newParentPath + "\"";
}

// ---- TWareGroupOps ----

TWareGroupOps::TWareGroupOps(TWareGroupOpsContext context) : context_(std::move(context)), storage_(*context_.Storage)
{
}

std::optional<TWareGroupRecord> TWareGroupOps::Read(std::int32_t code)
{
    const db::TDeskRows rows =
        storage_.OpenRecordSet(std::string("SELECT ") + kGroupColumns +
                                   ", WithOutEnteringMarkDate, AgentAttribute FROM WareGroups WHERE GroupCode = ?",
                               {Variant(code)});
    if (rows.Rows.empty())
        return std::nullopt;
    const auto& r = rows.Rows.front();
    TWareGroupRecord g;
    g.code = rtl::VarToInt(r[0]);
    g.name = r[1].IsNull() ? std::string() : rtl::VarToStr(r[1]);
    // A NULL parent is read as 0, which places the group under the root. ParentOf keeps the NULL
    // apart instead.
    g.parentCode = GroupOpsInt(r[2]).value_or(0);
    g.ecrSection = GroupOpsInt(r[3]);
    g.cashlessEcrSection = GroupOpsInt(r[4]);
    g.allowSmartCardPayment = GroupOpsInt(r[5]);
    if (!r[6].IsNull() && !r[6].IsEmpty())
        g.hotKey = rtl::VarToStr(r[6]);
    g.taxSystem = GroupOpsInt(r[7]);
    g.isMarkable = GroupOpsInt(r[8]);
    g.markTypeCode = GroupOpsInt(r[9]);
    g.localExtra = GroupOpsNum(r[10]);
    g.expiryDateControl = GroupOpsInt(r[11]).value_or(0);
    g.anotherEcr = GroupOpsInt(r[12]).value_or(0);
    g.notAutoChangePrice = GroupOpsInt(r[13]);
    // These last two columns come after the shared list. Post writes only the shared list, so an
    // edit leaves them as stored.
    g.withoutEnteringMarkDate = GroupOpsNum(r[14]);
    g.agentAttribute = GroupOpsInt(r[15]);
    return g;
}

std::int32_t TWareGroupOps::NextGroupCode()
{
    const Variant v = storage_.SelectValue("SELECT MAX(GroupCode) FROM WareGroups");
    // One above the highest code, so 41 gives 42 and an empty table gives 1. The number is not
    // reserved: it is taken only when Post inserts the row.
    return (v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v)) + 1;
}

std::optional<std::string> TWareGroupOps::CheckPost(TWareGroupRecord& group, bool inserting,
                                                    const TGroupEditState& before)
{
    if (group.code < 0)
        return std::string("Неправильный код группы");
    // Group 0 is the root to which Delete hands wares and subgroups, so its code has to stay 0.
    if (!inserting && before.code == 0 && group.code != 0)
        return std::string("Код этой группы менять нельзя");
    if (rtl::text::Trim(group.name).empty())
        return std::string("Не введено наименование группы");
    if (group.ecrSection && *group.ecrSection < 0)
        return std::string("Неправильный номер секии ККМ");
    if (group.cashlessEcrSection && *group.cashlessEcrSection < 0)
        return std::string("Неверный номер секции ККМ по безналу");
    // This changes the caller's record, which is why it is passed by reference: a blank key is
    // stored as NULL and does not collide with other groups that have none.
    if (group.hotKey && rtl::text::Trim(*group.hotKey).empty())
        group.hotKey.reset();
    if (group.hotKey) {
        const db::TDeskRows owners = storage_.OpenRecordSet(
            "SELECT GroupCode, GroupName FROM WareGroups WHERE HotKeyOnSale IS NOT NULL AND HotKeyOnSale = ?",
            {Variant(*group.hotKey)});
        // An edit may keep its own key; the group it started on is itself.
        const std::int32_t self = inserting ? INT32_MIN : before.code;
        // An edited group is recognized by its old code, since its row still carries that one. For
        // an insert the comparison value is INT32_MIN, which is no usable code because negative
        // ones are refused above, so an existing owner of the key blocks the new group.
        for (const auto& r : owners.Rows)
            if (rtl::VarToInt(r[0]) != self)
                return "Эта клавиша уже установлена для группы \"" + rtl::VarToStr(r[1]) + "\"";
    }
    return std::nullopt;
}

std::optional<std::string> TWareGroupOps::Post(TWareGroupRecord group, bool inserting, const TGroupEditState& before)
{
    // Reset before the checks, so a refused post does not leave the flag of an earlier one
    // standing.
    lastLogged_ = false;
    if (auto stop = CheckPost(group, inserting, before))
        return stop;
    // The branch is checked with the old code because the links in the table still use it. The
    // check reads one parent at a time, so it is skipped when the parent has not changed.
    if (!inserting && group.parentCode != before.parentCode)
        if (auto stop = CheckNewParent(before.code, group.parentCode))
            return stop;
    const std::vector<Variant> values{
        Variant(group.code),
        Variant(group.name),
        Variant(group.parentCode),
        GroupOpsValue(group.ecrSection),
        GroupOpsValue(group.cashlessEcrSection),
        GroupOpsValue(group.allowSmartCardPayment),
        GroupOpsValue(group.hotKey),
        GroupOpsValue(group.taxSystem),
        GroupOpsValue(group.isMarkable),
        GroupOpsValue(group.markTypeCode),
        GroupOpsValue(group.localExtra),
        Variant(group.expiryDateControl),
        Variant(group.anotherEcr),
        GroupOpsValue(group.notAutoChangePrice),
    };
    if (inserting) {
        storage_.ExecSQL(std::string("INSERT INTO WareGroups (") + kGroupColumns +
                             ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         values);
    } else {
        std::vector<Variant> params = values;
        // The old code goes last, for the WHERE clause. Changing group 5 to code 12 thus updates
        // the row found under 5 and writes 12 into it.
        params.push_back(Variant(before.code));
        storage_.ExecSQL(
            "UPDATE WareGroups SET GroupCode = ?, GroupName = ?, ParentGroupCode = ?, EcrSection = ?, "
            "CashLessEcrSection = ?, AllowSmartCardPayment = ?, HotKeyOnSale = ?, TaxSystem = ?, ISMARKABLE = ?, "
            "MarkTypeCode = ?, LocalGroupExtra = ?, ExpiryDateControl = ?, AnotherEcr = ?, NotAutoChangePrice = ? "
            "WHERE GroupCode = ?",
            params);
    }
    // Decides whether the shop event is needed. A change of only the cash register section or the
    // hot key is written to the row but logs nothing; an insert is logged whenever there is an
    // event log.
    const bool same = !inserting && group.code == before.code && group.name == before.name &&
                      group.parentCode == before.parentCode &&
                      group.allowSmartCardPayment == before.allowSmartCardPayment &&
                      group.taxSystem == before.taxSystem && group.markTypeCode == before.markTypeCode;
    if (!same && context_.EventLog) {
        data::TWareGroupChangeRec rec;
        rec.add = inserting;
        rec.gc = group.code;
        rec.pgc = group.parentCode;
        rec.gn = group.name;
        // The two flags keep their unset state in the event through a nullable boolean, while an
        // unset tax system or mark type is sent as 0.
        rec.ascp = data::VarToNullableBoolean(GroupOpsValue(group.allowSmartCardPayment));
        rec.reserved1 = group.taxSystem.value_or(0);
        rec.reservedByte = data::VarToNullableBoolean(GroupOpsValue(group.isMarkable));
        rec.reserved2 = group.markTypeCode.value_or(0);
        context_.EventLog->LogWareGroupChange(rec);
        lastLogged_ = true;
    }
    return std::nullopt;
}

std::optional<std::string> TWareGroupOps::Delete(std::int32_t code)
{
    if (code == 0)
        return std::string(kRootDeleteRefused);
    // Wares and direct subgroups go to group 0 before the row disappears, all in one transaction,
    // so a failure cannot leave them pointing at a deleted group. Deeper groups keep their own
    // parents and move along with the branch.
    storage_.StartTransaction();
    try {
        storage_.ExecSQL("UPDATE Wares SET GroupCode = 0 WHERE GroupCode = ?", {Variant(code)});
        storage_.ExecSQL("UPDATE WareGroups SET ParentGroupCode = 0 WHERE ParentGroupCode = ? AND GroupCode <> ?",
                         {Variant(code), Variant(code)});
        storage_.ExecSQL("DELETE FROM WareGroups WHERE GroupCode = ?", {Variant(code)});
        storage_.CommitTransaction();
    } catch (...) {
        storage_.RollbackTransaction();
        throw;
    }
    // Reached only after the commit; a rolled back deletion is rethrown above and neither logs an
    // event nor resets the ware version.
    if (context_.EventLog)
        context_.EventLog->LogItemDeleted(6, code);
    if (context_.ResetWaresVer)
        context_.ResetWaresVer();
    return std::nullopt;
}

// An unknown group and a group with a NULL parent give the same empty result; the walks take both
// as the end of the chain.
std::optional<std::int32_t> TWareGroupOps::ParentOf(std::int32_t code)
{
    const db::TDeskRows rows =
        storage_.OpenRecordSet("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = ?", {Variant(code)});
    if (rows.Rows.empty())
        return std::nullopt;
    return GroupOpsInt(rows.Rows.front()[0]);
}

// A group belongs to its own branch. With 9 under 4, 4 under 2 and 2 under the root, InBranch(4,
// 9) meets 4 and is true, while InBranch(4, 2) goes 2, 0 and ends false because 0 is its own
// parent.
bool TWareGroupOps::InBranch(std::int32_t code, std::int32_t candidate)
{
    // Up from the candidate: it lies in the branch when the walk meets the
    // group before the root, a group without a parent or a loop.
    std::set<std::int32_t> passed;
    std::optional<std::int32_t> at = candidate;
    while (at && passed.insert(*at).second) {
        if (*at == code)
            return true;
        const std::optional<std::int32_t> parent = ParentOf(*at);
        if (!parent || *parent == *at)
            return false;
        at = parent;
    }
    return false;
}

std::optional<std::string> TWareGroupOps::CheckNewParent(std::int32_t code, std::int32_t newParent)
{
    // Group 0 is its own parent and the root: its "parent" is not a move.
    if (code == 0 && newParent == 0)
        return std::nullopt;
    // Also refuses a group as its own parent. Accepting a parent from inside the branch would cut
    // the branch off from the root and close it into a loop.
    if (InBranch(code, newParent))
        return std::string(kMoveUnderItself);
    return std::nullopt;
}

std::optional<std::string> TWareGroupOps::Move(std::int32_t code, std::int32_t newParent)
{
    std::optional<TWareGroupRecord> group = Read(code);
    if (!group)
        return std::string("Группа с кодом " + std::to_string(code) + " не найдена");
    // The group already being there counts as success without a write or an event.
    if (group->parentCode == newParent)
        return std::nullopt;
    const TGroupEditState before = CaptureGroupEdit(*group);
    group->parentCode = newParent;
    // The full record is written back, so a move passes the same checks as an edit. Since the
    // parent differs from the snapshot, it is also logged when there is an event log.
    return Post(*group, false, before);
}

// Changes one column directly, without Post's checks or event; an empty value stores NULL. The
// range is checked by ParseSectionAnswer, not here.
void TWareGroupOps::SetSection(std::int32_t code, bool cashless, const std::optional<std::int32_t>& value)
{
    storage_.ExecSQL(cashless ? "UPDATE WareGroups SET CashLessEcrSection = ? WHERE GroupCode = ?"
                              : "UPDATE WareGroups SET EcrSection = ? WHERE GroupCode = ?",
                     {GroupOpsValue(value), Variant(code)});
}

void TWareGroupOps::SetLocalExtra(std::int32_t code, const std::optional<double>& value)
{
    storage_.ExecSQL("UPDATE WareGroups SET LocalGroupExtra = ? WHERE GroupCode = ?",
                     {GroupOpsValue(value), Variant(code)});
}

void TWareGroupOps::ChangeExpiryDateControl(std::int32_t code, bool on)
{
    // The operation is called on the warehouse storage type, while this class holds a reference to
    // TShopStorage. With another kind of storage the call throws before anything is changed.
    auto* warehouse = dynamic_cast<data::TWarehouseShopStorage*>(&storage_);
    if (!warehouse)
        throw std::logic_error("контроль сроков годности меняется только в хранилище склада");
    // The storage walks the branch (each group once, so a stored loop ends).
    warehouse->ChangeGroupExpiryDateControl(code, on ? 1 : 0, false);
}

// Asks the group itself, then the parent passed in, then the stored ancestors, and takes the first
// mark type that is not NULL. A stored 0 counts as an answer and ends the search. If 9 and its
// parent 4 have none and 4's parent 2 has 17, the result for 9 is 17.
std::int32_t TWareGroupOps::OwnOrInheritedMarkTypeCode(std::int32_t code, std::int32_t parentCode)
{
    auto markOf = [this](std::int32_t group) -> std::optional<std::int32_t> {
        const db::TDeskRows rows =
            storage_.OpenRecordSet("SELECT MarkTypeCode FROM WareGroups WHERE GroupCode = ?", {Variant(group)});
        return rows.Rows.empty() ? std::nullopt : GroupOpsInt(rows.Rows.front()[0]);
    };
    if (auto own = markOf(code))
        return *own;
    if (auto parent = markOf(parentCode))
        return *parent;
    std::set<std::int32_t> passed{code};
    std::int32_t at = code;
    // The root is still asked: when the parent is 0 its mark type is read in that pass, and only
    // then does the condition end the loop.
    while (at != 0) {
        const std::optional<std::int32_t> parent = ParentOf(at);
        if (!parent || !passed.insert(*parent).second)
            break;
        at = *parent;
        if (auto mark = markOf(at))
            return *mark;
    }
    return 0;
}

// The result vector is also the queue: pass 0 reads the children of code, and pass n those of
// codes[n - 1]. If 1 holds 2 and 3, and 2 holds 4, it grows from {2, 3} to {2, 3, 4}. The starting
// group is not in the result.
std::vector<std::int32_t> TWareGroupOps::SubgroupCodes(std::int32_t code)
{
    std::vector<std::int32_t> codes;
    std::set<std::int32_t> passed{code};
    for (std::size_t next = 0;; ++next) {
        const std::int32_t parent = next == 0 ? code : codes[next - 1];
        const db::TDeskRows rows = storage_.OpenRecordSet(
            "SELECT GroupCode FROM WareGroups WHERE ParentGroupCode = ? AND GroupCode <> ?",
            {Variant(parent), Variant(parent)});
        for (const auto& r : rows.Rows) {
            const std::int32_t child = rtl::VarToInt(r[0]);
            if (passed.insert(child).second)
                codes.push_back(child);
        }
        // Tested after the query, so the last collected group has been asked for children too
        // before the loop ends.
        if (next >= codes.size())
            break;
    }
    return codes;
}

// ---- reports ----

const char* GroupReportCaption(TGroupReport report)
{
    switch (report) {
    case TGroupReport::Remainders: return "Остатки по группе";
    case TGroupReport::ScalesPositions: return "Отчет по позициям товаров в весах";
    case TGroupReport::PriceList: return "Печать прайс-листа для выбранной группы";
    case TGroupReport::MinRemainders: return "Отчет по минимальным остаткам по группе";
    case TGroupReport::BalanceSimple: return "упрощенная";
    case TGroupReport::BalanceQuantities: return "по количеству";
    case TGroupReport::BalanceRetail: return "по рознице";
    case TGroupReport::BalanceSelfCost: return "по себестоимости";
    case TGroupReport::WareSales: return "Реализация товаров и услуг";
    case TGroupReport::RemaindersByPeriod: return "Отчет по остаткам за период";
    }
    // Reached only for a value outside the listed reports; with no default case, a compiler can
    // warn when a new report lacks its caption.
    return "";
}

void StartGroupReport(IStockWindows& windows, TGroupReport report, std::int32_t groupCode, bool sortByName)
{
    // The four balance sheets are one window opened with the four combinations of two flags, for
    // example true, true for the simple one and false, false for self cost. sortByName matters
    // only for the remainders report; the others ignore it.
    switch (report) {
    case TGroupReport::Remainders: windows.ShowInventoryReport(groupCode, false, sortByName ? 1 : 0, false); break;
    case TGroupReport::ScalesPositions: windows.ShowWareScalesPosReport(groupCode); break;
    case TGroupReport::PriceList: windows.ShowPriceListReport(groupCode); break;
    case TGroupReport::MinRemainders: windows.ShowMinRemaindersReport(groupCode, false, false, false, false, false); break;
    case TGroupReport::BalanceSimple: windows.ShowBalanceSheet(groupCode, true, true); break;
    case TGroupReport::BalanceQuantities: windows.ShowBalanceSheet(groupCode, false, true); break;
    case TGroupReport::BalanceRetail: windows.ShowBalanceSheet(groupCode, true, false); break;
    case TGroupReport::BalanceSelfCost: windows.ShowBalanceSheet(groupCode, false, false); break;
    case TGroupReport::WareSales: windows.ShowWareSales(groupCode, false); break;
    case TGroupReport::RemaindersByPeriod: windows.ShowWaresRemByPeriod(groupCode); break;
    }
}

}  // namespace warehouse
