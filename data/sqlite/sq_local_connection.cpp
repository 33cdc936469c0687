#include "data/sqlite/sq_local_connection.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/streams/fixed_stream.h"
#include "core/streams/ps_mem_stream.h"
#include "data/sqlite/packed_record_set.h"
#include "data/sqlite/ru_collations.h"
#include "data/sqlite/sq_row.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "platform/db/sqlite_backup.h"
#include "platform/os/file_share.h"

namespace data {

namespace {

constexpr std::int64_t kBlobPiece = 65536;
constexpr std::int64_t kStackBlobBuffer = 2048;

const char* const kTxSql[6] = {"begin", "begin immediate", "begin deferred", "begin exclusive", "commit", "rollback"};

bool IsBlankOrSemicolon(char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; }

std::string_view SkipLeadingBlanks(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    return s.substr(i);
}

std::string_view SkipBlanksAndSemicolons(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsBlankOrSemicolon(s[i])) ++i;
    return s.substr(i);
}

// Finalizes on scope exit.
struct StmtGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StmtGuard() { sqlite3_finalize(stmt); }
};

// Resets and clears bindings on scope exit.
struct ResetGuard {
    sqlite3_stmt* stmt;
    ~ResetGuard()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

Variant ColumnToVariant(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: {
        std::int64_t v = sqlite3_column_int64(stmt, i);
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            return Variant(static_cast<int>(v));
        return Variant(static_cast<long long>(v));
    }
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return Variant::WideStr(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
        return rtl::VarArrayFromBytes(std::span<const std::uint8_t>(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
    }
    default: return Variant::Null();
    }
}

std::string ColumnNameOr(sqlite3_stmt* stmt, int i, const char* prefix)
{
    const char* name = sqlite3_column_name(stmt, i);
    if (name && *name) return name;
    return prefix + std::to_string(i + 1);
}

// The statement's current row into a list, creating it when missing.
void PutRowInto(sqlite3_stmt* stmt, NamedParams& list)
{
    if (!list) list = core::NewPropList();
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) list->Put(ColumnNameOr(stmt, i, "col_"), ColumnToVariant(stmt, i));
}

}  // namespace

// ---- binding ----

struct TSqLocalConnection::Binder {
    const VariantArray* positional = nullptr;
    const NamedParams* named = nullptr;
    ArgList args;
    bool argMode = false;
    size_t next = 0;

    static Binder Values(const VariantArray& positional, const NamedParams& named)
    {
        Binder b;
        b.positional = &positional;
        b.named = &named;
        return b;
    }
    static Binder Args(ArgList args)
    {
        Binder b;
        b.argMode = true;
        b.args = args;
        return b;
    }

    static void Check(sqlite3_stmt* stmt, int rc)
    {
        if (rc != SQLITE_OK) throw ESqliteError("", sqlite3_db_handle(stmt), rc);
    }

