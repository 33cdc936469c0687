// Fuzz target: a revaluation document file as the office sends it, read
// and stored by the station's revaluations on a trade database of the
// current schema (embedded engine, made once a process), as the loader of
// received documents does: a document already there is not stored again.
// What storing promises and is checked here: a document either is stored
// whole (one unposted operation under a new code with a line for each of
// its lines, the document found by its id) or, when the database refuses a
// value, leaves nothing behind; never a crash. A stored document is taken
// out again, so that every input starts from the same database.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cmake/fuzz/scratch_folder.h"
#include "data/events/shop_event_log.h"
#include "data/firebird/firebird_root.h"
#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/modules/trade_revaluations.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedocs/storage/station_revaluations.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace {

// The station log, in memory: its records are made, then dropped.
class TDroppedLog : public data::TShopEventLog {
public:
    TDroppedLog() : TShopEventLog(5) {}
    void StoreDataRec(const void*, std::size_t) override {}
};

struct TStation {
    TStation()
    {
        const std::string dir = nr_fuzz::ScratchPath("station_revaluations_fuzz").string();
        data::PrepareFirebirdRoot(dir + "fbroot");
        if (!data::LoadJrdInterfaceAtInit())
            std::abort();
        const std::string file = dir + "trade.fdb";
        data::CreateFirebirdDatabase(file);
        db.ConnectParams().SetPath(file);
        db.ConnectParams().SetCharacterSet("WIN1251");
        db.Open();
        data::tradedb::CreateCurrentTradeSchema(db);
        Exec("insert into Wares (Code, Amount, Price) values (12, 7.5, 100)");
        Exec("insert into Wares (Code, Amount, Price) values (13, 2, 50)");
        revaluations = std::make_unique<data::TStationRevaluations>(db, &log);
    }
    rtl::Variant Exec(const std::string& sql, const std::vector<rtl::Variant>& values = {})
    {
        data::TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.AutoStart = true;
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        const rtl::Variant v = st.ExecuteSQLWith(sql, values);
        st.UnPrepare();
        tr.Commit();
        return v;
    }
    int Count(const std::string& sql, const std::vector<rtl::Variant>& values = {})
    {
        return rtl::VarToInt(Exec(sql, values));
    }

    data::TibcDatabase db;
    TDroppedLog log;
    std::unique_ptr<data::TStationRevaluations> revaluations;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TStation station;
    data::TRevaluationDoc doc;
    try {
        doc = data::ParseRevaluationDoc(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const data::ERevaluationDocError&) {
        return 0;
    }
    if (station.revaluations->HasDocument(doc.docId))
        return 0;
    const int operations = station.Count("select count(*) from WareOps");
    std::int32_t code = 0;
    try {
        code = station.revaluations->Store(doc, rtl::EncodeDate(2026, 12, 17));
    } catch (const rtl::Exception&) {
        if (station.revaluations->HasDocument(doc.docId) || station.Count("select count(*) from WareOps") != operations)
            std::abort();
        return 0;
    }
    if (!station.revaluations->HasDocument(doc.docId) || station.revaluations->IsPosted(code) ||
        station.Count("select count(*) from WareOps") != operations + 1 ||
        station.Count("select count(*) from WaresInOps where WareOpCode = ?", {code}) !=
            static_cast<int>(doc.lines.size()))
        std::abort();
    station.Exec("delete from WaresInOps where WareOpCode = ?", {code});
    station.Exec("delete from WareOps where Code = ?", {code});
    return 0;
}
