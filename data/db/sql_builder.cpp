// Statement builder, table command, literal helpers and transaction GUIDs.
#include "data/db/sql_builder.h"

#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/db/db_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "platform/rtl/hex_digit.h"

namespace data {

namespace {

std::string Pad(int value, int width)
{
    std::string s = std::to_string(value);
    return s.size() < static_cast<std::size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

// yyyy-mm-dd hh:nn:ss[.zzz]
std::string DateTimeText(rtl::TDateTime value, bool withMilliseconds)
{
    const rtl::DateParts d = rtl::DecodeDate(value);
    const rtl::TimeParts t = rtl::DecodeTime(value);
    std::string s = Pad(d.year, 4) + "-" + Pad(d.month, 2) + "-" + Pad(d.day, 2) + " " + Pad(t.hour, 2) + ":" +
                    Pad(t.minute, 2) + ":" + Pad(t.second, 2);
    if (withMilliseconds) s += "." + Pad(t.msec, 3);
    return s;
}

// A number's text with "." as its decimal point whatever the locale. A
// value that is no finite number has no SQL literal: its text ("NAN",
// "INF") would be read as a name.
std::string WithDecimalPoint(std::string text)
{
    const std::string& sep = rtl::DefaultFormatSettings().decimalSeparator;
    if (sep != ".") {
        const auto at = text.find(sep);
        if (at != std::string::npos) text.replace(at, sep.size(), ".");
    }
    return text;
}

void CheckFinite(double value)
{
    if (!std::isfinite(value)) db::DatabaseError("Значение не является конечным числом");
}

std::string QuotedDoubled(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

bool IsKeyName(const std::vector<std::string>& keys, std::string_view name)
{
    for (const std::string& k : keys) {
        if (rtl::text::SameText(k, name)) return true;
    }
    return false;
}

std::string AsciiUpper(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}


}  // namespace

// ---------------------------------------------------------------------------
// Builder

std::string TAbstractSqlStatementBuilder::BoolValStr(std::string_view, bool value) { return value ? "1" : "0"; }

std::string TAbstractSqlStatementBuilder::DateTimeLiteral(std::string_view, rtl::TDateTime value)
{
    return "'" + DateTimeText(value, true) + "'";
}

std::string TAbstractSqlStatementBuilder::QuoteTableName(std::string_view tableName) { return std::string(tableName); }

std::string TAbstractSqlStatementBuilder::QuoteFieldName(std::string_view, std::string_view fieldName)
{
    return std::string(fieldName);
}

void TAbstractSqlStatementBuilder::Clear()
{
    names_.clear();
    values_.clear();
    raw_.clear();
}

std::int32_t TAbstractSqlStatementBuilder::IndexOf(std::string_view fieldName) const
{
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (rtl::text::SameText(names_[i], fieldName)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void TAbstractSqlStatementBuilder::SetValue(std::string_view fieldName, const rtl::Variant& value)
{
    const std::int32_t i = IndexOf(fieldName);
    if (i >= 0) {
        values_[static_cast<std::size_t>(i)] = value;
        raw_[static_cast<std::size_t>(i)] = false;
        return;
    }
    names_.emplace_back(fieldName);
    values_.push_back(value);
    raw_.push_back(false);
}

void TAbstractSqlStatementBuilder::SetRawValue(std::string_view fieldName, const rtl::Variant& value)
{
    SetValue(fieldName, value);
    raw_[static_cast<std::size_t>(IndexOf(fieldName))] = true;
}

std::string TAbstractSqlStatementBuilder::GetFieldName(std::int32_t index) const
{
    if (index < 0 || index >= GetFieldCount()) throw rtl::ERangeError("Field index out of range");
    return names_[static_cast<std::size_t>(index)];
}

std::string TAbstractSqlStatementBuilder::ValStr(std::string_view tableName, const rtl::Variant& value, bool raw)
{
    if (raw) return rtl::VarToStr(value);
    if (value.IsEmpty() || value.IsNull()) return "NULL";
    switch (value.VType()) {
    case rtl::varSingle:
    case rtl::varDouble:
        CheckFinite(value.FloatValue());
        return WithDecimalPoint(rtl::VarToStr(value));
    case rtl::varCurrency: return WithDecimalPoint(rtl::VarToStr(value));
    case rtl::varDate: return DateTimeLiteral(tableName, value.DateValue());
    case rtl::varString:
    case rtl::varOleStr: return QuotedDoubled(value.StrValue());
    case rtl::varBoolean: return BoolValStr(tableName, value.BoolValue());
    default:
        if (rtl::VarIsOrdinal(value)) return rtl::VarToStr(value);
        // Arrays, interfaces and error codes have no literal; their text
        // would not be one either.
        db::DatabaseError("Значение типа " + rtl::VarTypeAsText(value.VType()) + " не может быть записано в SQL");
    }
}

std::string TAbstractSqlStatementBuilder::InsertStatement(std::string_view tableName)
{
    if (names_.empty()) return {};
    std::string names;
    std::string values;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (i) {
            names += ", ";
            values += ", ";
        }
        names += QuoteFieldName(tableName, names_[i]);
        values += ValStr(tableName, values_[i], raw_[i]);
    }
    return "insert into " + QuoteTableName(tableName) + "(" + names + ") values (" + values + ")";
}

std::string TAbstractSqlStatementBuilder::FieldCondition(std::string_view tableName, std::size_t i)
{
    const rtl::Variant& v = values_[i];
    std::string c = "(" + QuoteFieldName(tableName, names_[i]);
    if ((v.IsEmpty() || v.IsNull()) && !raw_[i]) c += " IS NULL";
    else c += " = " + ValStr(tableName, v, raw_[i]);
    return c + ")";
}

void TAbstractSqlStatementBuilder::UpdateStatementAndCondClause(std::string_view tableName, std::string_view keyNames,
                                                                std::string& updateSql, std::string& condition,
                                                                bool increment)
{
    const std::vector<std::string> keys = ExtractKeyNames(keyNames);
    updateSql = "update " + QuoteTableName(tableName) + " set ";
    condition.clear();
    bool first = true;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (!keys.empty() && IsKeyName(keys, names_[i])) {
            if (!condition.empty()) condition += " AND ";
            condition += FieldCondition(tableName, i);
            continue;
        }
        if (!first) updateSql += ", ";
        first = false;
        const std::string name = QuoteFieldName(tableName, names_[i]);
        updateSql += name + " = ";
        if (increment) updateSql += name + " + ";
        updateSql += ValStr(tableName, values_[i], raw_[i]);
    }
    if (!condition.empty()) updateSql += " where " + condition;
}

void TAbstractSqlStatementBuilder::UpdateStatement(std::string_view tableName, std::string_view keyNames,
                                                   std::string& sql, bool increment, std::string_view extraCondition)
{
    std::string condition;
    UpdateStatementAndCondClause(tableName, keyNames, sql, condition, increment);
    if (extraCondition.empty()) return;
    if (!condition.empty()) sql += " AND (" + std::string(extraCondition) + ")";
    else sql += " WHERE " + std::string(extraCondition);
}

std::string TAbstractSqlStatementBuilder::KeyCondition(std::string_view tableName, std::string_view keyNames)
{
    const std::vector<std::string> keys = ExtractKeyNames(keyNames);
    std::string condition;
    std::size_t matched = 0;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (!keys.empty() && !IsKeyName(keys, names_[i])) continue;
        ++matched;
        if (!condition.empty()) condition += " AND ";
        condition += FieldCondition(tableName, i);
    }
    if (!keys.empty() && matched < keys.size()) throw rtl::Exception("Not all key fields set");
    return condition;
}

void TAbstractSqlStatementBuilder::InsertOrUpdateStatements(std::string_view tableName, std::string_view keyNames,
                                                            std::string& condition, std::string& updateSql,
                                                            std::string& insertSql, bool increment)
{
    condition.clear();
    updateSql.clear();
    insertSql.clear();
    if (names_.empty()) return;
    insertSql = InsertStatement(tableName);
    UpdateStatementAndCondClause(tableName, keyNames, updateSql, condition, increment);
}

std::string TAbstractSqlStatementBuilder::DeleteStatement(std::string_view tableName, std::string_view keyNames,
                                                          std::string_view extraCondition)
{
    std::string condition = KeyCondition(tableName, keyNames);
    if (!extraCondition.empty()) {
        if (!condition.empty()) condition += " AND (" + std::string(extraCondition) + ")";
        else condition = std::string(extraCondition);
    }
    std::string sql = "delete from " + QuoteTableName(tableName);
    if (!condition.empty()) sql += " WHERE " + condition;
    return sql;
}

bool TSqlStatementBuilder::Exists(std::string_view) { throw rtl::Exception("Exists is not implemented"); }

void TSqlStatementBuilder::ExecTableUpdatingSQL(std::string_view)
{
    throw rtl::Exception("ExecTableUpdatingSQL is not implemented");
}

// ---------------------------------------------------------------------------
// Command

bool TSqlCommand::ExistsByKeys(std::string_view keyNames) { return Exists(KeyCondition(tableName_, keyNames)); }

void TSqlCommand::InsertOrUpdate(std::string_view keyNames)
{
    // Without keys the row test would match the whole table and the update
    // would overwrite every row.
    if (ExtractKeyNames(keyNames).empty()) throw rtl::Exception("Не заданы ключевые поля");
    std::string condition, updateSql, insertSql;
    InsertOrUpdateStatements(tableName_, keyNames, condition, updateSql, insertSql, false);
    if (insertSql.empty()) return;
    if (Exists(condition)) ExecSQL(updateSql);
    else ExecSQL(insertSql);
}

void TSqlCommand::Insert()
{
    const std::string sql = InsertStatement(tableName_);
    if (!sql.empty()) ExecSQL(sql);
}

void TSqlCommand::Update(std::string_view keyNames, std::string_view extraCondition)
{
    std::string sql;
    UpdateStatement(tableName_, keyNames, sql, false, extraCondition);
    ExecSQL(sql);
}

void TSqlCommand::UpdateEx(std::string_view keyNames, std::string_view extraCondition)
{
    std::string sql;
    UpdateStatement(tableName_, keyNames, sql, true, extraCondition);
    ExecSQL(sql);
}

void TSqlCommand::Delete(std::string_view keyNames, std::string_view extraCondition)
{
    ExecSQL(DeleteStatement(tableName_, keyNames, extraCondition));
}

std::vector<std::string> ExtractKeyNames(std::string_view keyNames)
{
    std::vector<std::string> keys;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= keyNames.size(); ++i) {
        if (i == keyNames.size() || keyNames[i] == ',' || keyNames[i] == ';') {
            std::string part = rtl::text::Trim(keyNames.substr(start, i - start));
            if (!part.empty()) keys.push_back(std::move(part));
            start = i + 1;
        }
    }
    return keys;
}

std::string JoinKeyNames(const std::vector<std::string>& keys)
{
    std::string s;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) s += ';';
        s += keys[i];
    }
    return s;
}