    static void BindText(sqlite3_stmt* stmt, int i, std::string_view s)
    {
        Check(stmt, sqlite3_bind_text64(stmt, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }

    static void BindVariant(sqlite3_stmt* stmt, int i, const Variant& v)
    {
        using namespace rtl;
        if (v.IsArray()) {
            if (VarArrayElementType(v) != varByte)
                throw ESqliteError("unsupported parameter variant type: " + std::to_string(v.VType()));
            auto b = VarArrayBytes(v);
            Check(stmt, b.empty() ? sqlite3_bind_zeroblob(stmt, i, 0)
                                  : sqlite3_bind_blob64(stmt, i, b.data(), b.size(), SQLITE_TRANSIENT));
            return;
        }
        switch (v.VType()) {
        case varEmpty:
        case varNull: Check(stmt, sqlite3_bind_null(stmt, i)); return;
        case varSingle:
        case varDouble: Check(stmt, sqlite3_bind_double(stmt, i, v.FloatValue())); return;
        case varCurrency:
            Check(stmt, sqlite3_bind_double(stmt, i, static_cast<double>(v.CurrencyValue().Raw()) / 10000.0));
            return;
        case varDate: BindText(stmt, i, DateTimeToSqliteStr(v.DateValue())); return;
        case varOleStr:
        case varString: BindText(stmt, i, v.StrValue()); return;
        case varBoolean: Check(stmt, sqlite3_bind_int(stmt, i, v.BoolValue() ? 1 : 0)); return;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64: Check(stmt, sqlite3_bind_int64(stmt, i, v.IntValue())); return;
        default: throw ESqliteError("unsupported parameter variant type: " + std::to_string(v.VType()));
        }
    }

    static void BindArg(sqlite3_stmt* stmt, int i, const core::TVarRec& a)
    {
        using core::TVarRec;
        switch (a.vType) {
        case TVarRec::vtInteger:
        case TVarRec::vtInt64: Check(stmt, sqlite3_bind_int64(stmt, i, a.vInt)); return;
        case TVarRec::vtBoolean: Check(stmt, sqlite3_bind_int(stmt, i, a.vInt != 0 ? 1 : 0)); return;
        case TVarRec::vtExtended: Check(stmt, sqlite3_bind_double(stmt, i, a.vExtended)); return;
        case TVarRec::vtCurrency:
            Check(stmt, sqlite3_bind_double(stmt, i, static_cast<double>(a.vCurrency.Raw()) / 10000.0));
            return;
        case TVarRec::vtVariant: BindVariant(stmt, i, a.vVariant); return;
        case TVarRec::vtChar:
        case TVarRec::vtString:
        case TVarRec::vtPChar:
        case TVarRec::vtAnsiString:
        case TVarRec::vtWideChar:
        case TVarRec::vtPWideChar:
        case TVarRec::vtWideString: BindText(stmt, i, core::VarRecToStr(a)); return;
        default: throw rtl::Exception(rtl::Format("Unsupported TVarRec type %d", {static_cast<int>(a.vType)}));
        }
    }

    void Bind(sqlite3_stmt* stmt)
    {
        int n = sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= n; ++i) {
            const char* name = sqlite3_bind_parameter_name(stmt, i);
            bool anonymous = !name || name[0] == '?';
            if (argMode) {
                if (!anonymous) throw ESqliteError("Only unnamed parameters allowed");
                if (next >= args.size()) throw ESqliteError("Indexed param " + std::to_string(next + 1) + " is not provided");
                BindArg(stmt, i, args[next++]);
            } else if (!anonymous) {
                Variant value;
                if (!named || !*named || !(*named)->Lookup(name + 1, value) || value.IsEmpty())
                    throw ESqliteError(std::string("Parameter `") + name + "` is absent");
                BindVariant(stmt, i, value);
            } else {
                if (!positional || next >= positional->size())
                    throw ESqliteError("Indexed param " + std::to_string(next + 1) + " is not provided");
                BindVariant(stmt, i, (*positional)[next++]);
            }
        }
    }

    // Binds the row's values to parameters 1..n by column type.
    static void BindRow(sqlite3_stmt* stmt, TRow& buffer, const std::uint8_t* row, std::int32_t n)
    {
        for (std::int32_t c = 0; c < n; ++c) {
            int i = c + 1;
            if (buffer.IsNull(row, c)) {
                Check(stmt, sqlite3_bind_null(stmt, i));
                continue;
            }
            std::int32_t tag = buffer.Columns()[c].ValueType;
            switch (tag) {
            case kTagInteger: Check(stmt, sqlite3_bind_int64(stmt, i, buffer.GetInt(row, c, 0))); break;
            case kTagFloat: Check(stmt, sqlite3_bind_double(stmt, i, buffer.GetFloat(row, c))); break;
            case kTagText: BindText(stmt, i, buffer.GetStrOrBytesAddr(row, c)); break;
            case kTagBlob: {
                auto b = buffer.GetStrOrBytesAddr(row, c);
                Check(stmt, sqlite3_bind_blob64(stmt, i, b.data(), b.size(), SQLITE_STATIC));
                break;
            }
            case kTagAny: BindVariant(stmt, i, buffer.Get(row, c)); break;
            case kTagDateTime: BindText(stmt, i, DateTimeToSqliteStr(buffer.GetDateTime(row, c))); break;
            case kTagDate: BindText(stmt, i, DateToSqliteStr(buffer.GetDateTime(row, c))); break;
            case kTagTime: BindText(stmt, i, TimeToSqliteStr(buffer.GetDateTime(row, c))); break;
            case kTagBoolean: Check(stmt, sqlite3_bind_int(stmt, i, buffer.GetBool(row, c) ? 1 : 0)); break;
            case kTagJulianDay: Check(stmt, sqlite3_bind_double(stmt, i, DateTimeToJulian(buffer.GetDateTime(row, c)))); break;
            case kTagUnixTime:
                Check(stmt, sqlite3_bind_int64(stmt, i, std::llround(DateTimeToUnixSeconds(buffer.GetDateTime(row, c)))));
                break;
            default: throw rtl::Exception("unsupported column type " + SqlValueTypeName(tag));
            }
        }
    }
};

// ---- opening and closing ----

TSqLocalConnection::~TSqLocalConnection()
{
    try {
        Close();
    } catch (...) {
    }
}

std::unique_ptr<TSqLocalConnection> TSqLocalConnection::Create() const { return std::make_unique<TSqLocalConnection>(); }

sqlite3* TSqLocalConnection::Handle()
{
    if (!db_) throw ESqliteError("Нет соединения с БД");
    return db_;
}

int TSqLocalConnection::Check(int rc, std::string_view message)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    throw ESqliteError(message, db_, rc);
}

