// Small helpers the Firebird units share: the SQL trace, identifier
// quoting, the token splitter, list joining and the conversion of caller
// arguments into dynamic values.
//
// The SQL trace is a developer's aid: the statement, the event alerter and
// the coordinator write "PREPARE: …", "EXEC: …", "EVENT …" lines to it. It
// goes to a sink the process sets (a debugger hook or a test); with none
// set the lines are dropped. It never carries parameter values, parameter
// blocks or passwords.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/db/db_error.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"

namespace data {

// The data-access framework's error: what the Firebird units raise for
// misuse; EInterbaseError derives from it.
using db::EDatabaseError;

using SqlTraceSink = std::function<void(const std::string& line)>;
// Sets the sink (empty: lines dropped) and returns the previous one.
SqlTraceSink SetSqlTraceSink(SqlTraceSink sink);
// Lines reach the sink with every string literal after the word PASSWORD
// (CREATE USER, ALTER USER, CREATE DATABASE …) replaced by '***'.
void SqlLog(const std::string& text);
std::string MaskSqlPasswords(std::string_view sql);
// The text with "%s" replaced by the argument ("PREPARE: %s").
void SqlLog(std::string_view format, std::string_view argument);

// "name" with every inner double quote doubled; always quoted (the one
// quoting of the data-set layer serves Firebird's SQL too).
using db::QuoteIdent;

// The characters from position (1-based, in/out) up to the next separator;
// position moves past it. At the end of the text the token is empty.
std::string strtok(char separator, std::string_view text, int& position);

// The separator when text is not empty, else "".
std::string MayBeSep(std::string_view text, std::string_view separator);

// One caller argument as a value a statement can bind; an interface value
// has no database counterpart and raises EDatabaseError(errorMessage).
rtl::Variant VRecToVariant(const rtl::Variant& argument, const std::string& errorMessage);

}  // namespace data
