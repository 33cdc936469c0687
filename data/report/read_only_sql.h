// The read-only guard for statements that report templates run ("SQL",
// "FBSQL", "LOOKUP"). Templates are data: one can reach the station from
// outside through the office inbox, so a template must never change the
// databases it reads. Its statements run only when this guard finds a
// single query that writes nothing; anything else is refused with
// EReportStatementRefused before it reaches a database.
//
// The check is lexical and errs on the side of refusing. Quoted literals and
// identifiers ('…', "…", […], `…`) and comments are skipped; what remains must
// be one statement (a trailing ";" is allowed) that opens with SELECT or WITH
// and holds none of the words that change data or the schema, or that
// control transactions (INSERT, UPDATE, DELETE, INTO, CREATE, EXECUTE, …).
// An unterminated literal or comment is refused. REPLACE alone is the string
// function; its writing form needs INTO, which is refused.
//
// What the lexer cannot see is a selectable stored procedure of the trade
// database that writes inside itself: the trade database's own rights have
// to cover that.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace report {

NR_DECLARE_EXCEPTION(EReportStatementRefused, rtl::Exception);

// Why the text is not a read-only query; empty when it is one.
std::string ReadOnlySqlFault(std::string_view sql);

// Raises EReportStatementRefused with the message shown for the expression
// unless the text is a read-only query.
void RequireReadOnlySql(std::string_view sql);

}  // namespace report