void TSqLocalConnection::SetBusyTimeout(std::int32_t ms)
{
    sqlite3_busy_timeout(Handle(), ms < 0 ? 0x3FFFFFFF : ms);
}

void TSqLocalConnection::Open(const TUriComponents& components) { OpenWith(components, kOpenFullMutex); }

void TSqLocalConnection::OpenWith(const TUriComponents& components, int flags)
{
    if (db_) Close();
    uri_ = ComposeSqliteUri(components);
    flags |= kOpenUri;
    if (!(flags & kOpenNoMutex)) flags |= kOpenFullMutex;
    if (!(flags & (kOpenReadOnly | kOpenReadWrite))) {
        std::int32_t i = FindNamedItem(components.Params, "mode");
        std::string mode = i >= 0 ? components.Params[i].Value
                           : (!components.Path.empty() && components.Path != ":memory:") ? "rwc"
                                                                                          : "memory";
        if (mode == "rw") flags |= kOpenReadWrite;
        else if (mode == "ro") flags |= kOpenReadOnly;
        else if (mode == "memory") flags |= kOpenReadWrite | kOpenMemory;
        else flags |= kOpenReadWrite | kOpenCreate;
    }
    // SQLite would create the file readable by every user; station data
    // hold card numbers, so a new file is made for the owner and the
    // station's group first (journal and WAL files take its bits).
    if ((flags & kOpenCreate) && !(flags & kOpenMemory) && !components.Path.empty() && components.Path != ":memory:")
        os::CreateStationFileIfMissing(components.Path);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri_.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw ESqliteError("Не удалось создать соединение с " + uri_ + " (код ошибки: " + std::to_string(rc) + ", " +
                           sqlite3_errstr(rc) + ")");
    }
    db_ = db;
    try {
        mutex_ = sqlite3_db_mutex(db_);
        std::int32_t timeout = 30000;
        if (!rtl::TryStrToInt(GetUriOption(uri_, "busy_timeout_ms", "30000"), timeout)) timeout = 30000;
        if (timeout != 0) SetBusyTimeout(timeout);
        Check(RegisterRuTextFunctions(db_));
        for (int k = 0; k < 6; ++k)
            Check(sqlite3_prepare_v3(db_, kTxSql[k], -1, SQLITE_PREPARE_PERSISTENT, &txStmts_[k], nullptr));
        for (auto& handler : afterOpen_) handler(*this);
    } catch (...) {
        for (auto*& s : txStmts_) {
            sqlite3_finalize(s);
            s = nullptr;
        }
        sqlite3_close(db_);
        db_ = nullptr;
        mutex_ = nullptr;
        throw;
    }
}

void TSqLocalConnection::Close()
{
    if (!db_) return;
    InvalidateTableInfo();
    for (auto*& s : txStmts_) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    while (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr)) sqlite3_finalize(s);
    stmts_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
    mutex_ = nullptr;
}

std::string TSqLocalConnection::GetVersion() { return sqlite3_libversion(); }

std::unique_ptr<TSqConnection> TSqLocalConnection::Clone()
{
    if (sqlite3_threadsafe() != 1) throw rtl::Exception("Sqlite is not threadsafe, cloning is not allowed");
    auto copy = Create();
    copy->afterOpen_ = afterOpen_;
    copy->TSqConnection::Open(std::string_view(uri_));
    return copy;
}

void TSqLocalConnection::Lock()
{
    if (mutex_) sqlite3_mutex_enter(mutex_);
}

void TSqLocalConnection::Unlock()
{
    if (mutex_) sqlite3_mutex_leave(mutex_);
}

void TSqLocalConnection::Transaction(std::uint8_t command, bool check)
{
    Handle();
    auto run = [&](int slot) {
        int rc = sqlite3_step(txStmts_[slot]);
        sqlite3_reset(txStmts_[slot]);
        if (check) Check(rc);
        return rc;
    };
    if (command == kTxCommitAndBegin) {
        int rc = run(kTxCommit);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) run(kTxBeginImmediate);
        return;
    }
    if (command > kTxRollback) throw ESqliteError("Unknown transaction command " + std::to_string(command));
    run(command);
}

