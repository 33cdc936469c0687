/*
 * Supplies the parts of a SQLite connection that sit above plain statement execution. URIs are
 * taken apart and put together, names are quoted, and the insert, update and delete helpers build
 * SQL text that goes to ExecSQLParams or SelectValue with bound values. A transaction is tracked
 * in txState_ (0 none, 1 open, 2 marked to commit, 3 failed), and the connection lock is held from
 * BeginTransaction to EndTransaction, so each successful begin needs its end. Table descriptions
 * are cached in tableInfo_ until ExecDDL clears them. TSqDbInterface owns a clone of a connection
 * and forwards the plug-in calls to these same methods.
 */
#include "data/sqlite/sq_connection.h"

#include <algorithm>

#include "core/streams/fixed_stream.h"
#include "core/streams/ps_mem_stream.h"
#include "data/sqlite/str_builder.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "platform/rtl/hex_digit.h"

namespace data {

namespace {


// A "%" without two hexadecimal digits after it stays as it is.
std::string PercentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The length test makes sure that both digits exist: in "%41" i is 0 and 2 is still below
        // the size of 3.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = rtl::HexDigitValue(s[i + 1]);
            int lo = rtl::HexDigitValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%41" gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not looked at
                // again, so "%2541" becomes "%41" and not "A".
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Blanks, control bytes below 33, bytes from 128 up and "%" itself are encoded in every case, so
// "a b" becomes "a%20b" and UTF-8 letters are written byte by byte. The caller adds in extra the
// separators that have a meaning in its part of the URI.
std::string PercentEncode(std::string_view s, std::string_view extra)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // The unsigned value is needed for the range test and for the shift below, since a plain
        // char may be negative from 128 up.
        auto b = static_cast<unsigned char>(c);
        if (b <= 32 || b >= 128 || c == '%' || extra.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string FilePathToUri(std::string_view path)
{
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    bool network = p.size() >= 2 && p[0] == '/' && p[1] == '/';
    std::string collapsed;
    for (size_t i = 0; i < p.size(); ++i) {
        // Runs of slashes shrink to one, except for the second slash of a network path, which
        // marks it as such.
        if (p[i] == '/' && !collapsed.empty() && collapsed.back() == '/' && !(network && i == 1)) continue;
        collapsed += p[i];
    }
    bool drive = collapsed.size() > 2 && collapsed[1] == ':';
    // A drive path gets a leading slash, so C:\data\a.db becomes /C:/data/a.db. A network path
    // \\srv\share becomes ///srv/share.
    if (network || drive) collapsed.insert(collapsed.begin(), '/');
    return PercentEncode(collapsed, "#?");
}

std::string Lower(std::string_view s) { return rtl::text::Lower(s); }

// The separator goes either between the lines or, with afterEvery, behind each one: "a" and "b"
// give "a", sep, "b" in the first case and one more sep at the end in the second. The flag first,
// rather than a test for empty output, gives an empty first line its separator as well.
std::string JoinLines(std::initializer_list<std::string_view> lines, char sep, bool afterEvery)
{
    TStrBuilderRec b;
    bool first = true;
    for (auto line : lines) {
        if (!afterEvery && !first) TStrBuilder::Append(b, std::string_view(&sep, 1));
        TStrBuilder::Append(b, line);
        if (afterEvery) TStrBuilder::Append(b, std::string_view(&sep, 1));
        first = false;
    }
    return TStrBuilder::ToString(b);
}

// Releases the connection lock on scope exit unless dismissed.
class UnlockGuard {
public:
    explicit UnlockGuard(TSqConnection& c) : c_(&c) {}
    ~UnlockGuard()
    {
        if (c_) c_->Unlock();
    }
    // Leaves the lock held on scope exit; BeginTransaction uses this to pass it on to the open
    // transaction.
    void Dismiss() { c_ = nullptr; }

private:
    TSqConnection* c_;
};

}  // namespace

// ---- free functions ----

TUriComponents ParseSqliteUri(std::string_view text)
{
    TUriComponents c;
    size_t colon = text.find(':');
    std::string_view rest;
    // Text without a colon, or starting with one like ":memory:", has no schema and is taken as a
    // file path.
    if (colon == std::string_view::npos || colon == 0) {
        c.Schema = "file";
        rest = text;
    } else {
        c.Schema = std::string(text.substr(0, colon));
        rest = text.substr(colon + 1);
    }
    std::string_view query;
    // The query is cut off before anything is decoded, so an encoded question mark, %3F, stays
    // part of a file path.
    size_t q = rest.find('?');
    if (q != std::string_view::npos) {
        query = rest.substr(q);
        rest = rest.substr(0, q);
    }
    if (c.Schema == "file") {
        std::string path = PercentDecode(rest);
        if (rtl::text::Length(path) > 3 && path[0] == '/' && rtl::text::Mid(path, 2, 1) == ":") path.erase(0, 1);
        c.Path = std::move(path);
    } else if (c.Schema == "tcp") {
        std::string_view authority;
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            size_t slash = rest.find('/');
            authority = rest.substr(0, slash);
            if (slash != std::string_view::npos) c.Path = std::string(rest.substr(slash));
        } else {
            c.Path = std::string(rest);
        }
        size_t at = authority.find('@');
        std::string_view host = authority;
        if (at != std::string_view::npos) {
            c.User = std::string(authority.substr(0, at));
            host = authority.substr(at + 1);
        }
        size_t portAt = host.find(':');
        if (portAt != std::string_view::npos) {
            // A port that is no number throws; without a colon Port keeps its initial value.
            if (!rtl::TryStrToInt(host.substr(portAt + 1), c.Port)) throw rtl::Exception("Invalid port in URI " + std::string(text));
            host = host.substr(0, portAt);
        }
        c.Host = std::string(host);
    } else {
        throw rtl::Exception("Unknown URI schema: " + c.Schema);
    }
    if (!query.empty()) {
        // Items are split at "&" and "=" first and decoded afterwards, so encoded separators
        // survive: "a=x%26y" gives the name "a" and the value "x&y". An item without "=" becomes a
        // name with an empty value.
        for (const auto& item : rtl::text::Split(query.substr(1), '&')) {
            size_t eq = item.find('=');
            TUriParam p;
            p.Name = PercentDecode(std::string_view(item).substr(0, eq));
            if (eq != std::string::npos) p.Value = PercentDecode(std::string_view(item).substr(eq + 1));
            c.Params.push_back(std::move(p));
        }
    }
    return c;
}

std::string UriPercentDecode(std::string_view text) { return PercentDecode(text); }

std::string ComposeSqliteUri(const TUriComponents& c)
{
    std::string uri;
    if (c.Schema == "tcp") {
        uri = "tcp://";
        // Slash, colon and "@" are encoded in the user because they would otherwise end it early
        // or look like the start of the host or port.
        if (!c.User.empty()) uri += PercentEncode(c.User, "/:@") + "@";
        uri += PercentEncode(c.Host, "#?");
        if (c.Port != 0) uri += ":" + std::to_string(c.Port);
        if (!c.Path.empty()) {
            std::string path = FilePathToUri(c.Path);
            if (path[0] != '/') uri += "/";
            uri += path;
        }
    } else if (c.Schema == "file" || c.Schema.empty()) {
        uri = "file:" + FilePathToUri(c.Path);
    } else {
        throw ESqliteError("Unknown schema: " + c.Schema);
    }
    for (size_t i = 0; i < c.Params.size(); ++i) {
        uri += i == 0 ? "?" : "&";
        // The "=" is written for an empty value too, so a parameter "ro" without value comes out
        // as "ro=", which parses back to the same pair.
        uri += PercentEncode(c.Params[i].Name, "#&=") + "=" + PercentEncode(c.Params[i].Value, "#&=");
    }
    return uri;
}

// The first item with this exact name wins. If it has no "=", the result is empty text; def is
// used only when the name does not occur.
std::string GetUriOption(std::string_view uri, std::string_view name, std::string_view def)
{
    size_t q = uri.find('?');
    if (q == std::string_view::npos) return std::string(def);
    std::string query = PercentDecode(uri.substr(q + 1));
    for (const auto& item : rtl::text::Split(query, '&')) {
        size_t eq = item.find('=');
        if (std::string_view(item).substr(0, eq) == name)
            return eq == std::string::npos ? std::string() : item.substr(eq + 1);
    }
    return std::string(def);
}

// The comparison is case-sensitive, and among equal names the first one is found.
std::int32_t FindNamedItem(const TUriParamDynArray& params, std::string_view name)
{
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].Name == name) return static_cast<std::int32_t>(i);
    return -1;
}

