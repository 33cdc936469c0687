/*
 * Turns the text of a settings file into a login, refuses files that others could read or change
 * once they hold a password, and carries the login into the connection parameters. The first test
 * parses text alone; the next two go through real files, whose mode and presence matter. The last
 * checks the parameter block built for the server, so a login is followed from its line in the
 * file to the bytes of the attach request.
 */
#include "data/firebird/fb_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "data/firebird/ib_database.h"
#include "fb_fixture.h"

namespace data {
namespace {

TEST(FbSettings, ParsedLogin)
{
    // A line splits at its first '=': the name is trimmed and its case ignored, the value stays as
    // written, so "Password= a=b " gives " a=b ". A user set to nothing is an empty user, while an
    // absent user line gives SYSDBA.
    struct Row {
        const char* name;
        std::string text;
        std::string user, password;
    } rows[] = {
        {"empty file: configured default user, no password", "", "SYSDBA", ""},
        {"dbsetup's file with DBPath only", "DBPath=srv:/db/trade.fdb\r\n", "SYSDBA", ""},
        {"user and password", "DBPath=x\r\nUser=KASSA\r\nPassword=s3cret\r\n", "KASSA", "s3cret"},
        {"names ignore case, name blanks trimmed", " user =Kassa\npassword=pw\n", "Kassa", "pw"},
        {"password keeps '=' and blanks inside", "Password= a=b \n", "SYSDBA", " a=b "},
        {"user in code page 1251", "User=\xCA\xC0\xD1\xD1\xC0\n", "КАССА", ""},
        {"last line without line end", "Password=last", "SYSDBA", "last"},
        {"line without = ignored", "Password\nUser\n", "SYSDBA", ""},
        {"empty user line gives empty user", "User=\n", "", ""},
        {"later line wins", "Password=a\nPassword=b\n", "SYSDBA", "b"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const FirebirdLogin login = ParseFirebirdSettings(r.text);
        EXPECT_EQ(r.user, login.user);
        EXPECT_EQ(r.password, login.password);
    }
}

// Returns void because the ASSERT macros leave the function with a plain return. The old file is
// unlinked first: one left at 0400 by the row before could not be opened for writing by an
// ordinary user.
void WriteWithMode(const std::string& path, const std::string& text, mode_t mode)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(fd, text.data(), text.size()));
    ::close(fd);
    // The mode given to open is cut by the process's umask; chmod sets exactly the bits of the
    // row.
    ASSERT_EQ(0, ::chmod(path.c_str(), mode));
}

TEST(FbSettings, FileModeGuardsThePassword)
{
    const std::string folder = os::testing::FreshTestFolder("FbSettings_FileMode");
    const std::string file = folder + "/trade.ini";
    struct Row {
        const char* name;
        std::string text;
        mode_t mode;
        bool refused;
    } rows[] = {
        {"owner-only file with a password", "User=KASSA\nPassword=pw\n", 0600, false},
        {"owner read-only with a password", "Password=pw\n", 0400, false},
        {"group-readable with a password", "Password=pw\n", 0640, true},
        {"world-readable with a password", "Password=pw\n", 0604, true},
        {"group-writable with a password", "Password=pw\n", 0620, true},
        {"world-readable without a password", "DBPath=srv:/db.fdb\nUser=KASSA\n", 0644, false},
    };
    // Both halves of the rule are needed: any group or other bit refuses a file with a password,
    // and the same bits are accepted where no password is stored, as in the 0644 row.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        WriteWithMode(file, r.text, r.mode);
        if (r.refused) {
            try {
                ReadFirebirdSettings(file);
                ADD_FAILURE() << "an open file with a password was used";
            } catch (const EFirebirdSettingsError& e) {
                const std::string message = e.what();
                EXPECT_NE(std::string::npos, message.find("доступен не только владельцу")) << message;
                EXPECT_NE(std::string::npos, message.find("chmod 600")) << message;
                EXPECT_EQ(std::string::npos, message.find("pw\n")) << "the password is not in the message";
            }
        } else {
            EXPECT_NO_THROW(ReadFirebirdSettings(file));
        }
    }
}

TEST(FbSettings, MissingAndUnreadableFiles)
{
    const std::string folder = os::testing::FreshTestFolder("FbSettings_Missing");
    // A file that does not exist is no error: it gives the same login as an empty one.
    const FirebirdLogin missing = ReadFirebirdSettings(folder + "/none.ini");
    EXPECT_EQ("SYSDBA", missing.user);
    EXPECT_EQ("", missing.password);
    EXPECT_THROW(ReadFirebirdSettings(folder), EFirebirdSettingsError) << "a folder is not a settings file";
}

TEST(FbSettings, AppliedToTheConnection)
{
    TibcDatabase db;
    ApplyFirebirdLogin(db, ParseFirebirdSettings("User=KASSA\nPassword=123\n"));
    EXPECT_EQ("KASSA", db.ConnectParams().Username());
    EXPECT_EQ("123", db.ConnectParams().Password());
    // Digits only, still text (item 29, length 3).
    EXPECT_NE(std::string::npos, testing::Hex(db.BuildParameterBlock()).find("1D 03 31 32 33"));
    TibcDatabase none;
    ApplyFirebirdLogin(none, FirebirdLogin{});
    EXPECT_EQ("SYSDBA", none.ConnectParams().Username());
    // The search covers the whole block, so it holds only while no length or value byte there is
    // 1D either.
    EXPECT_EQ(std::string::npos, testing::Hex(none.BuildParameterBlock()).find("1D ")) << "no password item";
}

}  // namespace
}  // namespace data
