// The trade database upgrade, 0 -> 104, on a database with 50 000 wares,
// 20 000 GTINs and 200 000 property rows (the data of steps 20 and 84),
// through the upgrader over the warehouse's shop storage. The peer: the same
// statements (those our run carried out, with their values) run as one
// plain script through our client on a copy of the same database, without
// the upgrader's reads, checks and version writes. Each step of the script
// runs right after ours's step, outside ours's clock, so that both meet the
// same load of the machine's shared disk (run one after the other, the same
// statements differed by up to 1.75 x). Both connections are made as the
// upgrade's own connection is (no db-key scope of the attachment: with it
// the attachment's transaction keeps every old row version, and step 73's
// update of all wares took 56-91 s in either run). Each step's time is
// printed as it ends, ours and the script's, so a slow step shows; both
// databases must end with a barcode per GTIN, a code per distinct property
// text and a code on every property row, or the run fails (exit 1, no
// ratio). What ours spends beyond the statements (its reads, the version
// stored after each step) is printed too. An optional argument scales the
// row counts (0.1: a tenth).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

using bench::Exec;
using bench::Millis;

using data::tradedb::ITradeStatements;

struct TStatement {
    std::string sql;
    std::vector<rtl::Variant> params;
    int step;  // 0: before the first step or after the last
};

struct TStepTime {
    int step;
    double ms;
};

// Passes everything on and keeps each statement that went through with the
// step it belongs to. The version the upgrader stores after each step ends
// that step: its time is printed there, so a slow step shows as it ends.
class TRecording final : public ITradeStatements {
public:
    explicit TRecording(ITradeStatements& inner) : inner_(inner) {}
    void ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        const auto start = std::chrono::steady_clock::now();
        inner_.ExecSQL(sql, params);
        static const std::string kVersionWrite = "UPDATE tradeConfig SET fire_db_ver = ";
        if (sql.find("fire_db_ver") != std::string::npos) {
            versionMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++versionWrites;
        }
        if (sql.rfind(kVersionWrite, 0) == 0) {
            const int step = std::atoi(sql.c_str() + kVersionWrite.size());
            const auto now = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(now - stepStart_).count();
            stepStart_ = now;
            steps.push_back({step, ms});
            for (std::size_t i = stepFirst_; i < done.size(); ++i) done[i].step = step;
            std::printf("  ours   step %3d: %6zu statements %10.1f ms\n", step, done.size() - stepFirst_, ms);
            std::fflush(stdout);
            const std::size_t first = stepFirst_;
            stepFirst_ = done.size();
            // The script's run of the step, outside ours's clock.
            if (onStep) {
                const auto before = std::chrono::steady_clock::now();
                onStep(step, first, done.size());
                stepStart_ = std::chrono::steady_clock::now();
                outsideMs += std::chrono::duration<double, std::milli>(stepStart_ - before).count();
            }
            return;
        }
        if (sql.find("fire_db_ver") == std::string::npos) done.push_back({sql, params, 0});
    }
    rtl::Variant SelectValue(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return Read([&] { return inner_.SelectValue(sql, params); });
    }
    bool Exists(const std::string& table, const std::string& condition) override
    {
        return Read([&] { return inner_.Exists(table, condition); });
    }
    db::TDeskRows OpenRecordSet(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return Read([&] { return inner_.OpenRecordSet(sql, params); });
    }
    void StartTransaction() override { inner_.StartTransaction(); }
    void CommitTransaction() override { inner_.CommitTransaction(); }
    void RollbackTransaction() override { inner_.RollbackTransaction(); }
    bool InTransaction() override { return inner_.InTransaction(); }
    void DiscardMetadataCache() override { inner_.DiscardMetadataCache(); }

    // Starts the clock of the first step.
    void Start() { stepStart_ = std::chrono::steady_clock::now(); }

    std::vector<TStatement> done;
    std::vector<TStepTime> steps;
    // Told of each step as it ends with its statements' range in done; the
    // time it takes is no part of ours (outsideMs).
    std::function<void(int, std::size_t, std::size_t)> onStep;
    double outsideMs = 0;
    // What the upgrader does beyond the statements: its reads and the
    // version it stores after each step.
    std::size_t reads = 0, versionWrites = 0;
    double readMs = 0, versionMs = 0;

