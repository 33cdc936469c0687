// Test setup shared by the Firebird tests: our Firebird root below the
// test's temporary folder (made once, before the client library loads), a
// fresh database file per test, and a headless dispatcher as the main
// thread's, so deferred work and event deliveries run when the test pumps.
//
// The test process runs with leak detection off (CMake sets
// ASAN_OPTIONS=detect_leaks=0): g++ 12's leak checker crashes at exit in a
// process that opened an embedded database. The other sanitizers stay on.
#pragma once

#include "core/base/convert/byte_dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "data/firebird/firebird_root.h"
#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace data::testing {

// Parameter blocks as the upper-case byte dump the device logs use.
inline std::string Hex(const std::string& bytes)
{
    return core::BytesToHex(bytes.data(), static_cast<std::int32_t>(bytes.size()), 2, true);
}

inline std::string TestTmp()
{
    const char* base = std::getenv("NR_TEST_TMP");
    return base && *base ? base : "/tmp";
}

inline void EnsureFirebirdRoot()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A child process started by a test inherits the parent's root.
        if (!std::getenv("NR_FB_CHILD"))
            PrepareFirebirdRoot(TestTmp() + "/fbroot");
        ASSERT_TRUE(LoadJrdInterfaceAtInit());
    });
}

// The first value of a select, run in its own committed transaction.
inline rtl::Variant QueryValue(TibcDatabase& db, const std::string& sql, const std::vector<rtl::Variant>& values = {})
{
    TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.AutoStart = true;
    TibcStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    auto v = st.ExecuteSQLWith(sql, values);
    st.UnPrepare();
    tr.Commit();
    return v;
}

// The folder of one test's databases: its suite and name, cut to 48
// characters with a check sum of the whole when longer. The database path
// must stay within 127 bytes, and the temporary root and the test
// executable's name already take part of them.
inline std::string TestFolderName(const std::string& suite, const std::string& name)
{
    const std::string full = suite + "_" + name;
    constexpr std::size_t kMost = 48;
    if (full.size() <= kMost)
        return full;
    std::uint32_t sum = 2166136261u;  // FNV-1a
    for (unsigned char c : full)
        sum = (sum ^ c) * 16777619u;
    char tail[10];
    std::snprintf(tail, sizeof tail, "_%08x", static_cast<unsigned>(sum));
    return full.substr(0, kMost - 9) + tail;
}

class FirebirdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFirebirdRoot();
        previous_ = rtl::SetUiDispatcher(&dispatcher_);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = os::testing::FreshTestFolder(TestFolderName(info->test_suite_name(), info->name()));
        path_ = folder_ + "/test.fdb";
    }
    void TearDown() override
    {
        dispatcher_.ProcessPending();
        rtl::SetUiDispatcher(previous_);
    }

    // A new database and an open connection to it (WIN1251).
    std::unique_ptr<TibcDatabase> CreateAndOpen(const std::string& path = {})
    {
        const std::string p = path.empty() ? path_ : path;
        CreateFirebirdDatabase(p);
        return Open(p);
    }
    std::unique_ptr<TibcDatabase> Open(const std::string& path)
    {
        auto db = std::make_unique<TibcDatabase>();
        db->ConnectParams().SetPath(path);
        db->ConnectParams().SetCharacterSet("WIN1251");
        db->Open();
        return db;
    }
    // Runs one statement in its own committed transaction.
    void Exec(TibcDatabase& db, const std::string& sql)
    {
        TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.Start();
        tr.ExecuteImmediate(sql);
        tr.Commit();
    }
    rtl::Variant Query(TibcDatabase& db, const std::string& sql, const std::vector<rtl::Variant>& values = {})
    {
        return QueryValue(db, sql, values);
    }

    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_ = nullptr;
    std::string folder_;
    std::string path_;
};

}  // namespace data::testing
