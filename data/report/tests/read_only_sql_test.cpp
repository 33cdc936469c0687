// The guard every template statement passes: queries read, everything that
// could write or that the lexer cannot close is refused.
#include "data/report/read_only_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using report::EReportStatementRefused;
using report::ReadOnlySqlFault;
using report::RequireReadOnlySql;

struct TCase {
    const char* name;
    std::string sql;
    bool readOnly;
};

TEST(ReadOnlySql, QueriesPassAndWritesAreRefused)
{
    // Writing words count as whole words outside literals, comments and quoted names: UpdatedAt
    // passes, while a bare savepoint is refused even where it could be an alias. The word replace
    // passes as a function but not before into. In the row with three quotes, the first opens a
    // literal and the next two are one escaped quote, so the delete lies inside a literal that
    // never closes. The NUL row passes its length, 24, because without it the string would end at
    // "select 1" and count as a query.
    const std::vector<TCase> cases = {
        {"plain select", "select 1", true},
        {"select in any case after blanks", "  \n\tSeLeCt a FROM T", true},
        {"common table expression", "with x as (select 1 as a) select a from x", true},
        {"trailing semicolons and a comment", "select 1;; -- done", true},
        {"writing word inside a literal", "select * from T where Name = 'delete from T; drop table T'", true},
        {"doubled quote inside a literal", "select 'it''s; update' from T", true},
        {"writing word as a quoted identifier", "select \"Update\", [Insert], `Delete` from T", true},
        {"writing word in a comment", "select 1 /* update T */ from T", true},
        {"writing word inside a longer name", "select UpdatedAt, InsertCount, DeleteFlag from T", true},
        {"string function replace", "select replace(Name, 'a', 'b') from T", true},
        {"Cyrillic names", "select Сумма from Продажи", true},
        {"parameters", "select a from T where a = :a or a = ?", true},
        {"update", "update T set a = 1", false},
        {"insert", "insert into T values (1)", false},
        {"delete", "DELETE FROM T", false},
        {"drop", "drop table T", false},
        {"pragma", "pragma writable_schema = 1", false},
        {"attach", "attach 'x.db' as x", false},
        {"Firebird procedure", "execute procedure P", false},
        {"Firebird block", "execute block as begin end", false},
        {"second statement", "select 1; delete from T", false},
        {"second statement after a comment", "select 1 /* x */ ; update T set a = 1", false},
        {"writing common table expression", "with x as (select 1) delete from T", false},
        {"insert through a common table expression", "with x as (select 1) insert into T select * from x", false},
        {"upsert through replace into", "with x as (select 1) replace into T select * from x", false},
        {"select into", "select a into :v from T", false},
        {"savepoint in a select list", "select 1 from T savepoint", false},
        {"statement that opens with a parenthesis", "(select 1)", false},
        {"statement that opens with a literal", "'select' 1", false},
        {"empty text", "", false},
        {"blanks only", "   ", false},
        {"semicolon only", ";", false},
        {"comment only", "-- select 1", false},
        {"too short to be a query", "selec", false},
        {"unterminated literal", "select 'abc", false},
        {"unterminated quoted name", "select \"abc from T", false},
        {"unterminated bracket name", "select [abc from T", false},
        {"unterminated comment", "select 1 /* delete", false},
        {"literal hiding a second statement unterminated", "select ''';delete from T", false},
        {"NUL byte before a statement", std::string("select 1\0; delete from T", 24), false},
    };
    for (const TCase& c : cases) {
        // An empty fault means the statement may run; otherwise the text says why not. The two
        // functions are checked against each other on the same input, so they cannot drift apart
        // for these rows.
        const std::string fault = ReadOnlySqlFault(c.sql);
        // This also backs the message check below: an empty fault would be found in any message,
        // so a wrongly accepted write has to be caught here. The fault is printed to show the
        // reason for an unexpected refusal.
        EXPECT_EQ(fault.empty(), c.readOnly) << c.name << ": " << fault;
        if (c.readOnly) {
            EXPECT_NO_THROW(RequireReadOnlySql(c.sql)) << c.name;
        } else {
            try {
                RequireReadOnlySql(c.sql);
                // Reached when a statement that should be refused raises nothing; without it such
                // a row would pass the try block silently.
                ADD_FAILURE() << c.name << ": not refused";
            } catch (const EReportStatementRefused& e) {
                // The exception may add words of its own around the fault, so the check looks for
                // the fault within the message and does not compare the whole text.
                EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << c.name << ": " << e.what();
            }
        }
    }
}

}  // namespace
