// The trade database upgrade, 0 -> 104, on a database with 50 000 wares,
// 20 000 GTINs and 200 000 property rows (the data of steps 20 and 84),
// through the upgrader over the warehouse's shop storage. The peer: the same
// statements (those our run carried out, with their values) run as one
// plain script through our client on a copy of the same database, without
// the upgrader's reads, checks and version writes. An optional argument
// scales the row counts (0.1: a tenth).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/firebird/ib_statement.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/variant_convert.h"

namespace {

using bench::Millis;
using bench::Exec;

using data::tradedb::ITradeStatements;

struct TStatement {
    std::string sql;
    std::vector<rtl::Variant> params;
};

// Passes everything on and keeps each statement that went through.
class TRecording final : public ITradeStatements {
public:
    explicit TRecording(ITradeStatements& inner) : inner_(inner) {}
    void ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        inner_.ExecSQL(sql, params);
        if (sql.find("fire_db_ver") == std::string::npos) done.push_back({sql, params});
    }
    rtl::Variant SelectValue(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return inner_.SelectValue(sql, params);
    }
    bool Exists(const std::string& table, const std::string& condition) override
    {
        return inner_.Exists(table, condition);
    }
    db::TDeskRows OpenRecordSet(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return inner_.OpenRecordSet(sql, params);
    }
    void StartTransaction() override { inner_.StartTransaction(); }
    void CommitTransaction() override { inner_.CommitTransaction(); }
    void RollbackTransaction() override { inner_.RollbackTransaction(); }
    bool InTransaction() override { return inner_.InTransaction(); }
    void DiscardMetadataCache() override { inner_.DiscardMetadataCache(); }

    std::vector<TStatement> done;

private:
    ITradeStatements& inner_;
};

long Count(data::TibcDatabase& db, const std::string& sql)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    data::TibcStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    const long n = rtl::VarToInt(st.ExecuteSQLWith(sql, {}));
    st.UnPrepare();
    tr.Commit();
    return n;
}

// A database of the base schema with the rows the data steps move.
void MakeDatabase(data::TibcDatabase& db, const std::string& path, long wares, long gtins, long props)
{
    data::CreateFirebirdDatabase(path);
    db.ConnectParams().SetPath(path);
    db.ConnectParams().SetCharacterSet("WIN1251");
    db.Open();
    data::tradedb::CreateBaseTradeSchema(db);
    // The GTINs of a database that got the column before its upgrade (step
    // 80 then finds it there).
    Exec(db, "ALTER TABLE Wares ADD GTIN bigint");
    Exec(db, "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')");
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(wares) +
                 ") DO BEGIN INSERT INTO Wares (Code, Name, GroupCode, Units, Amount, MainQty, Price, IsService, GTIN) "
                 "VALUES (:I, 'Товар ' || :I, 0, 1, MOD(:I, 7), 0, 10, 0, IIF(:I <= " +
                 std::to_string(gtins) + ", 4600000000000 + :I, NULL)); I = I + 1; END END");
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(props) +
                 ") DO BEGIN INSERT INTO WareProps (WareCode, PropCode, PropValue) VALUES (MOD(:I, " +
                 std::to_string(wares) + ") + 1, :I / " + std::to_string(wares) +
                 " + 1, 'значение ' || MOD(:I, 1000)); I = I + 1; END END");
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long wares = static_cast<long>(50000 * scale), gtins = static_cast<long>(20000 * scale),
               props = static_cast<long>(200000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    const std::string folder = bench::FirebirdBenchFolder("bench_tradedb");

    data::TibcDatabase ours, peer;
    double fill = Millis([&] {
        MakeDatabase(ours, folder + "/ours.fdb", wares, gtins, props);
        MakeDatabase(peer, folder + "/peer.fdb", wares, gtins, props);
    });
    std::printf("made two databases of %ld wares, %ld GTINs, %ld property rows in %.1f ms\n", wares, gtins, props,
                fill);

    auto storage = data::tradedb::TradeShopStorage(ours);
    data::tradedb::TShopStorageStatements statements(*storage, [&] { ours.DiscardMetadataCache(); });
    TRecording recording(statements);
    data::tradedb::TTradeUpgradeSettings settings;
    const double oursMs = Millis([&] { data::tradedb::TFbDBUpgrader::Upgrade(recording, settings); });

    // The script: each statement in its own transaction as our run has it,
    // except that a run of statements with values (the data copies) shares
    // one, as a script's DML would.
    const double peerMs = Millis([&] {
        data::TibcTransaction tr;
        tr.SetDatabase(&peer);
        data::TibcStatement st;
        st.SetDatabase(&peer);
        st.SetTransaction(&tr);
        for (const TStatement& s : recording.done) {
            if (s.params.empty()) {
                if (tr.Active()) tr.Commit();
                tr.Start();
                tr.ExecuteImmediate(s.sql);
                tr.Commit();
            } else {
                if (!tr.Active()) tr.Start();
                st.ExecuteSQLWith(s.sql, s.params);
            }
        }
        if (tr.Active()) tr.Commit();
    });
    std::printf("%-44s stmts=%-8zu ours %9.1f ms   %-16s %9.1f ms   ratio %.2f\n", "trade upgrade 0 -> 104",
                recording.done.size(), oursMs, "plain script", peerMs, peerMs > 0 ? oursMs / peerMs : 0.0);
    const char* checks[] = {"SELECT COUNT(*) FROM Barcodes", "SELECT COUNT(*) FROM WARE_PROP_VALUES",
                            "SELECT COUNT(*) FROM WareProps WHERE prop_value_code IS NOT NULL"};
    for (const char* check : checks) {
        const long a = Count(ours, check), b = Count(peer, check);
        if (a != b) {
            std::fprintf(stderr, "mismatch: %s: %ld / %ld\n", check, a, b);
            return 1;
        }
    }
    return 0;
}
