// A current trade database for the tests of other folders: made once per
// test process from the trade schema source (the base schema and every
// upgrade step) on the embedded engine, and copied to each test's file, so
// that the tests see the tables the programs see without making them by
// hand.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "data/firebird/ib_database.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/tradedb/trade_schema.h"

namespace data::tradedb::testing {

// Copies the current trade database to path (no connection may be open on
// path); the first call in the process makes it.
inline void MakeCurrentTradeDatabase(const std::string& path)
{
    static std::once_flag once;
    static std::string made;
    std::call_once(once, [] {
        data::testing::EnsureFirebirdRoot();
        const std::string file = data::testing::TestTmp() + "/trade-current-" + std::to_string(::getpid()) + ".fdb";
        std::filesystem::remove(file);
        CreateFirebirdDatabase(file);
        TibcDatabase db;
        db.ConnectParams().SetPath(file);
        db.ConnectParams().SetCharacterSet("WIN1251");
        db.Open();
        CreateCurrentTradeSchema(db);
        db.Close();
        made = file;
    });
    std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace data::tradedb::testing