std::string GetUriParam(const TUriParamDynArray& params, std::string_view name, std::string_view def)
{
    std::int32_t i = FindNamedItem(params, name);
    // A parameter that is present with an empty value gives that empty value, not def.
    return i < 0 ? std::string(def) : params[i].Value;
}

// Splits at the first dot: "temp.log" gives "temp" and "log", "a.b.c" gives "a" and "b.c". Without
// a dot the schema is set to "main" and the result is false, which tells the caller that the
// schema was not named.
bool SplitSchemaTable(std::string_view name, std::string& schema, std::string& table)
{
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        schema = "main";
        table = std::string(name);
        return false;
    }
    schema = std::string(name.substr(0, dot));
    table = std::string(name.substr(dot + 1));
    return true;
}

// Null comes back for null, empty and all-blank text alike, so callers need just one test for
// "nothing left". Otherwise the result points into the given text and lives as long as it does.
const char* SkipBlanks(const char* text)
{
    if (!text) return nullptr;
    while (*text && static_cast<unsigned char>(*text) <= 32) ++text;
    return *text ? text : nullptr;
}

VariantArray VarRecsToVariantArray(ArgList args)
{
    VariantArray values;
    values.reserve(args.size());
    for (const auto& a : args) values.push_back(core::VarRecToVariant(a));
    return values;
}

