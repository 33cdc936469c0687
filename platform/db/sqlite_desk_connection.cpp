#include "platform/db/sqlite_desk_connection.h"
#include "platform/db/sqlite_backup.h"

#include <sqlite3.h>

#include <cstring>
#include <list>
#include <string_view>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/os/file_share.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace db {

using rtl::Variant;

namespace {

constexpr int kBusyTimeoutMs = 30000;

int CollateRuCallback(void*, int la, const void* a, int lb, const void* b)
{
    return rtl::text::CollateRu(std::string_view(static_cast<const char*>(a), static_cast<size_t>(la)),
                                std::string_view(static_cast<const char*>(b), static_cast<size_t>(lb)));
}

int CollateRuNoCaseCallback(void*, int la, const void* a, int lb, const void* b)
{
    return rtl::text::CollateRuNoCase(std::string_view(static_cast<const char*>(a), static_cast<size_t>(la)),
                                      std::string_view(static_cast<const char*>(b), static_cast<size_t>(lb)));
}

[[noreturn]] void RaiseEngine(sqlite3* db, int rc, const std::string& context)
{
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    if (ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_ROWID)
        throw EDBEngineError("Key violation.", kDeskKeyViolation);
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (!context.empty())
        message += " (" + context + ")";
    throw EDBEngineError(message, ext);
}

struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtCloser>;

void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const Variant& v)
{
    int rc = SQLITE_OK;
    switch (v.VType()) {
    case rtl::varEmpty:
    case rtl::varNull: rc = sqlite3_bind_null(stmt, index); break;
    case rtl::varBoolean: rc = sqlite3_bind_int64(stmt, index, v.BoolValue() ? 1 : 0); break;
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varShortInt:
    case rtl::varByte:
    case rtl::varWord:
    case rtl::varLongWord:
    case rtl::varInt64: rc = sqlite3_bind_int64(stmt, index, v.IntValue()); break;
    case rtl::varSingle:
    case rtl::varDouble: rc = sqlite3_bind_double(stmt, index, v.FloatValue()); break;
    case rtl::varCurrency: rc = sqlite3_bind_double(stmt, index, v.CurrencyValue().ToDouble()); break;
    case rtl::varDate: {
        std::string s = StoredDateTime(v.DateValue());
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        std::string s = rtl::VarToStr(v);
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        RaiseEngine(db, rc, "bind");
}

Variant Column(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return Variant(static_cast<long long>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(stmt, i);
        int n = sqlite3_column_bytes(stmt, i);
        return Variant(std::string(p ? static_cast<const char*>(p) : "", static_cast<size_t>(n)));
    }
    default: return Variant::Null();
    }
}

StmtPtr Compile(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    if (rc != SQLITE_OK)
        RaiseEngine(db, rc, sql);
    StmtPtr stmt(raw);
    if (!stmt)
        throw EDBEngineError("Пустой SQL-запрос", SQLITE_MISUSE);
    while (tail && *tail && (*tail == ' ' || *tail == ';' || *tail == '\n' || *tail == '\r' || *tail == '\t'))
        ++tail;
    if (tail && *tail)
        throw EDBEngineError("В одном запросе допускается только одна команда SQL", SQLITE_MISUSE);
    return stmt;
}

constexpr std::size_t kKeptStatements = 32;

}  // namespace

// Prepared statements by their text, least recently used first. A statement
// is taken out while a call runs it, so two threads sharing the connection
// never step one statement, and a call that fails drops its statement
// rather than putting back one in an unknown state.
class TSqliteDeskConnection::TStatementCache {
public:
    StmtPtr Take(const std::string& sql)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->first == sql) {
                StmtPtr stmt = std::move(it->second);
                kept_.erase(it);
                return stmt;
            }
        }
        return nullptr;
    }

    void Give(const std::string& sql, StmtPtr stmt)
    {
        // A reset statement holds no lock, so a kept one never stands in the
        // way of another connection's writer or of a VACUUM.
        sqlite3_reset(stmt.get());
        std::lock_guard<std::mutex> lock(mutex_);
        kept_.emplace_back(sql, std::move(stmt));
        if (kept_.size() > kKeptStatements)
            kept_.pop_front();
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_.clear();
    }

