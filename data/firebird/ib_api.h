// The Firebird client library, bound at run time. The library is never
// linked: the first use loads "libfbclient.so.2" (or, when that cannot be
// loaded at all, "libgds.so.0") by name and binds every entry point we call
// into one table. A program without the library still starts; the first
// call into a missing entry point raises "JRD interface DLL (neither
// fbclient or gds32) not found" — also when the library loaded but lacks
// that one export.
//
// Before changing this, know:
//  1. Every pointer of the table is either the export or a stub that raises;
//     it is never null, so callers never test it.
//  2. ibase.h gives the declarations only. On 64-bit the status vector
//     words are 8 bytes and XSQLVAR 160 bytes, while attachment, statement
//     and transaction handles stay 4 bytes (FB_API_HANDLE).
//  3. The embedded engine reads its configuration from the folder named by
//     FIREBIRD at load time: prepare the Firebird root (firebird_root.h)
//     before the first call.
//  4. The library is never unloaded.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <string>

// Bound by name though the library exports no such function (ibase.h does
// not declare it): it always stays the stub. Declared only for its type;
// nothing refers to the symbol itself.
extern "C" ISC_STATUS isc_array_set_slice(ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*,
                                          const ISC_ARRAY_DESC*, void*, ISC_LONG*);

namespace data {

// The entry points in binding order.
#define NR_IB_ENTRY_POINTS(X)                                                                                      \
    X(isc_attach_database) X(isc_array_get_slice) X(isc_array_lookup_bounds) X(isc_array_lookup_desc)              \
    X(isc_array_set_slice) X(isc_array_put_slice) X(isc_blob_default_desc) X(isc_blob_gen_bpb) X(isc_blob_info)     \
    X(isc_blob_lookup_desc) X(isc_blob_set_desc) X(isc_cancel_blob) X(isc_cancel_events) X(isc_close_blob)         \
    X(isc_commit_retaining) X(isc_commit_transaction) X(isc_create_blob) X(isc_create_blob2)                       \
    X(isc_create_database) X(isc_database_info) X(isc_decode_date) X(isc_decode_sql_date) X(isc_decode_sql_time)   \
    X(isc_encode_sql_date) X(isc_encode_sql_time) X(isc_detach_database) X(isc_drop_database)                      \
    X(isc_dsql_allocate_statement) X(isc_dsql_alloc_statement2) X(isc_dsql_describe) X(isc_dsql_describe_bind)     \
    X(isc_dsql_exec_immed2) X(isc_dsql_execute) X(isc_dsql_execute2) X(isc_dsql_execute_immediate)                 \
    X(isc_dsql_fetch) X(isc_dsql_finish) X(isc_dsql_free_statement) X(isc_dsql_insert) X(isc_dsql_prepare)         \
    X(isc_dsql_set_cursor_name) X(isc_dsql_sql_info) X(isc_encode_date) X(isc_event_block) X(isc_event_counts)     \
    X(isc_expand_dpb) X(isc_free) X(isc_get_segment) X(isc_interprete) X(isc_open_blob) X(isc_open_blob2)          \
    X(isc_prepare_transaction2) X(isc_print_sqlerror) X(isc_print_status) X(isc_put_segment) X(isc_que_events)     \
    X(isc_rollback_transaction) X(isc_rollback_retaining) X(isc_start_multiple) X(isc_start_transaction)           \
    X(isc_sqlcode) X(isc_sql_interprete) X(isc_transaction_info) X(isc_vax_integer) X(isc_add_user)                \
    X(isc_delete_user) X(isc_modify_user) X(isc_seek_blob) X(isc_service_query) X(isc_service_attach)              \
    X(isc_service_detach) X(isc_service_start)

// One table of entry points over one loaded library.


#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // isc_interprete, isc_expand_dpb are bound as published
struct IbApi {
#define NR_IB_FIELD(name) decltype(&::name) name;
    NR_IB_ENTRY_POINTS(NR_IB_FIELD)
#undef NR_IB_FIELD

    // Every entry point is a stub; Loaded() is false.
    IbApi();

    // Loads the library by name and binds every entry point (missing ones
    // get the stub). False, with every entry a stub, when it cannot be
    // loaded. The handle is kept for the life of the process.
    bool InitJrdInterface(const std::string& libraryName);
    bool Loaded() const { return loaded_; }
    // How many entry points the loaded library does not export.
    int MissingCount() const { return missing_; }

    static constexpr int kEntryCount = 72;

private:
    bool loaded_ = false;
    int missing_ = 0;
};
#pragma GCC diagnostic pop

// The library names tried in order by LoadJrdInterfaceAtInit.
inline constexpr const char* kClientLibraryName = "libfbclient.so.2";
inline constexpr const char* kLegacyClientLibraryName = "libgds.so.0";

// The process's table: loaded on first use (client library, then the legacy
// one only when the first cannot be loaded at all).
IbApi& Ib();
// Runs the loading now; true when a library was loaded. Later calls return
// the first answer.
bool LoadJrdInterfaceAtInit();

// The stub's failure: raises rtl::Exception with the fixed text.
[[noreturn]] void ReportError();

// Byte size of an SQL descriptor area with room for n variables, in this
// build's layout (a header and n XSQLVARs).
std::int32_t XSQLDA_LENGTH_N(std::int32_t n);

}  // namespace data