std::string QuoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, so a"b is written as "a""b" and remains one
        // identifier.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string QuoteQualifiedIdent(std::string_view name)
{
    std::string schema, table;
    // A name without schema is left unqualified instead of getting "main", so SQLite's own search
    // applies, which looks at temporary tables first.
    if (!SplitSchemaTable(name, schema, table)) return QuoteIdent(name);
    return QuoteIdent(schema) + "." + QuoteIdent(table);
}

// ---- table descriptions ----

TTableInfo TSqConnection::TableInfo(std::string_view table)
{
    std::string key = Lower(table);
    {
        std::lock_guard g(lock_);
        auto it = tableInfo_.find(key);
        if (it != tableInfo_.end()) return it->second;
    }
    // The description is read without holding lock_, so other threads can use the cache during the
    // query.
    TTableInfo fresh = GetTableInfo(table);
    std::lock_guard g(lock_);
    // If another thread has stored the same table in the meantime, emplace keeps that entry and it
    // is returned. The caller receives a copy, so clearing the cache later does not affect it.
    auto [it, inserted] = tableInfo_.emplace(key, std::move(fresh));
    return it->second;
}

void TSqConnection::InvalidateTableInfo()
{
    std::lock_guard g(lock_);
    tableInfo_.clear();
}

void TSqConnection::ClearTableInfoCache() { InvalidateTableInfo(); }

// Type and name are compared in lower case. A name without a dot is looked up in "main" only, so a
// temporary table has to be given as "temp.name".
bool TSqConnection::ObjectExists(std::string_view type, std::string_view name)
{
    std::string schema, table;
    SplitSchemaTable(name, schema, table);
    Variant v = SelectValue("select count(*) from " + QuoteIdent(schema) +
                                ".sqlite_schema where type = ? and lower(name) = ?",
                            VariantArray{Variant(Lower(type)), Variant(Lower(table))});
    return !v.IsEmpty() && !v.IsNull() && rtl::VarToInt64(v) == 1;
}

bool TSqConnection::ColumnExists(std::string_view table, std::string_view column)
{
    // The loop refers to a member of the returned temporary, which keeps that whole copy alive
    // until the loop ends.
    for (const auto& f : TableInfo(table).Fields)
        if (rtl::text::SameText(f.Name, column)) return true;
    return false;
}

