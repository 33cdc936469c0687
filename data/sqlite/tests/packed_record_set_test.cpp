/*
 * Runs a text of two statements through a local in-memory connection and reads the record set of
 * the last one, by field index and by field name. The single test walks the cursor past the last
 * row and back, checking conversions, defaults for nulls and failed field lookups on the way. It
 * ends with the two kinds of nothing: a slice without bytes and a query without rows.
 */
#include "data/sqlite/packed_record_set.h"

#include <gtest/gtest.h>

#include "data/sqlite/sq_local_connection.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

TEST(PackedRecordSetTest, ReadsTheLastStatementInPlace)
{
    TSqLocalConnection db;
    db.TSqConnection::Open(std::string_view(":memory:"));
    db.ExecSQL("create table t(id integer, name text, price real, day text, flag text)");
    db.ExecSQLParams("insert into t values (1, 'Бензин', 52.5, '2024-03-05 10:20', 'false'), "
                     "(5000000000, NULL, NULL, NULL, 'yes')");
    std::unique_ptr<TPackedRecordSet> rs =
        db.OpenPackedRecordSet("select 1; select id, name, price, day, flag from t where id > ? order by id",
                               VariantArray{Variant(0)}, nullptr);
    ASSERT_TRUE(rs);
    TRecordSet& r = *rs;
    EXPECT_EQ(r.GetFieldCount(), 5);
    EXPECT_EQ(r.GetRowCount(), 2);
    EXPECT_EQ(r.GetFieldName(1), "name");
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.GetCurPosition(), -1);
    ASSERT_TRUE(r.FetchNext());
    EXPECT_EQ(r.GetCurPosition(), 0);
    EXPECT_EQ(rtl::VarToStr(r.GetFieldValue(Variant("NAME"))), "Бензин");
    EXPECT_EQ(rtl::VarToInt(r.GetFieldValueAtIndex(0)), 1);
    EXPECT_DOUBLE_EQ(r.GetNumber("price", 0), 52.5);
    EXPECT_FALSE(r.GetBool("flag", true));
    EXPECT_NEAR(r.GetDate("day", rtl::TDateTime(0)).Value(), rtl::EncodeDate(2024, 3, 5).Value(), 1e-9);
    EXPECT_NEAR(r.GetTimeFieldValue(Variant("day")).Value(), rtl::EncodeTime(10, 20, 0, 0).Value(), 1e-9);
    ASSERT_TRUE(r.FetchNext());
    EXPECT_EQ(r.GetInt64(0, 0), 5000000000LL);
    // 5000000000 does not fit 32 bits. The read keeps the low half instead of failing: 5000000000
    // - 4294967296 = 705032704.
    EXPECT_EQ(r.GetInt(0, 0), static_cast<std::int32_t>(5000000000LL));
    EXPECT_TRUE(r.GetFieldIsNull(Variant(1)));
    EXPECT_EQ(r.GetStr("name", "нет"), "нет");
    EXPECT_DOUBLE_EQ(r.GetDateTimeFieldValue(Variant("day")).Value(), 0.0);
    EXPECT_FALSE(r.FetchNext());
    EXPECT_TRUE(r.AtEnd());
    // Puts the cursor back on a row, so the two lookups below are tried with a current row
    // present.
    r.Rewind();
    EXPECT_TRUE(r.FetchNext());
    EXPECT_THROW(r.GetFieldValue(Variant("missing")), rtl::Exception);
    EXPECT_THROW(r.GetFieldValue(Variant(7)), rtl::Exception);

    // An empty slice gives no record set at all, while a query without rows gives one that is
    // already at its end.
    core::TByteSlice empty;
    EXPECT_FALSE(PackedRecordSetFromSlice(empty));
    auto none = db.OpenPackedRecordSet("select 1 where 0", VariantArray{}, nullptr);
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_TRUE(none->AtEnd());
}

}  // namespace
}  // namespace data
