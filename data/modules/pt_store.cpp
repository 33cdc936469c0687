#include "data/modules/pt_store.h"

#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "data/sqlite/sq_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

constexpr int kStoreVersion = 5;

void CreateTable(TSqConnection& db, const char* name, const std::vector<const char*>& columns)
{
    std::string sql = std::string("create table if not exists ") + name + "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += columns[i];
    }
    db.ExecDDL(sql + ")");
}

bool HasColumn(TSqConnection& db, const char* table, const char* column)
{
    return db.ColumnExists(table, column);
}

}  // namespace

// Schema statements go through ExecDDL so that a connection through the
// server drops the table descriptions it cached on both sides.
void InitLocalStoreDb(TSqConnection& db)
{
    const Variant mode = db.SelectValue("pragma journal_mode");
    if (rtl::VarToStr(mode) != "wal") db.ExecSQL("pragma journal_mode=wal");

    if (!db.TableExists("sq_dbstructure_versions")) {
        CreateTable(db, "pt_jobs",
                    {"rec_id integer", "wsid integer", "receipt_id string", "created_at datetime",
                     "completed_at datetime", "state integer", "fueling_point integer", "fuel_code integer",
                     "retail_price double", "pump_id integer", "payment_method integer", "payment_code integer",
                     "advance_receipt_id string", "req_sum double", "req_vol double", "req_by_sum boolean",
                     "actual_sum double", "actual_vol double", "primary key(rec_id)", "unique(receipt_id)"});
        CreateTable(db, "pt_advances",
                    {"rec_id integer", "receipt_id string", "kind integer", "created datetime", "initial_sum double",
                     "remains double", "expires datetime", "modified datetime", "office_repaiddate datetime",
                     "primary key(rec_id)", "unique(receipt_id)"});
        CreateTable(db, "pt_bill_counters",
                    {"wsid integer", "bill_denomination integer", "counter integer",
                     "primary key(wsid, bill_denomination)"});
        if (!HasColumn(db, "pt_advances", "modified")) db.ExecDDL("alter table pt_advances add modified datetime");
        if (!HasColumn(db, "pt_advances", "office_repaiddate"))
            db.ExecDDL("alter table pt_advances add office_repaiddate datetime");
        db.ExecSQL("pragma user_version = 4");
        CreateTable(db, "sq_dbstructure_versions", {"key varchar(200) not null primary key", "version integer"});
        db.ExecSQLParams("insert into sq_dbstructure_versions(key, version) values (?, ?)",
                         VariantArray{Variant("pos"), Variant(kStoreVersion)});
    }
    // The inserted cash of each terminal, written with every banknote, so
    // that money a customer put in survives the program's end. Not part of
    // the versioned schema: older stores gain it here at their next start.
    CreateTable(db, "pt_inserted_cash", {"wsid integer", "cash integer", "modified datetime", "primary key(wsid)"});
    // The cash a cash job started with, so that what its dose did not use
    // is known at its settling, also when the job is taken back after a
    // restart (the pump knows only the dose's money then). Added the same
    // way; rows written before read it as NULL.
    if (db.TableExists("pt_jobs") && !HasColumn(db, "pt_jobs", "cash_received"))
        db.ExecDDL("alter table pt_jobs add cash_received double");

    // A versions table without the row reads as version 0.
    const Variant v = db.SelectValue("select version from sq_dbstructure_versions where key = ?",
                                     VariantArray{Variant("pos")});
    const int version = v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
    if (version >= kStoreVersion) return;
    core::Log(core::kLogLevelLog, "SQDB",
              rtl::Format("Upgrading DB structure from %d to %d", {version, kStoreVersion}));
    const std::int64_t updated = db.ExecSQLParams("update sq_dbstructure_versions set version = ? where key = ?",
                                                  VariantArray{Variant(kStoreVersion), Variant("pos")});
    if (updated == 0)
        db.ExecSQLParams("insert into sq_dbstructure_versions(key, version) values (?, ?)",
                         VariantArray{Variant("pos"), Variant(kStoreVersion)});
}

bool MarkAdvanceRepaidAtOffice(TSqConnection& db, const std::string& receiptId, rtl::TDateTime repaid)
{
    // Bound as the terminal itself writes the column, so its reader takes
    // both alike.
    return db.ExecSQLParams("update pt_advances set office_repaiddate = ? where receipt_id = ?",
                            VariantArray{Variant(repaid), Variant(receiptId)}) > 0;
}

}  // namespace data