TTableInfo TSqLocalConnection::GetTableInfo(std::string_view table)
{
    std::string schema, name;
    bool qualified = SplitSchemaTable(table, schema, name);
    std::string sql = qualified ? "select cid, name, type, \"notnull\", dflt_value, pk from pragma_table_info(?1, ?2)"
                                : "select cid, name, type, \"notnull\", dflt_value, pk from pragma_table_info(?1)";
    StmtGuard g;
    Check(sqlite3_prepare_v2(Handle(), sql.c_str(), -1, &g.stmt, nullptr));
    Binder::BindText(g.stmt, 1, name);
    if (qualified) Binder::BindText(g.stmt, 2, schema);
    TTableInfo info;
    for (;;) {
        int rc = Check(sqlite3_step(g.stmt));
        if (rc != SQLITE_ROW) break;
        info.Exists = true;
        TTableFieldInfo f;
        auto text = [&](int col) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(g.stmt, col));
            return std::string(p ? p : "");
        };
        f.Name = text(1);
        f.TypeDecl = text(2);
        f.NotNull = sqlite3_column_int(g.stmt, 3) == 1;
        f.DefaultValue = text(4);
        f.PrimaryKeyIndex = sqlite3_column_int(g.stmt, 5);
        TDeclType t = ParseDeclType(f.TypeDecl);
        f.ValueType = t.tag;
        f.SubType = t.subType;
        f.Size = t.size;
        info.Fields.push_back(std::move(f));
    }
    return info;
}

// ---- statements of a text ----

namespace {

// Prepares the text statement by statement and calls f(stmt, isLast).
template <class F>
void ForEachStatement(TSqLocalConnection& c, std::string_view sql, F f)
{
    std::string_view rest = SkipLeadingBlanks(sql);
    while (!rest.empty()) {
        StmtGuard g;
        const char* tail = nullptr;
        c.Check(sqlite3_prepare_v3(c.Handle(), rest.data(), static_cast<int>(rest.size()), 0, &g.stmt, &tail));
        std::string_view after = SkipBlanksAndSemicolons(rest.substr(static_cast<size_t>(tail - rest.data())));
        if (g.stmt) f(g.stmt, after.empty());
        rest = after;
    }
}

}  // namespace

