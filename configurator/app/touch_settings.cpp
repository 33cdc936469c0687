/*
 * Loads the touch-screen settings of the workstations into memory, applies edits there and writes
 * them back with SQL statements. Create builds the list and loads each entry, Select chooses the
 * one that the setters change, and SaveAll stores the whole list. Create must come first, since
 * Current has nothing to return from an empty list. The main workstation sits at index 0 with WSID
 * 0, and its touch flag is read and set through the caller's functions as well as kept in its
 * entry.
 */
#include "configurator/app/touch_settings.h"

#include <algorithm>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

namespace {

// Covers both an SQL null and the empty Variant that First returns when there is no row.
bool Null(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

// The first value of the statement, or null.
rtl::Variant First(const std::string& sql)
{
    auto rs = dbx::OpenRecordSet(sql);
    return rs->GetRowCount() > 0 ? rs->GetRowFieldByIndexOrName(0, rtl::Variant(0)) : rtl::Variant();
}

// The format must contain one %s for the table and then one %d for the workstation. A missing row,
// a null and a 0 are all read as false.
bool Flag(const char* format, const char* table, std::int32_t wsid)
{
    const rtl::Variant v = First(rtl::Format(format, {std::string(table), wsid}));
    return !Null(v) && rtl::VarToInt(v) != 0;
}

std::vector<std::optional<double>> Values(const char* format, std::int32_t wsid)
{
    std::vector<std::optional<double>> out;
    auto rs = dbx::OpenRecordSet(rtl::Format(format, {std::string("AbundantQuantity"), wsid}));
    for (std::int32_t r = 0, n = rs->GetRowCount(); r < n; ++r) {
        const rtl::Variant v = rs->GetRowFieldByIndexOrName(r, rtl::Variant(0));
        out.push_back(Null(v) ? std::nullopt : std::optional<double>(rtl::VarToDouble(v)));
    }
    return out;
}

// An SQL number with "." as the decimal point, or null.
std::string Number(const std::vector<std::optional<double>>& list, std::size_t i)
{
    // An index past the end counts as null, which lets Save pad the shorter of its two lists.
    if (i >= list.size() || !list[i])
        return "null";
    // The fixed six decimals guarantee a decimal point, so the loop below cannot strip zeros of
    // the whole part: 30 becomes "30.000000", then "30.", then "30", and 20.5 becomes "20.5".
    std::string text = rtl::Format("%.6f", {*list[i]});
    // A comma as the decimal sign would split the number into two values in the INSERT.
    std::replace(text.begin(), text.end(), ',', '.');
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

const char* Bool(bool b) { return b ? "TRUE" : "FALSE"; }

}  // namespace

void TWSSettings::Load()
{
    ApplyToAll = Flag("SELECT ApplyToAll FROM %s WHERE WSID = %d", "TouchScrSettings", WSID);
    UseTouchScreen = Flag("SELECT UseTouchScreen FROM %s WHERE WSID = %d", "Wkst", WSID);
    ShowShortcuts = Flag("SELECT ShowShortcuts FROM %s WHERE WSID = %d", "TouchScrSettings", WSID);
    const rtl::Variant colour = First(rtl::Format("SELECT BrushColor FROM %s WHERE WSID = %d",
                                                  {std::string("TouchScrSettings"), WSID}));
    // The column holds the colour as a signed number, the way Save writes it; the cast restores
    // the unsigned value.
    BrushColor = Null(colour) ? kDefaultTouchColour : static_cast<std::uint32_t>(rtl::VarToInt(colour));
    // The two lists are read independently and may differ in length: the rows 10/100, 20.5/null
    // and 30/null give three doses and one cost.
    DoseTable = Values("SELECT Dose FROM %s WHERE (WSID = %d) AND (ManualSet = TRUE) AND NOT(Dose IS NULL)", WSID);
    CostTable = Values("SELECT Cost FROM %s WHERE (WSID = %d) AND (ManualSet = TRUE) AND NOT(Cost IS NULL)", WSID);
}

void TWSSettings::Save(bool mainTouch) const
{
    const std::string wkst = "Wkst", touch = "TouchScrSettings", quantity = "AbundantQuantity";
    // The flags and the colour are written by UPDATE alone, so a workstation without a row in the
    // table keeps none and loads the defaults next time.
    dbx::ExecSQL(rtl::Format("UPDATE %s SET UseTouchScreen = %s WHERE WSID = %d",
                             {wkst, std::string(Bool(UseTouchScreen)), WSID}));
    dbx::ExecSQL(rtl::Format("UPDATE %s SET ApplyToAll = %s WHERE WSID = %d",
                             {touch, std::string(Bool(ApplyToAll)), WSID}));
    // For WSID 0 the touch option in the caller's tree decides, not the flag of this entry.
    const bool touchOn = WSID == 0 ? mainTouch : UseTouchScreen;
    // Shortcuts are stored as off while touch is off, but the member keeps its value, so turning
    // touch on again before a later save brings them back.
    dbx::ExecSQL(rtl::Format("UPDATE %s SET ShowShortcuts = %s WHERE WSID = %d",
                             {touch, std::string(Bool(ShowShortcuts && touchOn)), WSID}));
    dbx::ExecSQL(rtl::Format("UPDATE %s SET BrushColor = %d WHERE WSID = %d",
                             {touch, static_cast<std::int32_t>(BrushColor), WSID}));
    // Must run before the inserts, or each save would add the lists once more. Rows with ManualSet
    // FALSE are left alone.
    dbx::ExecSQL(rtl::Format("DELETE FROM %s WHERE (WSID = %d) AND (ManualSet = TRUE)", {quantity, WSID}));
    const std::size_t rows = std::max(DoseTable.size(), CostTable.size());
    for (std::size_t i = 0; i < rows; ++i)
        dbx::ExecSQL(rtl::Format("INSERT INTO %s (WSID, Dose, Cost, ManualSet) VALUES(%d, %s, %s, TRUE)",
                                 {quantity, WSID, Number(DoseTable, i), Number(CostTable, i)}));
}

TTouchConfigLogic::TTouchConfigLogic(bool viewOnly, TMainOption mainOption)
    : viewOnly_(viewOnly), main_(std::move(mainOption))
{
}

void TTouchConfigLogic::Create()
{
    // Clearing first lets Create be called again without doubling the entries.
    settings_.clear();
    items_ = {"0: Основное рабочее место."};
    // The default WSID 0 makes this the main workstation. From here settings_ and items_ grow in
    // step, so one index serves both.
    settings_.push_back(TWSSettings{});
    auto rs = dbx::OpenRecordSet("SELECT WSID, ComputerName FROM Wkst ORDER BY WSID");
    for (std::int32_t r = 0, n = rs->GetRowCount(); r < n; ++r) {
        TWSSettings s;
        s.WSID = rtl::VarToInt(rs->GetRowFieldByIndexOrName(r, rtl::Variant(0)));
        settings_.push_back(s);
        const rtl::Variant name = rs->GetRowFieldByIndexOrName(r, rtl::Variant(1));
        items_.push_back(rtl::Format("%s: %s", {std::to_string(s.WSID), Null(name) ? std::string() : rtl::VarToStr(name)}));
    }
    for (TWSSettings& s : settings_)
        s.Load();
    selected_ = 0;
}

void TTouchConfigLogic::Select(int index)
{
    // An index outside the list, such as -1 for no selection, is ignored and the previous choice
    // stays, so Current never gets a bad index from here.
    if (index >= 0 && index < static_cast<int>(settings_.size()))
        selected_ = index;
}

bool TTouchConfigLogic::TouchChecked() const
{
    // Asks the caller each time, so a change made in the option tree shows at once. Without a
    // getter the answer is false.
    if (selected_ == 0)
        return main_.get ? main_.get() : false;
    return settings_.at(static_cast<std::size_t>(selected_)).UseTouchScreen;
}

void TTouchConfigLogic::SetTouch(bool checked)
{
    // ErrAbort leaves by throwing rtl::EAbort, so neither the entry nor the option tree is changed
    // in view-only mode.
    if (viewOnly_)
        core::ErrAbort("Изменять флаги нельзя.", "Ошибка");
    Current().UseTouchScreen = checked;
    if (selected_ == 0 && main_.set)
        main_.set(checked);
}

void TTouchConfigLogic::SetShortcuts(bool checked)
{
    if (viewOnly_)
        core::ErrAbort("Изменять флаги нельзя.", "Ошибка");
    // Accepted even while touch is off, because Save masks the flag when it writes it.
    Current().ShowShortcuts = checked;
}

void TTouchConfigLogic::SaveAll() const
{
    // Read once before the loop and passed to each entry; Save uses it for WSID 0 alone.
    const bool mainTouch = main_.get ? main_.get() : false;
    for (const TWSSettings& s : settings_)
        s.Save(mainTouch);
}

}  // namespace configurator
