#include "data/shop/fb_shop_storage_adapter.h"

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

TFbShopStorageAdapter::TFbShopStorageAdapter(TibcDatabase& database)
    : database_(database), transaction_(std::make_unique<TibcTransaction>())
{
    transaction_->SetDatabase(&database_);
}

TFbShopStorageAdapter::~TFbShopStorageAdapter()
{
    try {
        if (transaction_->Active())
            transaction_->Rollback();
    } catch (...) {
    }
}

std::string TFbShopStorageAdapter::ServerVersion() { return database_.GetServerVersion(); }

// A statement outside an explicit transaction gets one of its own.
template <class Body>
auto TFbShopStorageAdapter::Run(Body body)
{
    if (depth_ > 0)
        return body();
    transaction_->Start();
    try {
        auto result = body();
        transaction_->Commit();
        return result;
    } catch (...) {
        try {
            transaction_->Rollback();
        } catch (...) {
        }
        throw;
    }
}

db::TDeskRows TFbShopStorageAdapter::Query(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    return Run([&] {
        db::TDeskRows rows;
        TibcStatement st;
        st.SetDatabase(&database_);
        st.SetTransaction(transaction_.get());
        st.SetSQL(sql);
        st.Open(params);
        for (int i = 0; i < st.FieldCount(); ++i)
            rows.Columns.push_back(st.FieldName(i));
        while (st.FetchNext()) {
            std::vector<rtl::Variant> row;
            for (int i = 0; i < st.FieldCount(); ++i)
                row.push_back(st.FieldIsNull(i) ? rtl::Variant::Null() : st.GetFieldValue(i));
            rows.Rows.push_back(std::move(row));
        }
        st.Close(false);
        return rows;
    });
}

db::TDeskExecResult TFbShopStorageAdapter::Exec(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    return Run([&] {
        TibcStatement st;
        st.SetDatabase(&database_);
        st.SetTransaction(transaction_.get());
        st.ExecuteSQLWith(sql, params);
        db::TDeskExecResult r;
        r.RowsAffected = st.RowsAffected;
        return r;
    });
}

std::int64_t TFbShopStorageAdapter::ExecEach(const std::string& sql, const std::vector<std::vector<rtl::Variant>>& rows)
{
    if (rows.empty())
        return 0;
    return Run([&] {
        TibcStatement st;
        st.SetDatabase(&database_);
        st.SetTransaction(transaction_.get());
        st.SetSQL(sql);
        st.Prepare();
        std::int64_t affected = 0;
        for (const std::vector<rtl::Variant>& row : rows) {
            st.SetParamValues(row);
            st.ExecutePrepared(false);
            affected += st.RowsAffected > 0 ? st.RowsAffected : 0;
        }
        return affected;
    });
}

std::string TFbShopStorageAdapter::DateTimeToSQL(rtl::TDateTime value) const
{
    return "'" + rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", value) + "'";
}

void TFbShopStorageAdapter::StartTransaction()
{
    if (depth_++ == 0) {
        doomed_ = false;
        transaction_->Start();
    }
}

void TFbShopStorageAdapter::CommitTransaction()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0)
        return;
    if (doomed_) {
        doomed_ = false;
        transaction_->Rollback();
        throw EShopStorageError("Транзакция отменена: одна из её частей не удалась");
    }
    transaction_->Commit();
}

void TFbShopStorageAdapter::RollbackTransaction()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        doomed_ = true;
        return;
    }
    doomed_ = false;
    transaction_->Rollback();
}

bool TFbShopStorageAdapter::HasTable(const std::string& name)
{
    return !Query("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?",
                  {rtl::Variant(rtl::text::Upper(name))})
                .Rows.empty();
}

std::string TFbShopStorageAdapter::FirstRows(const std::string& select, int n) const
{
    // "SELECT ..." becomes "SELECT FIRST n ...".
    return "SELECT FIRST " + std::to_string(n) + select.substr(6);
}

std::int32_t TFbShopStorageAdapter::NextCheckId()
{
    const auto rows = Query("SELECT GEN_ID(GEN_WARECHECKS_CHECKID, 1) FROM RDB$DATABASE");
    return rtl::VarToInt(rows.Rows.at(0).at(0));
}

std::int32_t TFbShopStorageAdapter::NextPropValueCode()
{
    const auto rows = Query("SELECT GEN_ID(GEN_PROPERTIES_ID, 1) FROM RDB$DATABASE");
    return rtl::VarToInt(rows.Rows.at(0).at(0));
}

}  // namespace data
