/*
 * Checks that a password literal in SQL text is replaced by three asterisks before the text is
 * traced. One test gives statements straight to the masking function; the other logs a statement
 * and looks at what the sink received.
 */
#include "data/firebird/ib_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace data {
namespace {

TEST(IbSqlTrace, PasswordLiteralsAreMasked)
{
    // The literal must follow the keyword with nothing but blanks or comments between, so PASSWORD
    // = 'x' stays as it is. A doubled quote belongs to the literal, and an unterminated one is
    // masked to the end and closed.
    struct Row {
        const char* name;
        const char* sql;
        const char* traced;
    } rows[] = {
        {"create user", "CREATE USER KASSA PASSWORD 'secret'", "CREATE USER KASSA PASSWORD '***'"},
        {"alter user, lower case", "alter user sysdba password 'p''w' firstname 'A'",
         "alter user sysdba password '***' firstname 'A'"},
        {"create database with user and password",
         "CREATE DATABASE 'h:/d.fdb' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 8192",
         "CREATE DATABASE 'h:/d.fdb' USER 'SYSDBA' PASSWORD '***' PAGE_SIZE 8192"},
        {"line break and comment before the literal", "ALTER USER U PASSWORD /* new */\n 'x'",
         "ALTER USER U PASSWORD /* new */\n '***'"},
        {"unterminated literal", "CREATE USER U PASSWORD 'abc", "CREATE USER U PASSWORD '***'"},
        {"the word inside a string is no keyword", "SELECT 'PASSWORD' , 'x' FROM T",
         "SELECT 'PASSWORD' , 'x' FROM T"},
        {"quoted column named PASSWORD", "UPDATE T SET \"PASSWORD\" = 'x'", "UPDATE T SET \"PASSWORD\" = 'x'"},
        {"column PASSWORD compared", "SELECT * FROM U WHERE PASSWORD = 'x'",
         "SELECT * FROM U WHERE PASSWORD = 'x'"},
        {"longer word", "SELECT PASSWORDS 'x' FROM T", "SELECT PASSWORDS 'x' FROM T"},
        {"comment mentions it", "-- PASSWORD\nSELECT 'x' FROM T", "-- PASSWORD\nSELECT 'x' FROM T"},
        {"plain statement unchanged", "SELECT NAME FROM WARE WHERE ID = ?", "SELECT NAME FROM WARE WHERE ID = ?"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.traced, MaskSqlPasswords(r.sql));
    }
}

TEST(IbSqlTrace, SinkGetsMaskedLines)
{
    std::vector<std::string> lines;
    auto previous = SetSqlTraceSink([&](const std::string& line) { lines.push_back(line); });
    // The password arrives as a format argument, so masking has to work on the expanded line.
    SqlLog("EXEC: %s", "CREATE USER U PASSWORD 'topsecret'");
    // Put back before the assertions: the sink refers to the local lines, and a failed ASSERT
    // leaves the function at once.
    SetSqlTraceSink(previous);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("EXEC: CREATE USER U PASSWORD '***'", lines[0]);
}

}  // namespace
}  // namespace data