private:
    std::mutex mutex_;
    std::list<std::pair<std::string, StmtPtr>> kept_;
};

// One call's use of a statement: given back to the cache when the call
// succeeded, finalized when it threw.
class TSqliteDeskConnection::TStatementLease {
public:
    TStatementLease(TStatementCache& cache, std::string sql, StmtPtr stmt)
        : cache_(cache), sql_(std::move(sql)), stmt_(std::move(stmt))
    {
    }
    TStatementLease(TStatementLease&&) = default;
    ~TStatementLease()
    {
        if (done_ && stmt_)
            cache_.Give(sql_, std::move(stmt_));
    }
    sqlite3_stmt* get() const { return stmt_.get(); }
    void Done() { done_ = true; }

private:
    TStatementCache& cache_;
    std::string sql_;
    StmtPtr stmt_;
    bool done_ = false;
};

namespace {

// NULL gives an empty text, as the callers of these functions expect.
template <bool Upper>
void ChangeCase(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1) return;
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto n = p ? static_cast<size_t>(sqlite3_value_bytes(argv[0])) : 0;
    const std::string_view in(p ? p : "", n);
    // A name search calls this once per row it scans: a name is mapped on
    // the stack, and SQLite takes its own copy into the room it keeps for
    // the result. The case never changes a text's length in bytes.
    char small[512];
    std::string large;
    char* out = small;
    if (n > sizeof small) {
        try {
            large.resize(n);
        } catch (...) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        out = large.data();
    }
    if (Upper)
        rtl::text::UpperInto(out, in);
    else
        rtl::text::LowerInto(out, in);
    sqlite3_result_text64(ctx, out, n, SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Whether the bytes are UTF-8 in its shortest forms, without surrogates
// and without a NUL: there, a match of bytes is a match of the characters
// LIKE decodes (LIKE stops at a NUL). A name search runs this on every row
// it scans, so ASCII and the two-byte characters of Cyrillic names take a
// short path.
bool StrictUtf8WithoutNul(std::string_view s)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t size = s.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            if (c == 0)
                return false;
            ++i;
            continue;
        }
        // C2..DF with one continuation byte is always a shortest form of
        // U+0080..U+07FF, none of them a surrogate or a noncharacter.
        if (c >= 0xC2 && c <= 0xDF) {
            if (size - i < 2 || (b[i + 1] & 0xC0) != 0x80)
                return false;
            i += 2;
            continue;
        }
        std::size_t n;
        char32_t v;
        if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            v = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            v = c & 0x07;
        } else {
            return false;
        }
        if (size - i < n)
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char t = b[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (t & 0x3F);
        }
        if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF) ||
            v == 0xFFFD || (v & 0xFFFFFFFE) == 0xFFFE)
            return false;
        i += n;
    }
    return true;
}

// What a pattern leaves to a plain search: the text between a leading and
// a trailing '%' when nothing else in it is a wildcard or the escape, and
// it is strict UTF-8; otherwise the pattern is matched by SQLite's LIKE.
struct TLikePlan {
    int escape = 0;
    bool plain = false;
    std::string inner;
};

// LIKE reads its texts up to a NUL.
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

TLikePlan PlanLike(std::string_view pattern, int escape)
{
    TLikePlan plan;
    plan.escape = escape;
    if (pattern.size() < 2 || pattern.front() != '%' || pattern.back() != '%')
        return plan;
    const std::string_view inner = pattern.substr(1, pattern.size() - 2);
    // LIKE folds the case of ASCII letters: a lower-case one is left to it.
    for (const char c : inner)
        if (c == '%' || c == '_' || (escape != 0 && static_cast<unsigned char>(c) == escape) || (c >= 'a' && c <= 'z'))
            return plan;
    if (!StrictUtf8WithoutNul(inner))
        return plan;
    plan.plain = true;
    plan.inner = inner;
    return plan;
}