bool SqlCmdExists(TSqlCommand& command, const std::vector<std::string>& keys)
{
    return command.ExistsByKeys(JoinKeyNames(keys));
}

void SqlCmdUpdateByKeys(TSqlCommand& command, const std::vector<std::string>& keys, std::string_view extraCondition)
{
    command.Update(JoinKeyNames(keys), extraCondition);
}

void SqlCmdUpdateByKeysEx(TSqlCommand& command, const std::vector<std::string>& keys,
                          std::string_view extraCondition)
{
    command.UpdateEx(JoinKeyNames(keys), extraCondition);
}

// ---------------------------------------------------------------------------
// Literals

std::string SqlStringLiteral(std::string_view text, bool nullIfEmpty)
{
    if (text.empty()) return nullIfEmpty ? "NULL" : "''";
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "''";
        else if (c == '\0') out += "#0";
        else out += c;
    }
    return out + "'";
}

std::string SqlIntLiteral(std::int64_t value) { return std::to_string(value); }

std::string SqlBoolLiteral(bool value) { return value ? "true" : "false"; }

std::string SqlNumLiteral(double value)
{
    CheckFinite(value);
    std::string s = WithDecimalPoint(rtl::FloatToStrF(value, rtl::FloatFormat::Fixed, 15, 9));
    const auto point = s.find('.');
    if (point != std::string::npos) {
        std::size_t end = s.size();
        while (end > point + 2 && s[end - 1] == '0') --end;
        s.resize(end);
    }
    return s;
}

