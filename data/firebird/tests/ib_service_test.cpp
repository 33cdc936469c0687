/*
 * Checks backup and restore through the Firebird service manager at three levels: reading one
 * answer of the output query, building the attach and start blocks, and complete runs on a real
 * database. The first two need no server, as they compare bytes and messages. The complete runs go
 * through the core services, which reach the Firebird code only after RegisterFirebirdServices,
 * and each of these tests clears the service at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/runtime/db_services.h"
#include "data/firebird/ib_service.h"
#include "platform/os/folders.h"
#include "fb_fixture.h"

namespace data {
namespace {

using testing::Hex;

TEST(IbServiceOutput, LinesOfTheOutputQuery)
{
    // An accepted answer starts with this byte, followed by a 16-bit length, low byte first, and
    // the text. The string pieces with a zero byte are given an explicit count, because a plain
    // literal would end at the zero.
    const std::string line = "\x3E";
    struct Row {
        const char* name;
        std::string answer;
        bool more;
        const char* text;
        const char* error;
    } rows[] = {
        {"a line", line + std::string("\x05\x00", 2) + "gbak:" + std::string(8, '\0'), true, "gbak:", nullptr},
        {"the end", line + std::string(2, '\0'), false, "", nullptr},
        {"1251 text becomes UTF-8", line + std::string("\x03\x00", 2) + "\xC1\xE0\xE7", true, "Баз", nullptr},
        {"length past the answer is cut", line + std::string("\xFF\xFF", 2) + "abc", true, "abc", nullptr},
        {"another kind of answer", std::string("\x01\x05\x00hello"), false, "", "Unexpected error."},
        {"answer shorter than its head", line + "\x01", false, "", "Unexpected error."},
        {"empty answer", "", false, "", "Unexpected error."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts with other text, so the end case also shows that the reader empties the string.
        std::string text = "old";
        if (r.error != nullptr) {
            try {
                ReadServiceOutputLine(r.answer, text);
                ADD_FAILURE() << "no error";
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(), r.error);
            }
            continue;
        }
        EXPECT_EQ(ReadServiceOutputLine(r.answer, text), r.more);
        EXPECT_EQ(text, r.text);
    }
}

TEST(IbServiceBlocks, AttachBackupAndRestoreBlocks)
{
    TibcDatabase db;
    db.ConnectParams().SetPath("srv:/d/a.fdb");
    TibcBackup backup;
    backup.DataBase = &db;
    // The server part of the path goes into the service name, while the start block further down
    // carries only the 8 characters of /d/a.fdb.
    EXPECT_EQ("srv:service_mgr", backup.ServiceName());
    EXPECT_EQ("02 02", Hex(backup.CreateAttachSPB())) << "no user, no empty password";
    db.ConnectParams().SetUsername("SYSDBA");
    db.ConnectParams().SetPassword("pw");
    EXPECT_EQ("02 02 1C 06 53 59 53 44 42 41 1D 02 70 77", Hex(backup.CreateAttachSPB()));
    // An entry may carry a size after the equals sign: 4096 is 1000 in hex and appears as 00 10 00
    // 00, low byte first. An entry without a name is left out, and a size that is not a number is
    // dropped while its file stays.
    backup.BackupFiles = {"b1.fbk=4096", "b2.fbk", "=5", "b3.fbk=x"};
    EXPECT_EQ("01 6A 08 00 2F 64 2F 61 2E 66 64 62 05 06 00 62 31 2E 66 62 6B 07 00 10 00 00 "
              "05 06 00 62 32 2E 66 62 6B 05 06 00 62 33 2E 66 62 6B",
              Hex(backup.CreateStartSPB()));
    backup.BackupFiles = {"b.fbk"};
    backup.Options = static_cast<std::uint32_t>(TBackupOption::boIgnoreLimbo);
    // Assigning a log event changes the block itself: an extra item, 6B, appears before the
    // options. An event set after the block was built would come too late for it.
    backup.OnLogWriteEvent = [](TibcService&, const std::string&) {};
    EXPECT_EQ("01 6A 08 00 2F 64 2F 61 2E 66 64 62 05 05 00 62 2E 66 62 6B 6B 6C 02 00 00 00",
              Hex(backup.CreateStartSPB()));
    TibcRestore restore;
    restore.DataBase = &db;
    // The empty name must not reach the block. A restore lists the backup file before the
    // database, the reverse of a backup.
    restore.BackupFiles = {"b.fbk", ""};
    EXPECT_EQ("02 05 05 00 62 2E 66 62 6B 6A 08 00 2F 64 2F 61 2E 66 64 62 6C 00 20 00 00",
              Hex(restore.CreateStartSPB()))
        << "default options are the create word 0x2000";
    restore.PageSize = 8192;
    // The option is added to the default word, so 2000 becomes 3000 in hex. Plain assignment would
    // lose the default bit.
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
    // File names in the start block have a 16-bit length, which ends at 65535. A name of 70000
    // characters must raise an error and not be written with a shortened length.
    longName.BackupFiles = {std::string(70000, 'f')};
    EXPECT_THROW(longName.CreateStartSPB(), EDatabaseError);
}

// Adds nothing to the shared fixture but gives these tests a suite name of their own.
class IbService : public testing::FirebirdTest {};

// Restores a backup into a new database file; the service's lines are kept.
std::vector<std::string> Restore(const std::string& backupFile, const std::string& databaseFile)
{
    TibcDatabase target;
    target.ConnectParams().SetPath(databaseFile);
    TibcRestore restore;
    restore.DataBase = &target;
    restore.BackupFiles = {backupFile};
    std::vector<std::string> lines;
    // The event writes to the local list by reference, which is valid because Execute runs while
    // the list is still in scope.
    restore.OnLogWriteEvent = [&lines](TibcService&, const std::string& line) { lines.push_back(line); };
    restore.Execute();
    return lines;
}

std::vector<std::string> Lines(const std::string& log)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(log.substr(start, end - start));
    // Text after the last line break would not be in the result, so it is reported here as a
    // failure.
    EXPECT_EQ(start, log.size()) << "every line ends with a line break";
    return lines;
}

TEST_F(IbService, BackupThroughCoreServices)
{
    {
        // The connection lives only inside this block and is gone before the backup starts.
        auto db = CreateAndOpen();
        Exec(*db, "CREATE TABLE T (I INTEGER, S VARCHAR(20))");
        Exec(*db, "INSERT INTO T VALUES (7, 'Склад')");
    }
    RegisterFirebirdServices();
    TibcDatabase db;
    db.ConnectParams().SetPath(path_);
    const std::string fbk = folder_ + "/copy.fbk";
    std::string log;
    EXPECT_TRUE(core::BackupFirebirdDatabase(db, fbk, log)) << log;
    const std::vector<std::string> lines = Lines(log);
    EXPECT_GT(lines.size(), 5u) << log;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("T") != std::string::npos; }))
        << "the verbose run names the table: " << log;
    ASSERT_TRUE(os::FileExists(fbk));
    EXPECT_GT(os::FileSize(fbk), 0);

    const std::string restored = folder_ + "/restored.fdb";
    EXPECT_FALSE(Restore(fbk, restored).empty());
    // Reading the row back from the restored file tests the backup by its content, including
    // Cyrillic text, and not only by its size.
    auto check = Open(restored);
    EXPECT_EQ(rtl::Variant("Склад"), Query(*check, "SELECT S FROM T WHERE I = 7"));
    core::SetFirebirdBackupService(nullptr);
}

TEST_F(IbService, BackupFailuresThroughCoreServices)
{
    // The result is not kept, so the database file exists but this connection does not stay open.
    CreateAndOpen();
    RegisterFirebirdServices();
    TibcDatabase db;
    db.ConnectParams().SetPath(path_);
    rtl::TObject notAConnection;
    struct Row {
        const char* name;
        rtl::TObject* database;
        std::string backupFile;
        const char* expected;
    } rows[] = {
        {"folder of the backup file missing", &db, folder_ + "/no/such/folder/x.fbk",
         "Исключительная ситуация (EInterbaseError): "},
        {"not a Firebird connection", &notAConnection, folder_ + "/y.fbk",
         "Исключительная ситуация (EDatabaseError): Резервное копирование: объект TObject не является "
         "подключением к базе данных Firebird\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string log;
        EXPECT_FALSE(core::BackupFirebirdDatabase(*row.database, row.backupFile, log));
        EXPECT_NE(std::string::npos, log.find(row.expected)) << log;
        EXPECT_FALSE(os::FileExists(row.backupFile));
    }
    core::SetFirebirdBackupService(nullptr);
}

}  // namespace
}  // namespace data