std::string TSqConnection::GetPrimaryKey(std::string_view table, std::string_view separator)
{
    std::vector<const TTableFieldInfo*> keys;
    // The copy needs its own variable, because keys holds pointers into its Fields.
    TTableInfo info = TableInfo(table);
    for (const auto& f : info.Fields)
        if (f.PrimaryKeyIndex != 0) keys.push_back(&f);
    // Key order can differ from column order: for columns a, b with primary key (b, a), b has
    // index 1 and a has 2, so the result is "b,a". Index 0 means that a column is not in the key,
    // and a table without one gives empty text.
    std::stable_sort(keys.begin(), keys.end(),
                     [](auto* a, auto* b) { return a->PrimaryKeyIndex < b->PrimaryKeyIndex; });
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out += separator;
        out += keys[i]->Name;
    }
    return out;
}

void TSqConnection::GetTableNames(rtl::TStringList& list, std::string_view schema)
{
    auto rows = OpenPackedRowset("pragma " + QuoteIdent(schema.empty() ? "main" : schema) + ".table_list");
    while (rows->Next()) list.Add(rows->AsWideString(1));
}

void TSqConnection::Open(std::string_view uri) { Open(ParseSqliteUri(uri)); }

// ---- transactions ----

void TSqConnection::BeginTransaction(std::uint8_t kind)
{
    // This is tested before the lock is taken, so nothing has to be released. Kinds 2, 3 and 4
    // pick a locking mode below, and any other kind is a plain begin.
    if (kind == 0) throw ESqliteError("No transaction type to begin");
    std::uint8_t command = kTxBegin;
    switch (kind) {
    case 2: command = kTxBeginDeferred; break;
    case 3: command = kTxBeginImmediate; break;
    case 4: command = kTxBeginExclusive; break;
    default: break;
    }
    // The state is examined only under the lock, which the running transaction holds until it
    // ends. If the state test or the begin command throws, the guard gives the lock back and
    // txState_ is not changed.
    Lock();
    UnlockGuard guard(*this);
    if (txState_ != 0) throw ESqliteError("Already in transaction");
    Transaction(command, true);
    // Set only after the begin command has worked. The lock stays held from here on, until
    // EndTransaction.
    txState_ = 1;
    guard.Dismiss();
}

// Only records the decision; the commit itself runs in EndTransaction.
void TSqConnection::MarkSucceeded()
{
    if (txState_ == 3) throw ESqliteError("Can not mark failed transaction as succeeded");
    txState_ = 2;
}

void TSqConnection::EndTransaction()
{
    // This throw has to come before the guard is made, since without a transaction there is no
    // lock to release.
    if (txState_ == 0) throw ESqliteError("Не в транзакции");
    std::uint8_t state = txState_;
    // The state is cleared before any command runs, so the connection counts as outside a
    // transaction even if the commit fails. The guard then releases the lock taken by
    // BeginTransaction on every way out.
    txState_ = 0;
    UnlockGuard guard(*this);
    // A transaction that nobody marked as succeeded is undone. State 3 runs no command at all,
    // because CommitAndContinue has already tried the rollback.
    if (state == 1) {
        Transaction(kTxRollback, true);
    } else if (state == 2) {
        try {
            Transaction(kTxCommit, true);
        } catch (...) {
            // SQLite can leave the transaction open after a failed commit, for instance when the
            // database is busy, so it is rolled back. A second error is swallowed to let the
            // caller see the first one.
            try {
                Transaction(kTxRollback, false);
            } catch (...) {
            }
            throw;
        }
    }
}

void TSqConnection::CommitAndContinue()
{
    if (txState_ == 0) throw ESqliteError("Не в транзакции");
    // An earlier mark is dropped, so the work after this commit needs its own MarkSucceeded.
    txState_ = 1;
    try {
        Transaction(kTxCommitAndBegin, true);
    } catch (...) {
        try {
            Transaction(kTxRollback, false);
        } catch (...) {
        }
        // The failed state makes MarkSucceeded refuse, but EndTransaction still has to be called
        // to release the lock.
        txState_ = 3;
        throw;
    }
}