std::string DateTimeToSQL(bool withMilliseconds, rtl::TDateTime value)
{
    return SqlStringLiteral(DateTimeText(value, withMilliseconds), false);
}

std::string SqlVariantLiteral(const rtl::Variant& value, bool numericBooleans, std::string_view errorMessage)
{
    if (value.IsEmpty() || value.IsNull()) return "NULL";
    switch (value.VType()) {
    case rtl::varSingle:
    case rtl::varDouble: return SqlNumLiteral(value.FloatValue());
    case rtl::varCurrency: return SqlNumLiteral(value.CurrencyValue().ToDouble());
    case rtl::varDate: return DateTimeToSQL(true, value.DateValue());
    case rtl::varString:
    case rtl::varOleStr: return SqlStringLiteral(value.StrValue(), false);
    case rtl::varBoolean:
        return numericBooleans ? (value.BoolValue() ? "1" : "0") : SqlBoolLiteral(value.BoolValue());
    default:
        if (rtl::VarIsOrdinal(value)) return SqlIntLiteral(value.IntValue());
        db::DatabaseError(std::string(errorMessage));
    }
}

std::string SqlConstLiteral(const core::TVarRec& argument, bool numericBooleans, std::string_view errorMessage)
{
    using K = core::TVarRec;
    switch (argument.vType) {
    case K::vtInteger:
    case K::vtInt64: return SqlIntLiteral(argument.vInt);
    case K::vtBoolean: return numericBooleans ? (argument.vInt ? "1" : "0") : SqlBoolLiteral(argument.vInt != 0);
    case K::vtChar: return SqlStringLiteral(core::VarRecToStr(argument), false);
    case K::vtString:
    case K::vtAnsiString:
    case K::vtPChar: return SqlStringLiteral(argument.vText, false);
    case K::vtExtended: return SqlNumLiteral(argument.vExtended);
    case K::vtCurrency: return SqlNumLiteral(argument.vCurrency.ToDouble());
    case K::vtVariant: {
        const rtl::Variant& v = argument.vVariant;
        if (v.IsEmpty() || v.IsNull()) return "NULL";
        std::string text;
        try {
            text = rtl::VarToStr(v);
        } catch (const rtl::EVariantError&) {
            db::DatabaseError("Unable to convert to SQL literal");
        }
        return SqlStringLiteral(text, false);
    }
    default: db::DatabaseError(std::string(errorMessage));
    }
}

