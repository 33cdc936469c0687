// What the Firebird benchmark programs share: a scratch folder with our
// Firebird root (made before the client library loads), a new database in
// it, the table of five columns they read, filled by one EXECUTE BLOCK, and
// the statement a fixture runs in a transaction of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/firebird/firebird_root.h"
#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/ib_transaction.h"

namespace bench {

inline const char* kBench5Select = "SELECT ID, NAME, PRICE, QTY, TS FROM BENCH5";

// A new folder below /tmp named after the program, with the root in
// "<folder>/root" and the client library loaded; ends the program when
// either fails.
inline std::string FirebirdBenchFolder(const char* program)
{
    std::string pattern = std::string("/tmp/") + program + ".XXXXXX";
    const char* dir = mkdtemp(pattern.data());
    if (!dir) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string folder = dir;
    data::PrepareFirebirdRoot(folder + "/root");
    if (!data::LoadJrdInterfaceAtInit()) {
        std::fprintf(stderr, "the Firebird client library is missing\n");
        std::exit(1);
    }
    return folder;
}

// A new database "<folder>/<file>" in the program's bench folder, open on
// db in the station's code page; returns the folder.
inline std::string OpenNewBenchDatabase(data::TibcDatabase& db, const char* program, const char* file)
{
    const std::string folder = FirebirdBenchFolder(program);
    const std::string path = folder + "/" + file;
    data::CreateFirebirdDatabase(path);
    db.ConnectParams().SetPath(path);
    db.ConnectParams().SetCharacterSet("WIN1251");
    db.Open();
    return folder;
}

// Creates BENCH5 and fills it with rows 1..rows (two committed transactions).
inline void FillBench5(data::TibcTransaction& tr, long rows)
{
    tr.Start();
    tr.ExecuteImmediate("CREATE TABLE BENCH5 (ID INTEGER NOT NULL, NAME VARCHAR(30), PRICE NUMERIC(15,2), "
                        "QTY DOUBLE PRECISION, TS TIMESTAMP)");
    tr.Commit();
    tr.Start();
    tr.ExecuteImmediate("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(rows) +
                        ") DO BEGIN INSERT INTO BENCH5 VALUES (:I, 'Товар ' || :I, :I * 0.25, :I / 3.0, "
                        "DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00')); I = I + 1; END END");
    tr.Commit();
}

// Opens the query of BENCH5 and walks every row, reading its ID as a
// program reads a field: adds the rows and the IDs' sum.
inline void WalkBench5Ids(data::TibcQuery& q, std::int64_t& rows, std::int64_t& sum)
{
    q.Open();
    db::TField& id = q.FieldByName("ID");
    std::int32_t v = 0;
    while (!q.Eof()) {
        if (id.GetData(&v))
            sum += v;
        ++rows;
        q.Next();
    }
}

// The floor of a fetch: the BENCH5 select through the bare client API on
// the same attachment and transaction, reading every row's ID; returns the
// IDs' sum, and rows -1 when a call failed (said on stderr). With keep,
// every row is fetched into a slot of its own in blocks kept to the end,
// as a data set that can go back to a row must hold them; without it all
// rows go through one buffer.
inline std::int64_t BareFetchBench5(data::TibcDatabase& db, data::TibcTransaction& tr, std::int64_t& rows,
                                    bool keep = false)
{
    const auto failed = [](const ISC_STATUS* status) {
        if (status[0] == 1 && status[1] != 0) {
            std::fprintf(stderr, "Firebird error %ld\n", static_cast<long>(status[1]));
            return true;
        }
        return false;
    };
    auto& ib = data::Ib();
    ISC_STATUS_ARRAY status{};
    isc_stmt_handle st = 0;
    rows = -1;
    ib.isc_dsql_allocate_statement(status, db.GetPdbHandle(), &st);
    if (failed(status))
        return 0;
    std::vector<char> area(static_cast<size_t>(data::XSQLDA_LENGTH_N(5)));
    auto* out = reinterpret_cast<XSQLDA*>(area.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 5;
    ib.isc_dsql_prepare(status, tr.pTrHandle(), &st, 0, kBench5Select, 3, out);
    if (failed(status))
        return 0;
    // A row's slot: each column's bytes (8-aligned) and its null flag.
    std::vector<std::size_t> at(5), indAt(5);
    std::size_t rowSize = 0;
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        at[static_cast<size_t>(i)] = rowSize;
        rowSize += (static_cast<std::size_t>(v.sqllen) + 2 + 7) & ~std::size_t{7};
        v.sqltype |= 1;
    }
    for (int i = 0; i < out->sqld; ++i) {
        indAt[static_cast<size_t>(i)] = rowSize;
        rowSize += sizeof(short);
    }
    rowSize = (rowSize + 7) & ~std::size_t{7};
    constexpr std::size_t kBlockRows = 4096;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t used = kBlockRows;
    char* row = nullptr;
    const auto bind = [&] {
        if (keep || !row) {
            if (used == kBlockRows) {
                blocks.push_back(std::make_unique<char[]>(rowSize * (keep ? kBlockRows : 1)));
                used = 0;
            }
            row = blocks.back().get() + rowSize * used++;
        }
        for (int i = 0; i < out->sqld; ++i) {
            out->sqlvar[i].sqldata = row + at[static_cast<size_t>(i)];
            out->sqlvar[i].sqlind = reinterpret_cast<short*>(row + indAt[static_cast<size_t>(i)]);
        }
    };
    ib.isc_dsql_execute(status, tr.pTrHandle(), &st, SQLDA_VERSION1, nullptr);
    if (failed(status))
        return 0;
    std::int64_t sum = 0, n = 0;
    ISC_STATUS fetched;
    for (;;) {
        bind();
        if ((fetched = ib.isc_dsql_fetch(status, &st, SQLDA_VERSION1, out)) != 0)
            break;
        std::int32_t id;
        std::memcpy(&id, row + at[0], 4);
        if (*reinterpret_cast<short*>(row + indAt[0]) == 0)
            sum += id;
        ++n;
    }
    if (fetched != 100 && failed(status))
        return 0;
    ib.isc_dsql_free_statement(status, &st, DSQL_drop);
    rows = n;
    return sum;
}

// One statement in a transaction of its own, as a fixture fills its tables.
inline void Exec(data::TibcDatabase& db, const std::string& sql)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    tr.ExecuteImmediate(sql);
    tr.Commit();
}

}  // namespace bench