// ---- convenience forms ----

void TSqConnection::ExecDDL(std::string_view sql)
{
    ExecSQL(sql);
    // Cleared after the statement rather than before it, as another thread could otherwise put the
    // old columns back into the cache while it runs.
    InvalidateTableInfo();
}

// SQLite treats the carriage return as white space, so the last word of a line does not merge with
// the first of the next.
void TSqConnection::ExecDDL(std::initializer_list<std::string_view> lines) { ExecDDL(JoinLines(lines, '\r', false)); }

std::int64_t TSqConnection::ExecSQLParams(std::string_view sql, ArgList args)
{
    return ExecSQLParams(sql, VarRecsToVariantArray(args), nullptr);
}

std::int64_t TSqConnection::ExecSQLParams(std::initializer_list<std::string_view> lines, ArgList args)
{
    return ExecSQLParams(JoinLines(lines, '\r', false), args);
}

NamedParams TSqConnection::SelectPropList(std::initializer_list<std::string_view> lines, const NamedParams& named)
{
    return SelectPropList(std::vector<std::string>(lines.begin(), lines.end()), named);
}

NamedParams TSqConnection::SelectPropList(const rtl::TStringList& lines, const NamedParams& named)
{
    std::vector<std::string> copy;
    for (int i = 0; i < lines.Count(); ++i) copy.push_back(lines.Strings(i));
    return SelectPropList(copy, named);
}

void TSqConnection::ExecScript(const std::vector<std::string>& lines, const NamedParams& named, core::TByteSlice& output)
{
    TStrBuilderRec b;
    // Each line ends with its own line feed, so a "--" comment in one line does not swallow the
    // next.
    for (const auto& line : lines) TStrBuilder::AppendLF(TStrBuilder::Append(b, line));
    ExecScript(TStrBuilder::ToString(b), named, output);
}

NamedParams TSqConnection::SelectPropList(std::uint8_t kind, const std::vector<std::string>& script, const NamedParams& named)
{
    // The begin stands outside the try block: if it fails, there is no transaction to end.
    BeginTransaction(kind);
    NamedParams result;
    try {
        result = SelectPropList(script, named);
    } catch (...) {
        // Ending without a mark rolls back. An error in doing so is dropped in favour of the one
        // that stopped the script.
        try {
            EndTransaction();
        } catch (...) {
        }
        throw;
    }
    MarkSucceeded();
    // The commit comes before the return, so a failing commit throws and the caller never gets
    // results that were not stored.
    EndTransaction();
    return result;
}

// For fields a and b this builds: insert into "t"("a", "b") values (?, ?) returning _rowid_. The
// values must match the fields in number and order. The new row id is the result, so the table has
// to have one, which rules out WITHOUT ROWID tables.
std::int64_t TSqConnection::Insert(std::string_view table, const std::vector<std::string>& fields, const VariantArray& values)
{
    TStrBuilderRec b;
    TStrBuilder::Append3(b, "insert into ", QuoteQualifiedIdent(table), "(");
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) TStrBuilder::Append(b, ", ");
        TStrBuilder::Append(b, QuoteIdent(fields[i]));
    }
    TStrBuilder::Append(b, ") values (");
    TStrBuilder::AppendRepeatSep(b, "?", ", ", static_cast<std::int32_t>(fields.size()));
    TStrBuilder::Append(b, ") returning _rowid_");
    return rtl::VarToInt64(SelectValue(TStrBuilder::ToString(b), values, nullptr));
}

std::int64_t TSqConnection::Insert(std::string_view table, ArgList namesAndValues)
{
    std::vector<std::string> fields;
    VariantArray values;
    // Arguments come in pairs of name and value. A last name without a value is ignored: with
    // three arguments the loop stops at i = 2.
    for (size_t i = 0; i + 1 < namesAndValues.size(); i += 2) {
        fields.push_back(core::VarRecToStr(namesAndValues[i]));
        values.push_back(core::VarRecToVariant(namesAndValues[i + 1]));
    }
    return Insert(table, fields, values);
}