// NR_UPPER_LIKE(x, pattern[, escape]) is UPPER(x) LIKE pattern [ESCAPE
// escape] in one call, the escape one ASCII character: the name searches scan every ware, and the two
// calls, the copy of each upper-case name and the pattern walk cost more
// than LIKE alone. A plain '%text%' pattern is a substring search over the
// name's upper case; anything else goes to SQLite's own LIKE.
void UpperLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc < 2 || argc > 3)
        return;
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL))
        return;  // NULL, as LIKE gives
    int escape = 0;
    if (argc == 3) {
        // One ASCII character, as every search here escapes with '\\'.
        const auto* e = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        if (e == nullptr || sqlite3_value_bytes(argv[2]) != 1 || static_cast<unsigned char>(e[0]) >= 0x80) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = static_cast<unsigned char>(e[0]);
    }
    const auto* pat = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const std::string_view pattern =
        UpToNul(std::string_view(pat ? pat : "", pat ? static_cast<std::size_t>(sqlite3_value_bytes(argv[1])) : 0));
    // The plan is kept beside a constant pattern for the rows after; SQLite
    // may drop what it keeps at any time, so this call works on its own.
    TLikePlan local;
    const auto* plan = static_cast<const TLikePlan*>(sqlite3_get_auxdata(ctx, 1));
    if (plan == nullptr || plan->escape != escape) {
        try {
            local = PlanLike(pattern, escape);
            if (auto* kept = new (std::nothrow) TLikePlan(local))
                sqlite3_set_auxdata(ctx, 1, kept, [](void* k) { delete static_cast<TLikePlan*>(k); });
        } catch (...) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        plan = &local;
    }
    // The name's upper case, as UPPER gives it (NULL: an empty text).
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto n = p ? static_cast<std::size_t>(sqlite3_value_bytes(argv[0])) : 0;
    char small[512];
    std::string large;
    char* upper = small;
    if (n + 1 > sizeof small) {
        try {
            large.resize(n + 1);
        } catch (...) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        upper = large.data();
    }
    rtl::text::UpperInto(upper, std::string_view(p ? p : "", n));
    upper[n] = '\0';
    const std::string_view name(upper, n);
    bool match;
    if (plan->plain && StrictUtf8WithoutNul(name)) {
        // memmem skips by pairs of bytes: Cyrillic text repeats the lead
        // bytes D0 and D1, where a search for the first byte stops at
        // every other one.
        match = plan->inner.empty() ||
                ::memmem(name.data(), name.size(), plan->inner.data(), plan->inner.size()) != nullptr;
    } else {
        const std::string patternText(pattern);
        match = sqlite3_strlike(patternText.c_str(), upper, static_cast<unsigned>(escape)) == 0;
    }
    sqlite3_result_int(ctx, match ? 1 : 0);
}

}  // namespace

int RegisterRuCollations(sqlite3* handle)
{
    int rc = sqlite3_create_collation(handle, "RU", SQLITE_UTF8, nullptr, CollateRuCallback);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation(handle, "RU_NOCASE", SQLITE_UTF8, nullptr, CollateRuNoCaseCallback);
    // The shop's name searches compare UPPER(Name) with the operator's
    // text: SQLite's own UPPER knows only ASCII.
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "UPPER", 1, kFlags, nullptr, ChangeCase<true>, nullptr, nullptr,
                                        nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "LOWER", 1, kFlags, nullptr, ChangeCase<false>, nullptr, nullptr,
                                        nullptr);
    for (const int args : {2, 3})
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(handle, "NR_UPPER_LIKE", args, kFlags, nullptr, UpperLike, nullptr,
                                            nullptr, nullptr);
    return rc;
}

TSqliteDeskConnection::TSqliteDeskConnection(const std::string& path, bool create)
    : path_(path), statements_(std::make_unique<TStatementCache>())
{
    // SQLite would create the file readable by every user; the store holds
    // card data, so a new one is made here for the owner and the station's
    // group (SQLite gives its journal and WAL files the same bits). An
    // empty file is an empty database. A failure is left to SQLite to report.
    if (create && !path.empty() && path != ":memory:")
        os::CreateStationFileIfMissing(path);
    Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0));
}

std::unique_ptr<TSqliteDeskConnection> TSqliteDeskConnection::OpenReadOnly(const std::string& path)
{
    return std::unique_ptr<TSqliteDeskConnection>(new TSqliteDeskConnection(path, TReadOnly{}));
}

TSqliteDeskConnection::TSqliteDeskConnection(const std::string& path, TReadOnly)
    : path_(path), statements_(std::make_unique<TStatementCache>())
{
    Open(SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX);
}

