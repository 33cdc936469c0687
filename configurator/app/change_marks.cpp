// Change marks, shift guards and database initialisation.
#include "configurator/app/change_marks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

namespace {

constexpr const char* kTag = "APP";

// The values of the first column of a query, each as an integer.
template <typename F>
void ForEachValue(std::string_view sql, F f)
{
    // Null and empty values are dropped before f is called, so the callbacks in InspectShift can
    // convert what they get without testing it again.
    auto rs = dbx::OpenRecordSet(sql);
    const std::int32_t rows = rs->GetRowCount();
    for (std::int32_t r = 0; r < rows; ++r) {
        const rtl::Variant v = rs->GetRowFieldByIndexOrName(r, rtl::Variant(0));
        if (!v.IsNull() && !v.IsEmpty())
            f(v);
    }
}

// Write permission is added first because a read-only file may refuse deletion. The outcome lands
// in ec and is not looked at, so a file that does not exist raises nothing at this step.
void ForcedDelete(const std::string& path)
{
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
    os::DeleteFile(path);
}

void DeleteMatching(const std::string& folder, std::string_view mask)
{
    if (!os::DirExists(folder))
        return;
    for (const os::FileInfo& f : os::ListFolder(folder, mask))
        if (!f.isDir)
            ForcedDelete(os::JoinPath(folder, f.name));
}

// Outbox packages that were never sent stay readable in a folder of their
// own: an initialisation must not silently lose what the office has not
// received yet. A name already taken there gets a numbered suffix.
void MoveOutboxAside(const std::string& outbox)
{
    if (!os::DirExists(outbox))
        return;
    const std::string unsent = os::JoinPath(outbox, kUnsentOutboxFolder);
    for (const os::FileInfo& f : os::ListFolder(outbox, "*.ds")) {
        if (f.isDir)
            continue;
        // The folder is made inside the loop, so an outbox without packages gets no empty
        // subfolder.
        os::ForceFolders(unsent);
        std::string target = os::JoinPath(unsent, f.name);
        // With a.ds already present in the target folder the package becomes a.ds.1, and if that
        // is taken too, a.ds.2. The loop ends at the first free name, so an earlier package is not
        // overwritten.
        for (int n = 1; os::FileExists(target); ++n)
            target = os::JoinPath(unsent, f.name + "." + std::to_string(n));
        std::error_code ec;
        std::filesystem::rename(os::NativePath(os::JoinPath(outbox, f.name)), os::NativePath(target), ec);
        // A failed move throws out of InitializeDatabase, which then stops before the reports are
        // deleted and before the shift state in memory is reset.
        if (ec)
            throw rtl::Exception("Не удалось перенести " + f.name + " в " + unsent + ": " + ec.message());
        core::Log(kTag, "Неотправленный пакет " + f.name + " перенесен в " + unsent);
    }
}

}  // namespace

void TChangeMarks::MarkListChanged(std::string_view field)
{
    const std::string name(field);
    // changed_ stays sorted, so one binary search both finds a repeated name and gives the place
    // to insert a new one. Appending at the end instead would break this test on later calls.
    auto it = std::lower_bound(changed_.begin(), changed_.end(), name);
    if (it != changed_.end() && *it == name)
        return;
    dbx::ExecSQL("UPDATE VERSIONS SET " + name + " = 0");
    // The name is remembered only after the update has run. If the statement throws, the list does
    // not count as marked and the next change tries again.
    changed_.insert(it, name);
    // The versions are read back before the callback, so a listener that asks WaresEditable sees
    // the state after this mark.
    ReadListVersions();
    if (OnVersionsChanged)
        OnVersionsChanged();
}

void TChangeMarks::ReadListVersions()
{
    rtl::Variant v;
    dbx::SelectTableValues("Versions", "WareTableVer", "", v);
    // A version of 0, null or no value at all leaves the wares editable; a version such as 12
    // locks them.
    waresEditable_ = v.IsNull() || v.IsEmpty() || rtl::VarToInt(v) == 0;
}

void TChangeMarks::CheckWaresEditable() const
{
    if (!waresEditable_)
        core::ErrAbort(kWaresNotEditableText, "Ошибка");
}

void TChangeMarks::ResetListVersions()
{
    auto rs = dbx::OpenRecordSet("select * from versions");
    std::string sql;
    // The column names come from the table itself, so a version column added later is reset
    // without a change here. Columns A and B give "A = null, B = null" in a single update.
    for (std::int32_t i = 0, n = rs->GetFieldCount(); i < n; ++i) {
        const std::string column = rs->GetFieldName(i);
        if (rtl::text::SameText(column, "DeletedItemsVer") || rtl::text::SameText(column, "RevaluationDocsVersion"))
            continue;
        sql += (sql.empty() ? "" : ", ") + column + " = null";
    }
    if (!sql.empty())
        dbx::ExecSQL("update versions set " + sql);
    // In view-only mode waresEditable_ keeps its previous value.
    if (!viewOnly_)
        ReadListVersions();
}

bool TChangeMarks::CanAppendRecords(bool handlersSuspended) const
{
    return handlersSuspended || !(viewOnly_ || shiftOpen_);
}