private:
    template <class F>
    auto Read(F&& f) -> decltype(f())
    {
        ++reads;
        const auto start = std::chrono::steady_clock::now();
        struct TAdd {
            double& ms;
            std::chrono::steady_clock::time_point start;
            ~TAdd()
            {
                ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
        } add{readMs, start};
        return f();
    }

    ITradeStatements& inner_;
    std::chrono::steady_clock::time_point stepStart_ = std::chrono::steady_clock::now();
    std::size_t stepFirst_ = 0;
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
    // As the upgrade's own connection is made (ConnectTradeUpgradeDatabase).
    db.SetDBKeySessionScope(false);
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

// The run in the folder; the connections are closed when it returns.
int Measure(double scale, const std::string& folder)
{
    const long wares = static_cast<long>(50000 * scale), gtins = static_cast<long>(20000 * scale),
               props = static_cast<long>(200000 * scale);

    data::TibcDatabase ours, peer;
    double fill = Millis([&] {
        MakeDatabase(ours, folder + "/ours.fdb", wares, gtins, props);
        MakeDatabase(peer, folder + "/peer.fdb", wares, gtins, props);
    });
    // The pages of both new files reach the disk before either run, so that
    // the first run measured does not pay for the writing back of both.
    ::sync();
    std::printf("made two databases of %ld wares, %ld GTINs, %ld property rows in %.1f ms\n", wares, gtins, props,
                fill);

    auto storage = data::tradedb::TradeShopStorage(ours);
    data::tradedb::TShopStorageStatements statements(*storage, [&] { ours.DiscardMetadataCache(); });
    TRecording recording(statements);
    data::tradedb::TTradeUpgradeSettings settings;

    // The script: each statement in its own transaction as our run has it,
    // except that a run of statements with values (the data copies) shares
    // one, as a script's DML would. Each step runs right after ours, so
    // that both meet the same load of the machine's disk.
    data::TibcTransaction tr;
    tr.SetDatabase(&peer);
    data::TibcStatement st;
    st.SetDatabase(&peer);
    st.SetTransaction(&tr);
    double peerMs = 0;
    std::string peerFailure;
    auto script = [&](int step, std::size_t first, std::size_t last) {
        if (!peerFailure.empty()) return;
        try {
            const double ms = Millis([&] {
                for (std::size_t i = first; i < last; ++i) {
                    const TStatement& s = recording.done[i];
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
            peerMs += ms;
            if (step != 0) std::printf("  script step %3d: %6zu statements %10.1f ms\n", step, last - first, ms);
            std::fflush(stdout);
        } catch (const std::exception& e) {
            peerFailure = e.what();
        }
    };
    recording.onStep = script;
    std::printf("the upgrade, step by step: ours, then the same statements as a plain script\n");
    std::fflush(stdout);
    recording.Start();
    double oursMs = 0;
    try {
        oursMs = Millis([&] { data::tradedb::TFbDBUpgrader::Upgrade(recording, settings); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    oursMs -= recording.outsideMs;
    // What ours ran after its last step (the structure completed).
    std::size_t tail = recording.done.size();
    while (tail > 0 && recording.done[tail - 1].step == 0) --tail;
    script(0, tail, recording.done.size());
    if (!peerFailure.empty()) {
        std::fprintf(stderr, "failed: the script: %s\n", peerFailure.c_str());
        return 1;
    }
    if (data::tradedb::TFbDBUpgrader::GetFireDbVersion(statements) != data::tradedb::kTradeDbVersion) {
        std::fprintf(stderr, "failed: the upgrade did not reach version %d\n", data::tradedb::kTradeDbVersion);
        return 1;
    }
    std::printf("ours beyond the statements: %zu reads in %.1f ms, %zu version writes in %.1f ms\n", recording.reads,
                recording.readMs, recording.versionWrites, recording.versionMs);
    // Both databases hold what the data steps make of the rows: a barcode
    // per GTIN, a code per distinct text, a code on every property row.
    const struct {
        const char* sql;
        long expected;
    } checks[] = {
        {"SELECT COUNT(*) FROM Barcodes", gtins},
        {"SELECT COUNT(*) FROM WARE_PROP_VALUES", props < 1000 ? props : 1000},
        {"SELECT COUNT(*) FROM WareProps WHERE prop_value_code IS NOT NULL", props},
    };
    for (const auto& check : checks) {
        const long a = Count(ours, check.sql), b = Count(peer, check.sql);
        if (a != check.expected || b != check.expected) {
            std::fprintf(stderr, "failed: %s: ours %ld, script %ld, expected %ld\n", check.sql, a, b, check.expected);
            return 1;
        }
    }
    std::printf("%-44s stmts=%-8zu ours %9.1f ms   %-16s %9.1f ms   ratio %.2f\n", "trade upgrade 0 -> 104",
                recording.done.size(), oursMs, "plain script", peerMs, peerMs > 0 ? oursMs / peerMs : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    core::SetOnLogLine([](const std::string&) {});
    const std::string folder = bench::FirebirdBenchFolder("bench_tradedb");
    const int rc = Measure(scale, folder);
    // Two databases of the full size each: none is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return rc;
}
