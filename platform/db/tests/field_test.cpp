#include "platform/db/field.h"

#include <cstring>
#include <gtest/gtest.h>

#include "platform/db/db_types.h"
#include "platform/rtl/variant_convert.h"

namespace db {
namespace {

using rtl::Variant;

TEST(FieldTest, NativeSizes)
{
    struct Row {
        const char* name;
        TFieldType type;
        int size;
        int bytes;
    };
    const Row rows[] = {
        {"string 10", TFieldType::ftString, 10, 11},
        {"wide 4", TFieldType::ftWideString, 4, 10},
        {"small integer", TFieldType::ftSmallint, 0, 2},
        {"boolean", TFieldType::ftBoolean, 0, 2},
        {"integer", TFieldType::ftInteger, 0, 4},
        {"date", TFieldType::ftDate, 0, 4},
        {"float", TFieldType::ftFloat, 0, 8},
        {"int64", TFieldType::ftLargeint, 0, 8},
        {"var bytes 5", TFieldType::ftVarBytes, 5, 7},
        {"blob", TFieldType::ftBlob, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(NativeDataSize(r.type, r.size), r.bytes);
    }
}

TEST(FieldTest, NativeFormsHoldHandWorkedBytes)
{
    std::uint8_t buf[16];
    TField::VariantToNative(TFieldType::ftString, 5, Variant("Ёж"), buf, "F");
    EXPECT_EQ(buf[0], 0xA8);  // Ё in code page 1251
    EXPECT_EQ(buf[1], 0xE6);  // ж
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(rtl::VarToStr(TField::NativeToVariant(TFieldType::ftString, 5, buf)), "Ёж");

    TField::VariantToNative(TFieldType::ftInteger, 0, Variant(0x01020304), buf, "F");
    EXPECT_EQ(buf[0], 0x04);
    EXPECT_EQ(buf[3], 0x01);

    TField::VariantToNative(TFieldType::ftDate, 0, Variant(rtl::TDateTime(45000.75)), buf, "F");
    std::int32_t days;
    std::memcpy(&days, buf, 4);
    EXPECT_EQ(days, 45000);

    TField::VariantToNative(TFieldType::ftTime, 0, Variant(rtl::TDateTime(0.5)), buf, "F");
    std::int32_t ms;
    std::memcpy(&ms, buf, 4);
    EXPECT_EQ(ms, 43200000);

    TField::VariantToNative(TFieldType::ftWideString, 3, Variant("Яz"), buf, "F");
    EXPECT_EQ(buf[0], 0x2F);  // U+042F little-endian
    EXPECT_EQ(buf[1], 0x04);
    EXPECT_EQ(buf[2], 'z');
    EXPECT_EQ(buf[4], 0);
}

TEST(FieldTest, StringIsCutToItsSize)
{
    std::uint8_t buf[4];
    TField::VariantToNative(TFieldType::ftString, 3, Variant("abcdef"), buf, "F");
    EXPECT_EQ(rtl::VarToStr(TField::NativeToVariant(TFieldType::ftString, 3, buf)), "abc");
}

TEST(FieldTest, OutOfRangeSmallIntegerFails)
{
    std::uint8_t buf[2];
    EXPECT_THROW(TField::VariantToNative(TFieldType::ftSmallint, 0, Variant(40000), buf, "F"), rtl::ERangeError);
    EXPECT_THROW(TField::VariantToNative(TFieldType::ftWord, 0, Variant(-1), buf, "F"), rtl::ERangeError);
}

TEST(FieldTest, FieldDefsFindWithoutCase)
{
    TFieldDefs defs;
    defs.Add("Code", TFieldType::ftInteger);
    defs.Add("Name", TFieldType::ftString, 30);
    EXPECT_EQ(defs.IndexOf("NAME"), 1);
    EXPECT_EQ(defs[1].FieldNo, 2);
    EXPECT_EQ(defs.Find("x"), nullptr);
}

}  // namespace
}  // namespace db
