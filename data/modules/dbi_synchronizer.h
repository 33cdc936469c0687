// Database calls of the warehouse program that any thread may make. The
// warehouse module belongs to the main thread: on the main thread a call
// runs directly; on any other thread it is packed into a TDbiSynchronizer,
// run on the main thread through core::DoInUI while the caller waits, and
// its result is taken from the object. A failure raised on the main thread
// is raised again in the caller.
//
// The caller must not hold anything the main thread waits for: a main
// thread that waits for the calling worker blocks both.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "data/db/db_result_set.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace data {

// One carried call: its arguments and its results.
struct TDbiSynchronizer {
    std::string SQL;
    std::string Table;
    std::string Where;
    std::unique_ptr<TDBResultSet> RecordSet;
    rtl::Variant Value;
    bool ExistsResult = false;

    // The main-thread steps.
    void DoOpenRecordSet();
    void DoExists();
    void DoSelectValue();
    void DoExecSQL();
};

namespace dbi {

std::unique_ptr<TDBResultSet> OpenRecordSet(std::string_view sql);
// Frees the record set and clears the reference.
void FreeRecordSet(std::unique_ptr<TDBResultSet>& recordSet);
bool Exists(std::string_view table, std::string_view where);
void SelectValue(std::string_view sql, rtl::Variant& value);
// Null or empty: false; a boolean: itself; anything else: not equal to 0.
bool SelectBool(std::string_view sql);
rtl::TDateTime SelectDateTime(std::string_view sql, rtl::TDateTime def);
std::int32_t SelectInt(std::string_view sql, std::int32_t def);
void ExecSQL(std::string_view sql);
// These two require the main thread ("MUST BE IN MAIN THREAD").
bool TableExists(std::string_view table);
bool FieldExists(std::string_view table, std::string_view field);
void ResizeTableField(std::string_view table, std::string_view field, std::int32_t size);
bool IsKeyViolationException(const std::exception& error);

}  // namespace dbi
}  // namespace data