std::int64_t TSqConnection::Insert(std::string_view table, const NamedParams& list)
{
    std::vector<std::string> fields;
    VariantArray values;
    for (std::int32_t i = 0; list && i < list->Count(); ++i) {
        fields.push_back(list->KeyAtIndex(i));
        values.push_back(list->ValueAtIndex(i));
    }
    return Insert(table, fields, values);
}

// The ArgList forms here turn their arguments into positional values in the same order; nullptr
// says that there are no named ones.
Variant TSqConnection::SelectValue(std::string_view sql, ArgList args)
{
    return SelectValue(sql, VarRecsToVariantArray(args), nullptr);
}

VariantArray TSqConnection::SelectRow(std::string_view sql, ArgList args)
{
    return SelectRow(sql, VarRecsToVariantArray(args), nullptr);
}

NamedParams TSqConnection::SelectPropLists(std::string_view sql, ArgList args)
{
    return SelectPropLists(sql, VarRecsToVariantArray(args), nullptr);
}

IntfPtr<ISqRowset> TSqConnection::OpenPackedRowset(std::string_view sql, ArgList args)
{
    return OpenPackedRowset(sql, VarRecsToVariantArray(args), nullptr);
}

bool TSqConnection::Delete(std::string_view table, std::string_view condition, const VariantArray& positional)
{
    std::string sql = "delete from " + QuoteQualifiedIdent(table);
    // The condition goes into the SQL as it is, with its parameters bound separately. An empty one
    // leaves out the where clause, so every row of the table is deleted.
    if (!condition.empty()) sql += " where " + std::string(condition);
    return ExecSQLParams(sql, positional, nullptr) > 0;
}

bool TSqConnection::Delete(std::string_view table, std::string_view condition, const NamedParams& named)
{
    std::string sql = "delete from " + QuoteQualifiedIdent(table);
    if (!condition.empty()) sql += " where " + std::string(condition);
    return ExecSQLParams(sql, VariantArray{}, named) > 0;
}

std::int64_t TSqConnection::ExecPrepared(StmtHandle stmt, ArgList args)
{
    return ExecPrepared(stmt, VarRecsToVariantArray(args), nullptr);
}

// Zero entries are skipped, so a partly filled array can be passed. The array is not changed, and
// its handles must not be used afterwards.
void TSqConnection::FreeStmts(StmtHandle* stmts, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (stmts[i] != 0) FreeStmt(stmts[i]);
}

bool TSqConnection::UpdateRow(std::string_view table, const std::vector<std::string>& fields, const VariantArray& values,
                              std::string_view keyColumn, const Variant& keyValue)
{
    TStrBuilderRec b;
    TStrBuilder::Append3(b, "update ", QuoteQualifiedIdent(table), " set ");
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) TStrBuilder::Append(b, ", ");
        TStrBuilder::Append2(b, QuoteIdent(fields[i]), " = ?");
    }
    // "is" is used instead of "=" so that a NULL key finds the rows whose key is NULL; a
    // comparison with "=" would match none.
    TStrBuilder::Append3(b, " where ", QuoteIdent(keyColumn), " is ?");
    VariantArray params = values;
    // The key's placeholder is the last one in the statement, so its value has to follow those of
    // the fields: with two fields it is the third parameter.
    params.push_back(keyValue);
    return ExecSQLParams(TStrBuilder::ToString(b), params, nullptr) > 0;
}

bool TSqConnection::UpdateByKey(std::string_view table, const NamedParams& list, const Variant& keyValue,
                                std::string_view keyColumn)
{
    std::vector<std::string> fields;
    VariantArray values;
    for (std::int32_t i = 0; list && i < list->Count(); ++i) {
        fields.push_back(list->KeyAtIndex(i));
        values.push_back(list->ValueAtIndex(i));
    }
    // Key column and key value change places here: UpdateRow takes the column first, while this
    // method takes the value first.
    return UpdateRow(table, fields, values, keyColumn, keyValue);
}

// ---- plug-in interface ----

