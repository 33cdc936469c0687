/*
 * Checks the binary form of variants, property lists and streamable objects against exact hex, and
 * then that reading restores the value. Wire joins a memory stream to the sequential interface;
 * writing leaves the position at the end, so a test rewinds it with SetPosition(0) before reading
 * the same bytes back. Counts and lengths travel as zigzag integers, so the vectors of the first
 * test are the key to the hex in the later ones. Failures are compared by message through ErrorOf,
 * for bad input as well as for streams that fail.
 */
#include "core/values/variant_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/tests/values_test_util.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using core::testing::ErrorOf;
using namespace core::seqstream;

// The loop variable is unsigned so that the shift gives an index from 0 to 15; a signed char such
// as 0xFE would be negative and index before the table.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes two digits at a time, so "8001" becomes the bytes 80 and 01. An odd last digit is ignored,
// and std::stoi throws on a pair that does not start with a hex digit.
std::string Unhex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// A memory stream seen through the sequential interface.
struct Wire {
    // Has to be declared before stream, whose initializer uses it; members are destroyed in
    // reverse order, so the stream reference is also released first.
    rtl::TMemoryStream memory;
    IntfPtr<ISequentialStream> stream{new TSequentialStreamOnStream(memory)};

    Wire() = default;
    // Reading starts at the first of the given bytes, so no rewind is needed.
    explicit Wire(std::string_view hex) : memory(Unhex(hex)) {}
    std::string Written() const { return Hex(memory.Data()); }
    ISequentialStream& S() { return *stream; }
};

// A stream whose every call fails.
class TBrokenStream final : public rtl::TInterfacedObject<ISequentialStream> {
public:
    // Reports failure through the status and zero bytes through done. Both methods store through
    // done, so the caller has to pass a valid pointer.
    std::int32_t Read(void*, std::uint32_t, std::uint32_t* done) override
    {
        *done = 0;
        return kStreamFailure;
    }
    // The status says success, so a writer notices the failure only by comparing done with count:
    // 4 bytes asked give 2, and 1 gives 0.
    std::int32_t Write(const void*, std::uint32_t count, std::uint32_t* done) override
    {
        *done = count / 2;  // claims success for half the bytes
        return kStreamSuccess;
    }
};

// Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negative numbers stay short. The result goes
// out seven bits at a time, lowest first, with the high bit set while more bytes follow: 64
// becomes 128, written 80 01. The extremes need ten bytes, the tenth carrying a single bit.
TEST(VariantStreamTest, ZigZagVectors)
{
    const struct {
        const char* name;
        std::int64_t value;
        const char* hex;
    } rows[] = {
        {"0", 0, "00"},   {"-1", -1, "01"},   {"1", 1, "02"},     {"63", 63, "7e"},
        {"-64", -64, "7f"}, {"64", 64, "8001"}, {"largest", INT64_MAX, "feffffffffffffffff01"},
        {"smallest", INT64_MIN, "ffffffffffffffffff01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Wire w;
        WriteZigZag(w.S(), row.value);
        EXPECT_EQ(w.Written(), row.hex);
        Wire r(row.hex);
        EXPECT_EQ(ReadZigZag(r.S()), row.value);
    }
}

// A type byte comes first, then the value in little-endian order: 300 is 0x12C, hence 03 2c 01 00
// 00. Text has its length in UTF-16 units, as a zigzag integer, before the units: "Аб" gives 04
// for 2, then 10 04 31 04. Null, unassigned and a nil interface are the type byte alone.
TEST(VariantStreamTest, VariantEncodings)
{
    IntfPtr<IPropList> empty = NewPropList();
    const struct {
        const char* name;
        Variant value;
        const char* hex;
    } rows[] = {
        {"unassigned", Variant(), "00"},
        {"null", Variant::Null(), "01"},
        {"16-bit", Variant(static_cast<short>(-2)), "02feff"},
        {"32-bit", Variant(300), "032c010000"},
        {"single", Variant(1.5f), "040000c03f"},
        {"double", Variant(1.5), "05000000000000f83f"},
        {"money", Variant(rtl::Currency::FromRaw(15000)), "06983a000000000000"},
        {"date-time", Variant(rtl::TDateTime(1.5)), "07000000000000f83f"},
        {"wide text", Variant::WideStr("Ё"), "08020104"},
        {"8-bit text goes as wide", Variant("Аб"), "080410043104"},
        {"empty text", Variant(""), "0800"},
        {"true", Variant(true), "0b01"},
        {"false", Variant(false), "0b00"},
        {"8-bit signed", Variant(static_cast<signed char>(-1)), "10ff"},
        {"byte", Variant(static_cast<unsigned char>(200)), "11c8"},
        {"word", Variant(static_cast<unsigned short>(65535)), "12ffff"},
        {"32-bit unsigned", Variant(4000000000u), "1300286bee"},
        {"64-bit", Variant(-2LL), "14feffffffffffffff"},
        {"empty property list", Variant(empty), "f200"},
        {"nil interface", Variant(IntfPtr<rtl::IInterface>()), "f5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Wire w;
        WriteVariant(w.S(), row.value);
        EXPECT_EQ(w.Written(), row.hex);
    }
}

TEST(VariantStreamTest, RoundTrips)
{
    // Lists are built from alternating names and values. This one is nested in the next, which
    // then goes into a sequence, so the writer and reader have to recurse.
    IntfPtr<IPropList> inner = NewPropListWith({Variant("Сумма"), Variant(rtl::Currency::FromRaw(123450))});
    IntfPtr<IPropList> list = NewPropListWith({Variant("Карта"), Variant::WideStr("№ 0012 Ёлка"), Variant("Вложенный"),
                                               Variant(inner), Variant("Пусто"), Variant::Null()});
    IntfPtr<IPropListSeq> seq = NewPropListSeq(0);
    seq->Add(list);
    seq->Add(NewPropList());
    // Kept out of the table because its element type changes on the way; it is checked separately
    // at the end.
    Variant texts = rtl::VarArrayCreate(0, 1, rtl::varString);
    rtl::VarArrayPut(texts, Variant("Дизель"), 0);
    rtl::VarArrayPut(texts, Variant(""), 1);
    Variant doubles = rtl::VarArrayCreate(0, 1, rtl::varDouble);
    rtl::VarArrayPut(doubles, Variant(0.25), 0);
    rtl::VarArrayPut(doubles, Variant(-8.5), 1);
    const std::vector<std::uint8_t> raw{0, 1, 255};
    const struct {
        const char* name;
        Variant value;
    } rows[] = {
        {"property list", Variant(list)},
        {"sequence of lists", Variant(seq)},
        {"array of variants", rtl::VarArrayOf({Variant(1), Variant("Ж"), Variant::Null(), Variant(list)})},
        {"array of doubles", doubles},
        {"array of bytes", rtl::VarArrayFromBytes(raw)},
        {"empty array", rtl::VarArrayOf({})},
        {"Cyrillic text", Variant("Отпуск топлива: АИ-95")},
        {"four-byte character", Variant::WideStr("\U0001F600")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Wire w;
        WriteVariant(w.S(), row.value);
        w.memory.SetPosition(0);
        const Variant back = ReadVariant(w.S());
        EXPECT_TRUE(VarEq(row.value, back));
        // The reader must stop exactly at the end of what was written; a leftover byte would be
        // taken for the start of the next value.
        EXPECT_EQ(w.memory.Position(), w.memory.Size());
    }
    // An array of 8-bit texts comes back as wide texts (element type 8).
    Wire w;
    WriteVariant(w.S(), texts);
    // f1 marks an array, 04 is the zigzag form of 2 elements, and 08 is the element type.
    EXPECT_EQ(w.Written().substr(0, 6), "f10408");
    w.memory.SetPosition(0);
    const Variant back = ReadVariant(w.S());
    EXPECT_EQ(rtl::VarArrayElementType(back), rtl::varOleStr);
    EXPECT_EQ(rtl::VarArrayGet(back, 0).StrValue(), "Дизель");
}

TEST(VariantStreamTest, PropListForms)
{
    Wire w;
    WritePropList(w.S(), nullptr);
    WritePropListSeq(w.S(), nullptr);
    // A nil list and a nil sequence are each written as a zero count, the same as empty ones. On
    // reading they differ: the list comes back nil here, the sequence as an object with no items.
    EXPECT_EQ(w.Written(), "0000");
    w.memory.SetPosition(0);
    EXPECT_FALSE(ReadPropList(w.S(), true));
    EXPECT_EQ(ReadPropListSeq(w.S())->Count(), 0);

    Wire one;
    WritePropList(one.S(), NewPropListWith({Variant("a"), Variant(1)}));
    // Count 1 (02), name length 1 (02), "a" (61 00), then the value with its type byte (03 01 00
    // 00 00). The name has no type byte.
    EXPECT_EQ(one.Written(), "020261000301000000");
    one.memory.SetPosition(0);
    // Reading into an existing list replaces its contents: "old" is gone afterwards.
    IntfPtr<IPropList> given = NewPropListWith({Variant("old"), Variant(2)});
    ReadPropList(one.S(), given);
    EXPECT_EQ(given->Count(), 1);
    EXPECT_EQ(given->Get("a").IntValue(), 1);
    // A nil list is created only when entries follow.
    Wire none("00");
    IntfPtr<IPropList> nil;
    ReadPropList(none.S(), nil);
    EXPECT_FALSE(nil);
}

// A streamable object: an amount and a note.
constexpr rtl::Guid kDiscountId = rtl::Guid::Parse("{11223344-5566-7788-99AA-BBCCDDEEFF00}");

// Its kIid identifies the interface, while kDiscountId above identifies the class in the stream;
// the two are not interchangeable.
class IDiscount : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{6A1F0E55-93D2-4B8C-A4E7-0B5D2C9F1E63}");
    virtual std::int64_t Amount() = 0;

protected:
    // Protected, so outside code cannot delete an object through this interface and has to release
    // its reference.
    ~IDiscount() = default;
};

// Offers its value through IDiscount and its storage through ISeqStreamable. Save writes the
// amount alone, and the loader below must read back exactly what it writes.
class TDiscount final : public rtl::TInterfacedObject<IDiscount, ISeqStreamable> {
public:
    explicit TDiscount(std::int64_t amount) : amount_(amount) {}
    std::int64_t Amount() override { return amount_; }
    std::int32_t GetClassID(rtl::Guid& id) override
    {
        id = kDiscountId;
        return 0;
    }
    void Save(ISequentialStream& stream) override { WriteZigZag(stream, amount_); }

private:
    std::int64_t amount_;
};

class TDiscountLoader final : public rtl::TInterfacedObject<ISeqStreamableLoader> {
public:
    IntfPtr<rtl::IInterface> Load(ISequentialStream& stream) override
    {
        // The object implements two interfaces; the cast names the one through which it becomes an
        // IInterface pointer.
        return IntfPtr<rtl::IInterface>(static_cast<IDiscount*>(new TDiscount(ReadZigZag(stream))));
    }
};

TEST(VariantStreamTest, StreamableObjects)
{
    IntfPtr<IDiscount> discount(new TDiscount(-3));
    Wire w;
    WriteVariant(w.S(), Variant(discount));
    // f4 marks a streamable object and the class id follows. Its first three fields are
    // little-endian, so 11223344 becomes 44332211, while the last eight bytes keep their order.
    // The final 05 is what Save wrote: -3 in zigzag form.
    EXPECT_EQ(w.Written(), "f4" "44332211" "6655" "8877" "99aabbccddeeff00" "05");
    w.memory.SetPosition(0);
    // Has to run before the loader is registered below, or the read would succeed.
    EXPECT_EQ(ErrorOf([&] { ReadVariant(w.S()); }),
              "can not find loader for CLSID {11223344-5566-7788-99AA-BBCCDDEEFF00}");
    RegisterSeqStreamableLoader(kDiscountId, IntfPtr<ISeqStreamableLoader>(new TDiscountLoader));
    w.memory.SetPosition(0);
    const Variant back = ReadVariant(w.S());
    IntfPtr<IDiscount> read = rtl::Supports<IDiscount>(back.IntfValue());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Amount(), -3);

    Wire own;
    // Stores the object's own data without the f4 mark or the class id, so a reader must already
    // know the class.
    StoreSeqStreamable(own.S(), discount.Get());
    EXPECT_EQ(own.Written(), "05");
    // Declared before the probe, whose destructor writes to it, so that it outlives the probe.
    bool freed = false;
    IntfPtr<core::testing::IProbe> probe(new core::testing::TProbe(&freed));
    EXPECT_EQ(ErrorOf([&] { StoreSeqStreamable(own.S(), probe.Get()); }), "can not store SeqStreamable");
    EXPECT_EQ(ErrorOf([&] { WriteInterface(own.S(), probe.Get()); }), "unsupported interface type");
    EXPECT_FALSE(AsSeqStreamable(nullptr));
    EXPECT_FALSE(AsSeqStreamable(probe.Get()));
}

// Lengths and counts are checked as they are read. In 82 80 80 20 the length decodes to 67108866
// and, after zigzag, to 33554433, which is over the string limit. The tenth byte of an integer may
// hold only bit 63, so 02 there is refused. Arrays declaring 2^31-1 elements must fail for lack of
// data, not by running out of memory.
TEST(VariantStreamTest, MalformedInput)
{
    const struct {
        const char* name;
        const char* hex;
        const char* error;
    } rows[] = {
        {"ten-byte integer with the high bit still set", "08ffffffffffffffffffff", "malformed (larger than 64 bits) encoded integer"},
        {"tenth byte beyond 64 bits", "08ffffffffffffffffff02", "malformed (larger than 64 bits) encoded integer"},
        {"unknown type 9", "09", "Unknown var type: 9"},
        {"unknown type 14", "0e", "Unknown var type: 14"},
        {"unknown type 21", "15", "Unknown var type: 21"},
        {"string beyond the limit", "0882808020", "unsupported"},
        {"negative string length", "0801", "unsupported"},
        {"truncated double", "05000000", "unable to read from stream"},
        {"truncated string", "080a4100", "unable to read from stream"},
        {"array of 2^31-1 bytes declared", "f1feffffff0f1100", "unable to read from stream"},
        {"array of 2^31-1 strings declared", "f1feffffff0f0800", "unable to read from stream"},
        {"negative array count", "f10103", "invalid array length: -1"},
        {"unknown array element type", "f1020e", "unsupported variant array element type: 14"},
        // The byte cannot name varString (256): its low byte is varEmpty,
        // which no array carries.
        {"array element type 0, the low byte of varString", "f10200", "unsupported variant array element type: 0"},
        {"property list of negative count", "f201", "invalid prop list len: -1"},
        {"nothing at all", "", "unable to read from stream"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Wire w(row.hex);
        EXPECT_EQ(ErrorOf([&] { ReadVariant(w.S()); }), row.error);
    }
    // Nesting deeper than the limit.
    std::string deep;
    // Each step is an array of one variant, which is again an array. The data ends after the
    // hundredth header, so a reader without a depth limit would report a short stream instead.
    for (int i = 0; i < 100; ++i) deep += "f1020c";
    Wire w(deep);
    EXPECT_EQ(ErrorOf([&] { ReadVariant(w.S()); }), "nesting too deep");
}

TEST(VariantStreamTest, FailingStreams)
{
    IntfPtr<ISequentialStream> broken(new TBrokenStream);
    // The exception type matters as well: ErrorOf catches just the named class, and another one
    // would fail the test.
    EXPECT_EQ(ErrorOf<rtl::EWriteError>([&] { WriteVariant(*broken, Variant(1)); }), "unable to write to stream");
    EXPECT_EQ(ErrorOf<rtl::EReadError>([&] { ReadVariant(*broken); }), "unable to read from stream");
    Wire w;
    // The writer refuses values it has no form for, with separate messages for a single value and
    // for an array.
    EXPECT_EQ(ErrorOf([&] { WriteVariant(w.S(), Variant::Error(5)); }), "attempt to stream out unsupported variant type");
    EXPECT_EQ(ErrorOf([&] { WriteVariant(w.S(), rtl::VarArrayCreate(1, 1, rtl::varInteger)); }),
              "unsupported variant array type");
}

}  // namespace
}  // namespace core
