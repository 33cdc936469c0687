#include <gtest/gtest.h>

#include "data/firebird/ib_service.h"
#include "fb_fixture.h"

namespace data {
namespace {

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

TEST(IbServiceBlocks, AttachBackupAndRestoreBlocks)
{
    TibcDatabase db;
    db.ConnectParams().SetPath("srv:/d/a.fdb");
    TibcBackup backup;
    backup.DataBase = &db;
    EXPECT_EQ("srv:service_mgr", backup.ServiceName());
    EXPECT_EQ("02 02", Hex(backup.CreateAttachSPB())) << "no user, no empty password";
    db.ConnectParams().SetUsername("SYSDBA");
    db.ConnectParams().SetPassword("pw");
    EXPECT_EQ("02 02 1C 06 53 59 53 44 42 41 1D 02 70 77", Hex(backup.CreateAttachSPB()));
    backup.BackupFiles = {"b1.fbk=4096", "b2.fbk", "=5", "b3.fbk=x"};
    EXPECT_EQ("01 6A 08 00 2F 64 2F 61 2E 66 64 62 05 06 00 62 31 2E 66 62 6B 07 00 10 00 00 "
              "05 06 00 62 32 2E 66 62 6B 05 06 00 62 33 2E 66 62 6B",
              Hex(backup.CreateStartSPB()));
    backup.BackupFiles = {"b.fbk"};
    backup.Options = static_cast<std::uint32_t>(TBackupOption::boIgnoreLimbo);
    backup.OnLogWriteEvent = [](TibcService&, const std::string&) {};
    EXPECT_EQ("01 6A 08 00 2F 64 2F 61 2E 66 64 62 05 05 00 62 2E 66 62 6B 6B 6C 02 00 00 00",
              Hex(backup.CreateStartSPB()));
    TibcRestore restore;
    restore.DataBase = &db;
    restore.BackupFiles = {"b.fbk", ""};
    EXPECT_EQ("02 05 05 00 62 2E 66 62 6B 6A 08 00 2F 64 2F 61 2E 66 64 62 6C 00 20 00 00",
              Hex(restore.CreateStartSPB()))
        << "default options are the create word 0x2000";
    restore.PageSize = 8192;
    restore.Options |= static_cast<std::uint32_t>(TRestoreOption::roReplace);
    EXPECT_EQ("02 05 05 00 62 2E 66 62 6B 6A 08 00 2F 64 2F 61 2E 66 64 62 6C 00 30 00 00 0A 00 20 00 00",
              Hex(restore.CreateStartSPB()));
    TibcDatabase local;
    local.ConnectParams().SetPath("/d/a.fdb");
    restore.DataBase = &local;
    EXPECT_EQ("service_mgr", restore.ServiceName());
    TibcBackup none;
    try {
        none.Execute();
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ("TibcService.ServiceAttach: Database not assigned", e.what());
    }
    TibcBackup longName;
    longName.DataBase = &db;
    longName.BackupFiles = {std::string(70000, 'f')};
    EXPECT_THROW(longName.CreateStartSPB(), EDatabaseError);
}

class IbService : public testutil::FirebirdTest {};

TEST_F(IbService, VerboseBackupAndRestore)
{
    {
        auto db = CreateAndOpen();
        Exec(*db, "CREATE TABLE T (I INTEGER, S VARCHAR(20))");
        Exec(*db, "INSERT INTO T VALUES (7, 'Склад')");
    }
    TibcDatabase db;
    db.ConnectParams().SetPath(path_);
    const std::string fbk = folder_ + "/copy.fbk";
    const BackupResult result = BackupFirebirdDatabase(db, fbk);
    EXPECT_TRUE(result.success) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("T")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("\r\n"));

    const std::string restored = folder_ + "/restored.fdb";
    TibcDatabase target;
    target.ConnectParams().SetPath(restored);
    TDBServices services;
    std::string output;
    EXPECT_TRUE(services.Execute(services.FireRestore, target, output, fbk)) << output;
    EXPECT_FALSE(output.empty());
    auto check = Open(restored);
    EXPECT_EQ(rtl::Variant("Склад"), Query(*check, "SELECT S FROM T WHERE I = 7"));

    const BackupResult failed = BackupFirebirdDatabase(db, folder_ + "/no/such/folder/x.fbk");
    EXPECT_FALSE(failed.success);
    EXPECT_NE(std::string::npos, failed.output.find("Исключительная ситуация (EInterbaseError): ")) << failed.output;
}

}  // namespace
}  // namespace data