std::int64_t TSqLocalConnection::ExecSQL(std::string_view sql)
{
    std::string text(SkipLeadingBlanks(sql));
    char* error = nullptr;
    int rc = sqlite3_exec(Handle(), text.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    Check(rc);
    return sqlite3_changes(db_);
}

std::int64_t TSqLocalConnection::ExecSQLParams(std::string_view sql, const VariantArray& positional,
                                               const NamedParams& named)
{
    Binder b = Binder::Values(positional, named);
    std::int64_t changes = 0;
    ForEachStatement(*this, sql, [&](sqlite3_stmt* s, bool) {
        b.Bind(s);
        Check(sqlite3_step(s));
        changes += sqlite3_changes(db_);
    });
    return changes;
}

std::int64_t TSqLocalConnection::ExecSQLParams(std::string_view sql, ArgList args)
{
    Binder b = Binder::Args(args);
    std::int64_t changes = 0;
    ForEachStatement(*this, sql, [&](sqlite3_stmt* s, bool) {
        b.Bind(s);
        Check(sqlite3_step(s));
        changes += sqlite3_changes(db_);
    });
    return changes;
}

namespace {

template <class Binder>
Variant SelectValueWith(TSqLocalConnection& c, std::string_view sql, Binder& b, bool nullWhenNoRow)
{
    Variant result;
    ForEachStatement(c, sql, [&](sqlite3_stmt* s, bool last) {
        b.Bind(s);
        int rc = c.Check(sqlite3_step(s));
        if (!last) return;
        int n = sqlite3_column_count(s);
        if (rc == SQLITE_ROW) {
            if (n == 1) {
                result = ColumnToVariant(s, 0);
            } else {
                std::vector<Variant> values;
                for (int i = 0; i < n; ++i) values.push_back(ColumnToVariant(s, i));
                result = rtl::VarArrayOf(values);
            }
        } else if (nullWhenNoRow) {
            if (n <= 1) {
                result = Variant::Null();
            } else {
                std::vector<Variant> values(static_cast<size_t>(n), Variant::Null());
                result = rtl::VarArrayOf(values);
            }
        }
    });
    return result;
}

template <class Binder>
VariantArray SelectRowWith(TSqLocalConnection& c, std::string_view sql, Binder& b)
{
    VariantArray row;
    ForEachStatement(c, sql, [&](sqlite3_stmt* s, bool last) {
        b.Bind(s);
        int rc = c.Check(sqlite3_step(s));
        if (last && rc == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(s); ++i) row.push_back(ColumnToVariant(s, i));
    });
    return row;
}

template <class Binder>
NamedParams SelectPropListsWith(TSqLocalConnection& c, std::string_view sql, Binder& b)
{
    NamedParams list;
    ForEachStatement(c, sql, [&](sqlite3_stmt* s, bool) {
        b.Bind(s);
        if (c.Check(sqlite3_step(s)) == SQLITE_ROW) PutRowInto(s, list);
    });
    return list;
}

}  // namespace

Variant TSqLocalConnection::SelectValue(std::string_view sql, const VariantArray& positional, const NamedParams& named)
{
    Binder b = Binder::Values(positional, named);
    return SelectValueWith(*this, sql, b, false);
}

Variant TSqLocalConnection::SelectValue(std::string_view sql, ArgList args)
{
    Binder b = Binder::Args(args);
    return SelectValueWith(*this, sql, b, false);
}

Variant TSqLocalConnection::SelectValueOrNull(std::string_view sql)
{
    Binder b;
    return SelectValueWith(*this, sql, b, true);
}

VariantArray TSqLocalConnection::SelectRow(std::string_view sql, const VariantArray& positional, const NamedParams& named)
{
    Binder b = Binder::Values(positional, named);
    return SelectRowWith(*this, sql, b);
}

VariantArray TSqLocalConnection::SelectRow(std::string_view sql, ArgList args)
{
    Binder b = Binder::Args(args);
    return SelectRowWith(*this, sql, b);
}

NamedParams TSqLocalConnection::SelectPropLists(std::string_view sql, const VariantArray& positional,
                                                const NamedParams& named)
{
    Binder b = Binder::Values(positional, named);
    return SelectPropListsWith(*this, sql, b);
}

NamedParams TSqLocalConnection::SelectPropLists(std::string_view sql, ArgList args)
{
    Binder b = Binder::Args(args);
    return SelectPropListsWith(*this, sql, b);
}

core::TByteSlice TSqLocalConnection::SelectPacked(std::string_view sql, const VariantArray& positional,
                                                  const NamedParams& named)
{
    Binder b = Binder::Values(positional, named);
    core::TByteSlice out = core::TByteWriter::NewSlice();
    bool packed = false;
    ForEachStatement(*this, sql, [&](sqlite3_stmt* s, bool last) {
        b.Bind(s);
        if (last) {
            WritePackedResult(out, s, kPackColumnNames);
            packed = true;
        } else {
            Check(sqlite3_step(s));
        }
    });
    if (!packed) throw ESqliteError("Empty SQL");
    return out;
}

IntfPtr<ISqRowset> TSqLocalConnection::OpenPackedRowset(std::string_view sql, const VariantArray& positional,
                                                        const NamedParams& named)
{
    core::TByteSlice out = SelectPacked(sql, positional, named);
    return PackedRowsetFromSlice(out);
}

std::unique_ptr<TPackedRecordSet> TSqLocalConnection::OpenPackedRecordSet(std::string_view sql,
                                                                           const VariantArray& positional,
                                                                           const NamedParams& named)
{
    core::TByteSlice out = SelectPacked(sql, positional, named);
    return PackedRecordSetFromSlice(out);
}

core::TByteSlice TSqLocalConnection::ExecPacked(std::uint32_t flags, std::string_view sql,
                                                const VariantArray& positional, const NamedParams& named)
{
    std::string_view rest = SkipLeadingBlanks(sql);
    if (rest.empty()) throw ESqliteError("Empty SQL");
    Binder b = Binder::Values(positional, named);
    core::TByteSlice out = core::TByteWriter::NewSlice();
    while (!rest.empty()) {
        StmtGuard g;
        const char* tail = nullptr;
        Check(sqlite3_prepare_v2(Handle(), rest.data(), static_cast<int>(rest.size()), &g.stmt, &tail));
        if (g.stmt) {
            b.Bind(g.stmt);
            WritePackedResult(out, g.stmt, flags);
        }
        rest = SkipLeadingBlanks(rest.substr(static_cast<size_t>(tail - rest.data())));
    }
    if (flags & kPackSchemaChanged) InvalidateTableInfo();
    return out;
}

core::TByteSlice TSqLocalConnection::ExecPreparedPacked(std::uint32_t flags, StmtHandle stmt,
                                                        const VariantArray& positional, const NamedParams& named)
{
    sqlite3_stmt* s = StatementOf(stmt);
    ResetGuard reset{s};
    Binder b = Binder::Values(positional, named);
    b.Bind(s);
    core::TByteSlice out = core::TByteWriter::NewSlice();
    WritePackedResult(out, s, flags);
    if (flags & kPackSchemaChanged) InvalidateTableInfo();
    return out;
}

void TSqLocalConnection::ExecScript(std::string_view, const NamedParams&, core::TByteSlice&)
{
    throw ESqliteError("Lua is not supported");
}

// ---- marked script ----

NamedParams TSqLocalConnection::SelectPropList(const std::vector<std::string>& script, const NamedParams& named)
{
    std::vector<std::string> deferred;
    NamedParams result;
    NamedParams params = named;
    bool ownParams = false;
    auto runDeferred = [&] {
        for (const auto& sql : deferred) {
            char* error = nullptr;
            sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
            sqlite3_free(error);
        }
    };
    try {
        Handle();
        for (const auto& line : script) {
            std::string_view rest = SkipLeadingBlanks(line);
            if (rest.empty()) continue;
            if (rest[0] == '~') {
                deferred.emplace_back(rest.substr(1));
                continue;
            }
            for (rest = SkipBlanksAndSemicolons(rest); !rest.empty(); rest = SkipBlanksAndSemicolons(rest)) {
                enum { Plain, RowToParams, NamedResult } kind = Plain;
                std::string resultName;
                if (rest[0] == '!') {
                    kind = RowToParams;
                    rest.remove_prefix(1);
                } else if (rest[0] == '*') {
                    kind = NamedResult;
                    rest.remove_prefix(1);
                    size_t end = 0;
                    while (end < rest.size() && static_cast<unsigned char>(rest[end]) > 32) ++end;
                    resultName = std::string(rest.substr(0, end));
                    rest.remove_prefix(end);
                }
                StmtGuard g;
                const char* tail = nullptr;
                Check(sqlite3_prepare_v3(db_, rest.data(), static_cast<int>(rest.size()), 0, &g.stmt, &tail));
                rest = rest.substr(static_cast<size_t>(tail - rest.data()));
                if (!g.stmt) continue;
                Binder b;
                VariantArray none;
                b.positional = &none;
                b.named = &params;
                b.Bind(g.stmt);
                if (kind == NamedResult) {
                    core::TByteSlice out = core::TByteWriter::NewSlice();
                    WritePackedResult(out, g.stmt, kPackColumnNames);
                    if (!result) result = core::NewPropList();
                    result->Put(resultName, Variant(PackedRowsetFromSlice(out)));
                } else if (kind == RowToParams) {
                    if (Check(sqlite3_step(g.stmt)) != SQLITE_ROW) continue;
                    NamedParams row;
                    PutRowInto(g.stmt, row);
                    if (result) result->Merge(row);
                    else result = row->Copy();
                    if (!ownParams) {
                        params = params ? params->Copy() : core::NewPropList();
                        ownParams = true;
                    }
                    params->Merge(row);
                } else {
                    Check(sqlite3_step(g.stmt));
                }
            }
        }
    } catch (...) {
        if (db_) runDeferred();
        throw;
    }
    runDeferred();
    if (result && result->Count() == 0) return nullptr;
    return result;
}

// ---- prepared statements ----

sqlite3_stmt* TSqLocalConnection::StatementOf(StmtHandle stmt)
{
    Handle();
    auto it = stmts_.find(stmt);
    if (it == stmts_.end()) throw ESqliteError("Invalid statement handle " + std::to_string(stmt));
    return it->second;
}

StmtHandle TSqLocalConnection::Prepare(std::string_view sql, bool keep)
{
    std::string_view text = SkipLeadingBlanks(sql);
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    Check(sqlite3_prepare_v3(Handle(), text.data(), static_cast<int>(text.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0,
                             &s, &tail));
    if (!s) throw ESqliteError("Empty SQL");
    if (!SkipBlanksAndSemicolons(text.substr(static_cast<size_t>(tail - text.data()))).empty()) {
        sqlite3_finalize(s);
        throw ESqliteError("expecting single statement");
    }
    StmtHandle h = nextHandle_++;
    stmts_[h] = s;
    return h;
}

void TSqLocalConnection::FreeStmt(StmtHandle& stmt)
{
    if (stmt == 0) return;
    auto it = stmts_.find(stmt);
    if (it != stmts_.end()) {
        sqlite3_finalize(it->second);
        stmts_.erase(it);
    }
    stmt = 0;
}

std::int64_t TSqLocalConnection::ExecPrepared(StmtHandle stmt, const VariantArray& positional, const NamedParams& named)
{
    sqlite3_stmt* s = StatementOf(stmt);
    ResetGuard reset{s};
    Binder b = Binder::Values(positional, named);
    b.Bind(s);
    Check(sqlite3_step(s));
    return sqlite3_changes(db_);
}

std::int64_t TSqLocalConnection::ExecPrepared(StmtHandle stmt, ArgList args)
{
    sqlite3_stmt* s = StatementOf(stmt);
    ResetGuard reset{s};
    int n = sqlite3_bind_parameter_count(s);
    for (int i = 1; i <= n; ++i) {
        if (static_cast<size_t>(i) > args.size()) throw ESqliteError("Indexed param " + std::to_string(i) + " is not provided");
        Binder::BindArg(s, i, args[static_cast<size_t>(i - 1)]);
    }
    Check(sqlite3_step(s));
    return sqlite3_changes(db_);
}

std::int64_t TSqLocalConnection::ExecPreparedBatch(StmtHandle stmt, std::int32_t count, ArgList args)
{
    sqlite3_stmt* s = StatementOf(stmt);
    ResetGuard reset{s};
    Binder b = Binder::Args(args);
    std::int64_t changes = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        b.Bind(s);
        Check(sqlite3_step(s));
        changes += sqlite3_changes(db_);
        sqlite3_reset(s);
    }
    return changes;
}

StmtHandle TSqLocalConnection::PrepareCols(std::string_view sql, std::vector<std::string>& names, TsqColumnDefs& defs)
{
    StmtHandle h = Prepare(sql, false);
    try {
        sqlite3_stmt* s = StatementOf(h);
        int n = sqlite3_column_count(s);
        names.clear();
        defs.clear();
        for (int i = 0; i < n; ++i) {
            names.push_back(ColumnNameOr(s, i, "COL_"));
            const char* decl = sqlite3_column_decltype(s, i);
            TDeclType t = ParseDeclType(decl ? decl : "");
            TsqColumnDef d;
            d.ValueType = t.tag;
            d.SubType = t.subType;
            d.Size = t.size;
            defs.push_back(d);
        }
    } catch (...) {
        FreeStmt(h);
        throw;
    }
    return h;
}

void TSqLocalConnection::FetchRows(StmtHandle stmt, TRow& buffer, const VariantArray& positional, const NamedParams& named)
{
    sqlite3_stmt* s = StatementOf(stmt);
    std::int32_t remembered = buffer.Position();
    {
        ResetGuard reset{s};
        Binder b = Binder::Values(positional, named);
        b.Bind(s);
        buffer.Rewind();
        while (Check(sqlite3_step(s)) == SQLITE_ROW) {
            std::uint8_t* row = buffer.NextRow();
            if (!row) row = buffer.NewRow();
            buffer.PutRow(s, row);
        }
    }
    buffer.DeleteCurrent();
    buffer.SetPosition(remembered < buffer.RowCount() ? remembered : buffer.RowCount());
}

bool TSqLocalConnection::InsertBufferRow(StmtHandle stmt, TRow& buffer, bool omitLast, std::uint8_t* row)
{
    sqlite3_stmt* s = StatementOf(stmt);
    ResetGuard reset{s};
    Binder::BindRow(s, buffer, row, buffer.ColumnCount() - (omitLast ? 1 : 0));
    if (Check(sqlite3_step(s)) != SQLITE_ROW) return false;
    buffer.PutRow(s, row);
    return true;
}

bool TSqLocalConnection::UpdateBufferRow(StmtHandle stmt, TRow& buffer, std::int32_t keyColumn, bool omitLast,
                                         std::int64_t rowId, std::uint8_t* row)
{
    if (!omitLast && buffer.IsNull(row, keyColumn)) throw rtl::Exception("can not erase pk");
    sqlite3_stmt* s = StatementOf(stmt);
    ResetGuard reset{s};
    std::int32_t n = buffer.ColumnCount() - (omitLast ? 1 : 0);
    Binder::BindRow(s, buffer, row, n);
    Binder::Check(s, sqlite3_bind_int64(s, n + 1, rowId));
    if (Check(sqlite3_step(s)) != SQLITE_ROW) return false;
    buffer.PutRow(s, row);
    return true;
}

// ---- blobs ----

namespace {

// An open blob handle, closed on scope exit.
struct BlobHandle {
    bool found = false;
    bool isNull = false;
    sqlite3_blob* blob = nullptr;
    ~BlobHandle() { sqlite3_blob_close(blob); }
};

// Copies size bytes in pieces of at most 64 KB through a stack buffer for
// small blobs, a heap one for larger.
template <class F>
void InPieces(std::int64_t size, F piece)
{
    char stackBuf[kStackBlobBuffer];
    std::vector<char> heapBuf;
    char* buf = stackBuf;
    if (size > kStackBlobBuffer) {
        heapBuf.resize(static_cast<size_t>(std::min(size, kBlobPiece)));
        buf = heapBuf.data();
    }
    for (std::int64_t off = 0; off < size;) {
        int n = static_cast<int>(std::min(size - off, kBlobPiece));
        piece(buf, n, static_cast<int>(off));
        off += n;
    }
}

}  // namespace

// Finds the row, makes room for size bytes when writing, opens the blob
// unless the value is NULL.
static void OpenBlob(TSqLocalConnection& c, BlobHandle& h, std::string_view table, std::string_view column,
                     std::int64_t size, bool forWrite, std::string_view condition)
{
    std::string qTable = QuoteQualifiedIdent(table);
    std::string qColumn = QuoteIdent(column);
    StmtGuard g;
    std::string sql = "select _rowid_, " + qColumn + " is null from " + qTable + " where " + std::string(condition);
    c.Check(sqlite3_prepare_v2(c.Handle(), sql.c_str(), -1, &g.stmt, nullptr));
    if (c.Check(sqlite3_step(g.stmt)) != SQLITE_ROW) return;
    h.found = true;
    std::int64_t rowId = sqlite3_column_int64(g.stmt, 0);
    h.isNull = sqlite3_column_int(g.stmt, 1) != 0;
    if (forWrite) {
        if (size < 0 || size > std::numeric_limits<int>::max())
            throw ESqliteError("Invalid blob size: " + std::to_string(size));
        StmtGuard u;
        std::string update = "update " + qTable + " set " + qColumn + " = zeroblob(?1) where _rowid_ = ?2";
        c.Check(sqlite3_prepare_v2(c.Handle(), update.c_str(), -1, &u.stmt, nullptr));
        sqlite3_bind_int64(u.stmt, 1, size);
        sqlite3_bind_int64(u.stmt, 2, rowId);
        c.Check(sqlite3_step(u.stmt));
        h.isNull = false;
    }
    if (h.isNull) return;
    std::string schema, name;
    SplitSchemaTable(table, schema, name);
    std::string col(column);
    c.Check(sqlite3_blob_open(c.Handle(), schema.c_str(), name.c_str(), col.c_str(), rowId, forWrite ? 1 : 0, &h.blob));
}

bool TSqLocalConnection::ReadBlob(rtl::TStream& target, std::string_view table, std::string_view condition,
                                  std::string_view column)
{
    std::string qTable = QuoteQualifiedIdent(table);
    std::string qColumn = QuoteIdent(column);
    if (StreamMemory(target)) {
        StmtHandle h = Prepare("select " + qColumn + " from " + qTable + " where " + std::string(condition), false);
        sqlite3_stmt* s = StatementOf(h);
        struct Free {
            TSqLocalConnection* c;
            StmtHandle h;
            ~Free() { c->FreeStmt(h); }
        } free{this, h};
        if (Check(sqlite3_step(s)) != SQLITE_ROW) return false;
        if (sqlite3_column_type(s, 0) == SQLITE_NULL) return true;
        const void* p = sqlite3_column_blob(s, 0);
        target.WriteBuffer(p, sqlite3_column_bytes(s, 0));
        return true;
    }
    BlobHandle h;
    OpenBlob(*this, h, table, column, 0, false, condition);
    if (!h.found) return false;
    if (h.isNull) return true;
    InPieces(sqlite3_blob_bytes(h.blob), [&](char* buf, int n, int off) {
        Check(sqlite3_blob_read(h.blob, buf, n, off));
        target.WriteBuffer(buf, n);
    });
    return true;
}

bool TSqLocalConnection::WriteBlob(std::string_view table, std::string_view column, std::int64_t size,
                                   rtl::TStream& source, std::string_view condition)
{
    std::string qTable = QuoteQualifiedIdent(table);
    std::string qColumn = QuoteIdent(column);
    std::int64_t pos = source.Position();
    if (size < 0) size = source.Size() - pos;
    if (size < 0) throw ESqliteError("Invalid blob size: " + std::to_string(size));
    const char* memory = StreamReadableMemory(source);
    if (size == 0 || memory) {
        if (size > source.Size() - pos) throw rtl::EReadError("Stream read error");
        StmtGuard g;
        std::string sql = "update " + qTable + " set " + qColumn + " = ? where " + std::string(condition);
        Check(sqlite3_prepare_v2(Handle(), sql.c_str(), -1, &g.stmt, nullptr));
        Binder::Check(g.stmt, size == 0 ? sqlite3_bind_zeroblob(g.stmt, 1, 0)
                                        : sqlite3_bind_blob64(g.stmt, 1, memory + pos, static_cast<sqlite3_uint64>(size),
                                                              SQLITE_STATIC));
        Check(sqlite3_step(g.stmt));
        source.Seek(pos + size, rtl::SeekOrigin::Begin);
        return sqlite3_changes(db_) == 1;
    }
    BlobHandle h;
    OpenBlob(*this, h, table, column, size, true, condition);
    if (!h.found) return false;
    InPieces(size, [&](char* buf, int n, int off) {
        source.ReadBuffer(buf, n);
        Check(sqlite3_blob_write(h.blob, buf, n, off));
    });
    return true;
}

// ---- backup ----

void TSqLocalConnection::Backup(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) throw ESqliteError("Файл бэкапа уже существует: " + fileName);
    sqlite3* source = Handle();
    Lock();
    struct Unlocker {
        TSqLocalConnection* c;
        ~Unlocker() { c->Unlock(); }
    } unlocker{this};
    os::CreateStationFileIfMissing(fileName);  // a copy of station data: owner and group only
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(fileName.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(target);
        throw ESqliteError(std::string("Не удалось создать базу данных для бэкапа: ") + sqlite3_errstr(rc));
    }
    try {
        bool notStarted = false;
        rc = db::CopySqliteDatabase(source, target, &notStarted);
        if (notStarted) throw ESqliteError("Не удалось запустить проинициализировать бэкап");
        if (rc != SQLITE_DONE) throw ESqliteError("", target, rc);
    } catch (...) {
        sqlite3_close(target);
        // The file is ours (it did not exist): a half-written copy must not
        // pass for a backup.
        ::unlink(fileName.c_str());
        throw;
    }
    sqlite3_close(target);
}

}  // namespace data
