// The terminal tests' folder of driver libraries: copies of the test and
// demo libraries in a drivers folder of their own, as an installation has
// them, and a trade table set in SQLite with what the terminals read.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"

namespace warehouse::testing {

inline std::string TestDctLibrary(const std::string& variant)
{
    return std::string(nr_testing::BuildPath("NR_TEST_DCT_LIBRARY_DIR")) + "/libdct_test_" + variant + ".so";
}

inline std::string DemoDctLibrary() { return nr_testing::BuildPath("NR_DCT_DEMO_LIBRARY"); }

// <test folder>/drivers/dct/ holding copies of the given libraries under
// their own names, owner-writable only.
inline std::string DctDriversFolder(const std::string& name, const std::vector<std::string>& libraries)
{
    const std::string folder = os::testing::FreshTestFolder(name) + "/drivers/dct";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    for (const auto& path : libraries) {
        const std::string target = folder + "/" + std::filesystem::path(path).filename().string();
        std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing);
        ::chmod(target.c_str(), 0755);
    }
    return folder + "/";
}

// The tables the terminals read, in an SQLite store of the test.
class DctTables {
public:
    explicit DctTables(const std::string& name)
        : connection(os::testing::FreshTestFolder(name) + "/trade.db3"), adapter(connection)
    {
        connection.Exec("CREATE TABLE dctterms (dctid INTEGER NOT NULL PRIMARY KEY, dctdll VARCHAR(100) NOT NULL, "
                        "dctname VARCHAR(100) NOT NULL, dctactive INTEGER DEFAULT 1 NOT NULL, "
                        "dctdescription VARCHAR(1000), wsid INTEGER NOT NULL)");
        connection.Exec("CREATE TABLE Wares (code INTEGER PRIMARY KEY, name VARCHAR(100))");
        connection.Exec("CREATE TABLE barcodes (barcode VARCHAR(128), warecode INTEGER, multiplier FLOAT)");
    }
    void AddWare(int code, const std::string& name) { connection.Exec("INSERT INTO Wares VALUES (?, ?)", {code, name}); }
    void AddBarcode(const std::string& barcode, int ware, double multiplier)
    {
        connection.Exec("INSERT INTO barcodes VALUES (?, ?, ?)", {barcode, ware, multiplier});
    }
    void AddTerm(int id, const std::string& dll, const std::string& name, bool active, int wsid)
    {
        connection.Exec("INSERT INTO dctterms (dctid, dctdll, dctname, dctactive, wsid) VALUES (?, ?, ?, ?, ?)",
                        {id, dll, name, active ? 1 : 0, wsid});
    }

    db::TSqliteDeskConnection connection;
    data::TDeskShopStorageAdapter adapter;
};

}  // namespace warehouse::testing