void TSqliteDeskConnection::Open(int flags)
{
    const bool readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw EDBEngineError("Не удалось открыть базу данных " + path_ + ": " + message, rc);
    }
    try {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if ((rc = RegisterRuCollations(db_)) != SQLITE_OK)
            RaiseEngine(db_, rc, "collations");
        if (readOnly) {
            Run("PRAGMA query_only=ON");
        } else {
            Query("PRAGMA journal_mode=WAL");
            Run("PRAGMA synchronous=FULL");
            Run("PRAGMA foreign_keys=OFF");
        }
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

TSqliteDeskConnection::~TSqliteDeskConnection()
{
    statements_->Clear();
    if (depth_ > 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

TSqliteDeskConnection::TStatementLease TSqliteDeskConnection::Prepare(const std::string& sql,
                                                                      const std::vector<Variant>& params)
{
    StmtPtr stmt = statements_->Take(sql);
    if (!stmt)
        stmt = Compile(db_, sql);
    TStatementLease lease(*statements_, sql, std::move(stmt));
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(lease.get()))
        throw EDBEngineError("Число параметров не совпадает с запросом", SQLITE_RANGE);
    for (size_t i = 0; i < params.size(); ++i)
        Bind(db_, lease.get(), static_cast<int>(i) + 1, params[i]);
    return lease;
}

void TSqliteDeskConnection::Run(const std::string& sql)
{
    TStatementLease stmt = Prepare(sql, {});
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        RaiseEngine(db_, rc, sql);
    stmt.Done();
}

TDeskRows TSqliteDeskConnection::Query(const std::string& sql, const std::vector<Variant>& params)
{
    TStatementLease stmt = Prepare(sql, params);
    TDeskRows out;
    // The columns are read after the first step: a kept statement whose
    // table was altered since is compiled again by that step, and only then
    // names the table's present columns.
    int rc = sqlite3_step(stmt.get());
    int n = sqlite3_column_count(stmt.get());
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(stmt.get(), i);
        out.Columns.emplace_back(name ? name : "");
        const char* declared = sqlite3_column_decltype(stmt.get(), i);
        out.DeclTypes.emplace_back(declared ? declared : "");
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get())) {
        std::vector<Variant> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row.push_back(Column(stmt.get(), i));
        out.Rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        RaiseEngine(db_, rc, sql);
    stmt.Done();
    return out;
}

TDeskExecResult TSqliteDeskConnection::Exec(const std::string& sql, const std::vector<Variant>& params)
{
    TStatementLease stmt = Prepare(sql, params);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        RaiseEngine(db_, rc, sql);
    stmt.Done();
    return {sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

void TSqliteDeskConnection::BeginTransaction()
{
    if (depth_ == 0) {
        Run("BEGIN IMMEDIATE");
        doomed_ = false;
    }
    ++depth_;
}

void TSqliteDeskConnection::Commit()
{
    if (depth_ == 0)
        throw EDatabaseError("Нет активной транзакции");
    if (--depth_ > 0)
        return;
    if (doomed_) {
        doomed_ = false;
        Run("ROLLBACK");
        throw EDatabaseError("Транзакция отменена: вложенный уровень откатил изменения");
    }
    try {
        Run("COMMIT");
    } catch (...) {
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TSqliteDeskConnection::Rollback()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        doomed_ = true;
        return;
    }
    doomed_ = false;
    if (!sqlite3_get_autocommit(db_))
        Run("ROLLBACK");
}

void TSqliteDeskConnection::BackupTo(const std::string& target)
{
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(target.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc);
        sqlite3_close_v2(dest);
        throw EDBEngineError("Не удалось создать архив " + target + ": " + message, rc);
    }
    rc = CopySqliteDatabase(db_, dest);
    sqlite3_close_v2(dest);
    if (rc != SQLITE_DONE)
        throw EDBEngineError(std::string("Архивирование не завершено: ") + sqlite3_errstr(rc), rc);
}

bool TSqliteDeskConnection::IntegrityOk()
{
    TDeskRows r = Query("PRAGMA integrity_check");
    return r.Rows.size() == 1 && !r.Rows[0].empty() && rtl::VarToStr(r.Rows[0][0]) == "ok";
}

}  // namespace db
