// What the Firebird benchmark programs share: a scratch folder with our
// Firebird root (made before the client library loads), a new database in
// it, the table of five columns they read, filled by one EXECUTE BLOCK, and
// the statement a fixture runs in a transaction of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