namespace {

// Owns its connection, so that connection is destroyed together with this object.
class TSqDbInterface final : public rtl::TInterfacedObject<ISqDb> {
public:
    explicit TSqDbInterface(std::unique_ptr<TSqConnection> c) : c_(std::move(c)) {}

    std::string GetEngineName() override { return "sqlite3"; }
    std::string GetEngineVersion() override { return c_->GetVersion(); }
    bool TableExists(std::string_view name) override { return c_->TableExists(name); }
    std::string GetPrimaryKey(std::string_view table) override { return c_->GetPrimaryKey(table, ","); }
    bool IndexExists(std::string_view name) override { return c_->IndexExists(name); }
    bool ColumnExists(std::string_view table, std::string_view column) override { return c_->ColumnExists(table, column); }
    void BeginTransaction() override { c_->BeginTransaction(1); }
    void Commit() override
    {
        // The order matters: without the mark, EndTransaction would roll back, and that is exactly
        // how Rollback below works.
        c_->MarkSucceeded();
        c_->EndTransaction();
    }
    void Rollback() override { c_->EndTransaction(); }
    void ExecDDL(std::string_view sql) override { c_->ExecDDL(sql); }
    std::int32_t ExecSQL(std::string_view sql, const NamedParams& named) override
    {
        return static_cast<std::int32_t>(c_->ExecSQLParams(sql, named));
    }
    Variant Insert(std::string_view table, const NamedParams& values) override
    {
        return Variant(static_cast<long long>(c_->Insert(table, values)));
    }
    void UpdateByKey(std::string_view table, const NamedParams& values, const Variant& key,
                     std::string_view keyColumn) override
    {
        c_->UpdateByKey(table, values, key, keyColumn);
    }
    void UpdateByOid(std::string_view table, const Variant& key, const NamedParams& values) override
    {
        // "oid" is one of SQLite's names for the row id, unless the table declares a column of
        // that name itself.
        c_->UpdateByKey(table, values, key, "oid");
    }
    void DeleteByOid(std::string_view table, const Variant& key) override
    {
        c_->ExecSQLParams("delete from " + QuoteQualifiedIdent(table) + " where oid=?", VariantArray{key});
    }
    Variant SelectValue(std::string_view sql, const NamedParams& named) override { return c_->SelectValue(sql, named); }
    NamedParams SelectPropLists(std::string_view sql, const NamedParams& named) override
    {
        return c_->SelectPropLists(sql, named);
    }
    NamedParams SelectByOid(std::string_view table, const Variant& key) override
    {
        return c_->SelectPropLists("select * from " + QuoteQualifiedIdent(table) + " where oid=?", VariantArray{key});
    }
    IntfPtr<ISqRowset> OpenPackedRowset(std::string_view sql, const NamedParams& named) override
    {
        return c_->OpenPackedRowset(sql, named);
    }
    rtl::TDateTime ToDateTime(const Variant& value) override { return VariantToDateTime(value); }

private:
    std::unique_ptr<TSqConnection> c_;
};

}  // namespace

// Each call makes a new clone and hands its ownership to the returned object, so the transaction
// state of this connection is not shared with it.
IntfPtr<ISqDb> TSqConnection::GetInterface() { return IntfPtr<ISqDb>(new TSqDbInterface(Clone())); }

// Gives direct access to the buffer of the two memory streams known here and null for any other
// stream, so callers need a way of their own for that case. The pointer belongs to the stream and
// can become invalid when the stream grows.
char* StreamMemory(rtl::TStream& s)
{
    if (auto* m = dynamic_cast<rtl::TMemoryStream*>(&s)) return m->Memory();
    if (auto* m = dynamic_cast<core::TpsMemStream*>(&s)) return m->Memory();
    return nullptr;
}

const char* StreamReadableMemory(rtl::TStream& s)
{
    // A fixed stream is offered only for reading, which is why it is handled here and not in
    // StreamMemory.
    if (auto* f = dynamic_cast<core::TFixedStream*>(&s)) return f->Data();
    return StreamMemory(s);
}

}  // namespace data