void TChangeMarks::InspectShift()
{
    // The order of the selected columns matters: index 0 is the progress flag and the loop below
    // reads operators from indexes 1 to 3. Operators are collected only for an open shift, and
    // null ones are left out.
    auto relay = dbx::OpenRecordSet("SELECT InProgress, FirstOpID, SecondOpID, ThirdOpID FROM relay where WSID=0");
    if (relay->GetRowCount() > 0) {
        const rtl::Variant inProgress = relay->GetRowFieldByIndexOrName(0, rtl::Variant(0));
        if (!inProgress.IsNull() && !inProgress.IsEmpty() && rtl::VarToBool(inProgress)) {
            shiftOpen_ = true;
            core::WWarn(kShiftNotClosedText, "Предупреждение");
            for (int c = 1; c <= 3; ++c) {
                const rtl::Variant id = relay->GetRowFieldByIndexOrName(0, rtl::Variant(c));
                if (!id.IsNull() && !id.IsEmpty())
                    shiftOperatorIds_.insert(rtl::VarToInt(id));
            }
        }
    }
    // The query limits the values to 1 through 65535, so the mask leaves each of them unchanged.
    // These codes are gathered whether or not the shift is open, because GuardCode also needs them
    // for a closed shift.
    ForEachValue("SELECT DISTINCT PaymentType FROM output WHERE (PaymentType >= 1) AND (PaymentType < 65536)",
                 [&](const rtl::Variant& v) { usedCouponCodes_.insert(rtl::VarToInt(v) & 0xFFFF); });
    if (shiftOpen_)
        ForEachValue("SELECT DISTINCT ProductCode FROM Tanks",
                     [&](const rtl::Variant& v) { shiftProductCodes_.insert(rtl::VarToInt(v)); });
    if (dbx::TableExists("input"))
        ForEachValue("SELECT DISTINCT ProviderCode FROM input",
                     [&](const rtl::Variant& v) { usedProviderCodes_.insert(rtl::VarToInt(v)); });
    shiftSalesValid_ = true;
}

void TChangeMarks::GuardCode(const TCodeSet& codes, std::int32_t oldCode, std::string_view refusal)
{
    // A code the recorded sales do not use passes without effect: with codes 3 and 7 in the set,
    // changing 5 returns here.
    if (!codes.count(oldCode))
        return;
    if (shiftOpen_)
        core::ErrAbort(refusal, "Ошибка");
    // Reached only with the shift closed, since ErrAbort leaves the method by an exception. The
    // flag then stays down until something sets it again.
    shiftSalesValid_ = false;
}

void TChangeMarks::ClearStationTable(std::string_view table)
{
    if (dbx::TableExists(table))
        dbx::DeleteFromTable(table, "");
    // Messages are processed after each table, also after one that does not exist, so a long
    // initialisation gives the window a turn between deletions.
    if (ProcessMessages)
        ProcessMessages();
}

void TChangeMarks::InitializeDatabase(const std::string& dataDir, const std::string& dbDir)
{
    core::Log(kTag, "Инициализация БД начата");
    for (const char* t : {"Output", "Input", "TankMeasurements", "AccTrans", "ev_relays", "UsedCoupons"})
        ClearStationTable(t);
    ForcedDelete(os::JoinPath(dataDir, "evstat.dat"));
    // The table is emptied and given one row with WSID 0 and InProgress false. That is the row
    // InspectShift looks for, so the next start finds a closed shift.
    ClearStationTable("Relay");
    dbx::ExecSQL("insert into relay(RelayID, WSID, RelayNumber, RelayOrder, InProgress,NextInputOrder) values "
                 "(1,0,0,0,false,0)");
    if (ClearShopStorage)
        ClearShopStorage();
    dbx::ExecSQL("update prodstat set newprice=null");
    // The end reading becomes the new start: a FinalCounter of 1500 gives an InitialCounter of
    // 1500, and the accumulated change is cleared.
    dbx::ExecSQL("update pumpstat set InitialCounter=FinalCounter, CumulativeCounterChange = null");
    for (const char* t : {"ClientFuelRemainders", "ClientFuelLimits", "FuelWholesales", "FuelWholesaleDetails"})
        ClearStationTable(t);
    ResetListVersions();
    for (const char* f : {"dstream", "events.shp", "events.str", "events.rud", "evstat.dat"})
        ForcedDelete(os::JoinPath(dataDir, f));
    for (const char* f : {"events", "prevents"})
        ForcedDelete(os::JoinPath(dbDir, f));
    MoveOutboxAside(os::JoinPath(dataDir, "outbox"));
    DeleteMatching(os::JoinPath(dataDir, "reports"), "*.frp");
    // The sets and flags were read from tables that are now empty. Left as they were, they would
    // make GuardCode and CanAppendRecords go on refusing changes on behalf of deleted sales.
    shiftOpen_ = false;
    shiftOperatorIds_.clear();
    usedCouponCodes_.clear();
    shiftProductCodes_.clear();
    usedProviderCodes_.clear();
    shiftSalesValid_ = true;
    core::Log(kTag, "Инициализация БД завершена");
    core::ShowInfo("База данных проинициализирована успешно", "Информация");
}

}  // namespace configurator
