// Main-thread database calls of the warehouse program.
#include "data/modules/dbi_synchronizer.h"

#include "core/base/runtime/main_thread_calls.h"
#include "data/db/desk_db_adapter.h"
#include "data/modules/warehouse_dbm.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// Carries database calls from any thread to the warehouse module. The calls that open, test,
// select or execute fill a TDbiSynchronizer on their own stack, hand one of its steps to Run, and
// move the result out once Run returns; the typed selects build on SelectValue and only convert.
// Each step finds the module through this function, so a call made while no instance exists ends
// in an exception and not in a null dereference.
TWarehouseDbm& Module()
{
    TWarehouseDbm* m = TWarehouseDbm::Instance();
    if (!m)
        throw rtl::Exception("DBM not initialized");
    return *m;
}

// Runs the step directly on the main thread, else carried there.
void Run(TDbiSynchronizer& sync, void (TDbiSynchronizer::*step)())
{
    if (InMainThread()) {
        (sync.*step)();
        return;
    }
    // The lambda refers to an object on the caller's stack, which holds only because DoInUI
    // returns after the step has run.
    core::DoInUI([&] { (sync.*step)(); });
}

}  // namespace

void TDbiSynchronizer::DoOpenRecordSet() { RecordSet = Module().OpenRecordSet(SQL); }

void TDbiSynchronizer::DoExists() { ExistsResult = Module().Exists(Table, Where); }

void TDbiSynchronizer::DoSelectValue() { Module().SelectValue(SQL, Value); }

void TDbiSynchronizer::DoExecSQL() { Module().ExecSQL(SQL); }

namespace dbi {

std::unique_ptr<TDBResultSet> OpenRecordSet(std::string_view sql)
{
    TDbiSynchronizer sync;
    sync.SQL = sql;
    Run(sync, &TDbiSynchronizer::DoOpenRecordSet);
    return std::move(sync.RecordSet);
}

void FreeRecordSet(std::unique_ptr<TDBResultSet>& recordSet) { recordSet.reset(); }

bool Exists(std::string_view table, std::string_view where)
{
    TDbiSynchronizer sync;
    sync.Table = table;
    sync.Where = where;
    Run(sync, &TDbiSynchronizer::DoExists);
    return sync.ExistsResult;
}

void SelectValue(std::string_view sql, rtl::Variant& value)
{
    TDbiSynchronizer sync;
    sync.SQL = sql;
    Run(sync, &TDbiSynchronizer::DoSelectValue);
    value = std::move(sync.Value);
}

bool SelectBool(std::string_view sql)
{
    rtl::Variant v;
    SelectValue(sql, v);
    if (v.IsNull() || v.IsEmpty())
        return false;
    if (v.VType() == rtl::varBoolean)
        return v.BoolValue();
    // The value is compared as a double and not cut to an integer first, so 0.5 counts as true and
    // 0 as false.
    return rtl::VarToDouble(v) != 0;
}

rtl::TDateTime SelectDateTime(std::string_view sql, rtl::TDateTime def)
{
    rtl::Variant v;
    SelectValue(sql, v);
    if (v.IsNull() || v.IsEmpty())
        return def;
    return rtl::VarToDateTime(v);
}

// The default covers only a null or empty value: with def 5, a null gives 5 but a stored 0 gives
// 0.
std::int32_t SelectInt(std::string_view sql, std::int32_t def)
{
    rtl::Variant v;
    SelectValue(sql, v);
    if (v.IsNull() || v.IsEmpty())
        return def;
    return rtl::VarToInt(v);
}

void ExecSQL(std::string_view sql)
{
    TDbiSynchronizer sync;
    sync.SQL = sql;
    Run(sync, &TDbiSynchronizer::DoExecSQL);
}

bool TableExists(std::string_view table)
{
    EnsureInMainThread();
    return Module().TableExists(table);
}

bool FieldExists(std::string_view table, std::string_view field)
{
    EnsureInMainThread();
    return Module().FieldExists(table, field);
}

void ResizeTableField(std::string_view table, std::string_view field, std::int32_t size)
{
    if (!InMainThread()) {
        // There is no result to bring back, so the arguments are captured directly and no
        // TDbiSynchronizer is needed.
        core::DoInUI([&] { Module().ResizeTableField(table, field, size); });
        return;
    }
    Module().ResizeTableField(table, field, size);
}

bool IsKeyViolationException(const std::exception& error) { return TWarehouseDbm::IsKeyViolationException(error); }

}  // namespace dbi
}  // namespace data
