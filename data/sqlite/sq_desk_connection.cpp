// See sq_desk_connection.h.
#include "data/sqlite/sq_desk_connection.h"

#include <sqlite3.h>

#include <cctype>
#include <string_view>

#include "platform/db/db_error.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using rtl::Variant;

namespace {

// The desktop interface's stored forms, whatever the connection would make
// of the native kinds.
VariantArray StoredForms(const std::vector<Variant>& params)
{
    VariantArray out;
    out.reserve(params.size());
    for (const Variant& v : params) {
        switch (v.VType()) {
        case rtl::varBoolean: out.emplace_back(static_cast<long long>(v.BoolValue() ? 1 : 0)); break;
        case rtl::varCurrency: out.emplace_back(v.CurrencyValue().ToDouble()); break;
        case rtl::varDate: out.emplace_back(db::StoredDateTime(v.DateValue())); break;
        default: out.push_back(v); break;
        }
    }
    return out;
}

// Texts and blobs both come back as string values of their bytes.
Variant DeskValue(const Variant& v)
{
    if (v.IsArray()) {
        const auto bytes = rtl::VarArrayBytes(v);
        return Variant(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (v.VType() == rtl::varOleStr) return Variant(rtl::VarToStr(v));
    return v;
}

// Whether the statement can add rows (INSERT, REPLACE, or a WITH ahead of
// one): the first word decides, leading blanks skipped.
bool MayInsert(std::string_view sql)
{
    std::size_t i = 0;
    while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word == "INSERT" || word == "REPLACE" || word == "WITH";
}

// The connection's failures in the desktop interface's terms: a duplicate
// key is the desktop engine's key violation, anything else keeps the
// SQLite codes.
template <class F>
auto Translated(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const ESqliteError& e) {
        const int ext = e.ExtendedCode();
        if (ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_ROWID)
            throw db::EDBEngineError("Key violation.", db::kDeskKeyViolation);
        throw db::EDBEngineError(e.what(), ext != 0 ? ext : e.ResultCode());
    }
}

}  // namespace

TSqDeskConnection::TSqDeskConnection(std::unique_ptr<TSqConnection> connection) : connection_(std::move(connection)) {}

TSqDeskConnection::~TSqDeskConnection()
{
    if (depth_ > 0) {
        try {
            connection_->EndTransaction();  // not marked: rolls back
        } catch (...) {
        }
    }
}

db::TDeskRows TSqDeskConnection::Query(const std::string& sql, const std::vector<Variant>& params)
{
    return Translated([&] {
        const IntfPtr<ISqRowset> rows = connection_->OpenPackedRowset(sql, StoredForms(params), nullptr);
        db::TDeskRows out;
        const std::int32_t columns = rows->ColumnCount();
        for (std::int32_t c = 0; c < columns; ++c) out.Columns.push_back(rows->ColumnName(c));
        rows->Reset();
        while (rows->Next()) {
            std::vector<Variant> row;
            row.reserve(static_cast<size_t>(columns));
            for (std::int32_t c = 0; c < columns; ++c) row.push_back(DeskValue(rows->AsVariant(c)));
            out.Rows.push_back(std::move(row));
        }
        return out;
    });
}

db::TDeskExecResult TSqDeskConnection::Exec(const std::string& sql, const std::vector<Variant>& params)
{
    return Translated([&] {
        db::TDeskExecResult result;
        result.RowsAffected = connection_->ExecSQLParams(sql, StoredForms(params), nullptr);
        // Only an insert moves the last row id, and over the server asking
        // for it is a second round trip: other statements report the id
        // kept from the last insert, as SQLite itself would. One connection
        // per session on the server too, so the id asked next is this
        // statement's.
        if (MayInsert(sql))
            lastInsertId_ = rtl::VarToInt64(connection_->SelectValue("select last_insert_rowid()", {}, nullptr));
        result.LastInsertId = lastInsertId_;
        return result;
    });
}

void TSqDeskConnection::BeginTransaction()
{
    if (depth_ == 0) {
        Translated([&] { connection_->BeginTransaction(3); });  // immediate: writers queue, never fail half-way
        doomed_ = false;
    }
    ++depth_;
}

void TSqDeskConnection::Commit()
{
    if (depth_ == 0) throw db::EDatabaseError("Нет активной транзакции");
    if (--depth_ > 0) return;
    if (doomed_) {
        doomed_ = false;
        Translated([&] { connection_->EndTransaction(); });  // not marked: rolls back
        throw db::EDatabaseError("Транзакция отменена: вложенный уровень откатил изменения");
    }
    Translated([&] {
        connection_->MarkSucceeded();
        connection_->EndTransaction();
    });
}

void TSqDeskConnection::Rollback()
{
    if (depth_ == 0) return;
    if (--depth_ > 0) {
        doomed_ = true;
        return;
    }
    doomed_ = false;
    Translated([&] { connection_->EndTransaction(); });
}

}  // namespace data