std::string SetSQLOrderByClause(std::string_view sql, std::string_view orderBy)
{
    if (rtl::text::Trim(orderBy).empty()) return std::string(sql);
    const std::size_t at = AsciiUpper(sql).find("ORDER BY");
    std::string head(at == std::string::npos ? sql : sql.substr(0, at));
    return head + " ORDER BY " + std::string(orderBy);
}

// ---------------------------------------------------------------------------
// Transaction GUIDs

std::string GUID2TxGuid(const rtl::Guid& guid, int style)
{
    const bool braces = style == 0 || style == 1;
    const char* sep = style == 3 ? "" : "-";
    const char* x8 = style == 1 ? "%08X" : "%08x";
    const char* x4 = style == 1 ? "%04X" : "%04x";
    const char* x2 = style == 1 ? "%02X" : "%02x";
    char buf[16];
    std::string s = braces ? "{" : "";
    std::snprintf(buf, sizeof buf, x8, guid.data1);
    s += buf;
    s += sep;
    std::snprintf(buf, sizeof buf, x4, guid.data2);
    s += buf;
    s += sep;
    std::snprintf(buf, sizeof buf, x4, guid.data3);
    s += buf;
    s += sep;
    for (int i = 0; i < 8; ++i) {
        std::snprintf(buf, sizeof buf, x2, guid.data4[static_cast<std::size_t>(i)]);
        s += buf;
        if (i == 1) s += sep;
    }
    if (braces) s += "}";
    return s;
}

rtl::Guid TxGuid2GUID(std::string_view text)
{
    const std::string invalid = "Invalid tx guid: " + std::string(text);
    const bool braced = text.size() == 38 && text.front() == '{' && text.back() == '}';
    if (text.size() != 36 && text.size() != 32 && !braced) throw rtl::Exception(invalid);
    std::size_t pos = braced ? 1 : 0;
    auto at = [&](std::size_t i) -> char { return i < text.size() ? text[i] : '\0'; };
    auto pair = [&]() -> std::uint32_t {
        const char a = at(pos);
        if (a == '\0' || a == '}') throw rtl::Exception("unexpected end of guid");
        if (rtl::HexDigitValue(a) < 0) throw rtl::Exception(invalid);
        const char b = at(pos + 1);
        if (b == '\0' || b == '}') throw rtl::Exception("unexpected end of guid");
        if (rtl::HexDigitValue(b) < 0) throw rtl::Exception("Invalid character in txguid: " + std::string(1, b));
        pos += 2;
        return static_cast<std::uint32_t>(rtl::HexDigitValue(a) * 16 + rtl::HexDigitValue(b));
    };
    auto dash = [&] {
        if (at(pos) == '-') ++pos;
    };
    rtl::Guid g;
    for (int i = 0; i < 4; ++i) g.data1 = (g.data1 << 8) | pair();
    dash();
    g.data2 = static_cast<std::uint16_t>((pair() << 8) | pair());
    dash();
    g.data3 = static_cast<std::uint16_t>((pair() << 8) | pair());
    dash();
    for (int i = 0; i < 8; ++i) {
        g.data4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pair());
        if (i == 1) dash();
    }
    if (braced) {
        if (at(pos) != '}') throw rtl::Exception(invalid);
        ++pos;
    }
    if (pos != text.size()) throw rtl::Exception(invalid);
    return g;
}

std::string NewTxGuid(int style)
{
    std::uint8_t b[16];
    std::size_t got = 0;
    while (got < sizeof b) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw rtl::EOSError("getrandom failed", errno);
        }
        got += static_cast<std::size_t>(n);
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    rtl::Guid g;
    g.data1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    g.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    g.data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) g.data4[static_cast<std::size_t>(i)] = b[8 + i];
    return GUID2TxGuid(g, style);
}

std::string NewTxGuidLiteral(int style) { return "'" + NewTxGuid(style) + "'"; }

}  // namespace data
