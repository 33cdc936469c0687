// Ware operations arriving as the station link carries them: the bytes of
// a request in, the bytes of the answer out, run for the asking
// workstation.
#include <gtest/gtest.h>

#include "core/link/nw_link_frame.h"
#include "core/streams/ps_mem_stream.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "data/shop/ware_operations_port.h"
#include "platform/rtl/codec.h"

namespace data {
namespace {

using testing::ShopStorageTest;

// Gives the bytes a value has on the link. The size is passed explicitly because the bytes may
// contain zeros, where a plain C string would end.
template <class T>
std::string Written(const T& value)
{
    core::TpsMemStream s;
    value.ExportToStream(s);
    return std::string(s.Memory(), static_cast<std::size_t>(s.Size()));
}

// Reads one result and demands that it use up the whole answer, so stray bytes behind it fail the
// test instead of passing unseen.
TWareOpResult ReadResult(const std::string& bytes)
{
    core::TReadOnlyMemStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    TWareOpResult r = TWareOpResult::CreateFromStream(s);
    EXPECT_EQ(s.Position(), s.Size()) << "the answer is one result";
    return r;
}

// Builds a request with a single line. Remainder control is on, so a quantity beyond the stock is
// refused and does not drive the stock negative.
std::string OpBytes(std::uint8_t kind, std::int32_t ware, double quantity)
{
    TWareOp op(kind, WareOpFlag(wofQuantity) | WareOpFlag(wofControlRemainders));
    TWareForOp& l = op.Add();
    l.code = ware;
    l.quantity = quantity;
    return Written(op);
}

// Writes the number low byte first: 1 becomes 01 00 00 00. The cast to unsigned comes before the
// shift so that a negative number is shifted as plain bits.
std::string I32(std::int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// A lock request is the four family bytes followed by the encoded text. The text leaves UTF-8
// first, as the port's answers are compared in that same form.
std::string LockBytes(std::int32_t family, const std::string& text)
{
    return I32(family) + core::EncodeStreamString(rtl::codec::FromUtf8(text));
}

TEST_F(ShopStorageTest, PortPerformsAnOperationForThePeer)
{
    TWareOperationsPort port(*storage);
    // The rows share one storage and run in order. Ware 10 starts with 2, the first row sells one,
    // and the second finds 1 left and must leave it so.
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::int32_t ware;
        double quantity;
        bool ok, insufficient;
        double amount, reservedByPeer;
    } cases[] = {
        {"a sale of one", wokQuantityChange, 10, -1, true, false, 1, 0},
        {"more than the stock", wokQuantityChange, 10, -5, false, true, 1, 0},
        {"a reservation stays with the peer", wokQuantityReserve, 11, 4, true, false, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the asking workstation; it travels beside the bytes, not inside
        // them.
        const std::string answer = port.Perform(core::seePerformOp, OpBytes(c.kind, c.ware, c.quantity), 3);
        const TWareOpResult r = ReadResult(answer);
        EXPECT_EQ(r.ok, c.ok) << r.errorText;
        EXPECT_EQ(r.insufficient, c.insufficient);
        EXPECT_EQ(static_cast<std::uint8_t>(answer[0]), c.ok ? 1 : 0) << "the first byte is the success flag";
        // Writing the decoded result again must give the same bytes, which shows that nothing was
        // lost in reading it.
        EXPECT_EQ(answer, Written(r)) << "the answer is the result's own bytes";
        EXPECT_DOUBLE_EQ(Amount(c.ware), c.amount);
        EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(3, c.ware), c.reservedByPeer);
        EXPECT_DOUBLE_EQ(storage->GetReservedQuantity(0, c.ware), 0) << "never under workstation 0";
    }
}

TEST_F(ShopStorageTest, PortAnswersDamagedRequestsAsFailures)
{
    TWareOperationsPort port(*storage);
    // A request that would succeed. The damaged ones are cut or altered from it, so each fails for
    // its own damage and not for its content.
    const std::string good = OpBytes(wokQuantityChange, 10, -1);
    // Some cases lose bytes: one drops the last three. Another puts 7 in place of the first four
    // bytes, the version. The line count case keeps seven bytes and then claims 2147483647 lines
    // with none behind them.
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::string bytes;
    } cases[] = {
        {"empty operation", core::seePerformOp, ""},
        {"cut operation", core::seePerformOp, good.substr(0, good.size() - 3)},
        {"wrong version", core::seePerformOp, std::string("\x07\x00\x00\x00", 4) + good.substr(4)},
        {"huge line count", core::seePerformOp, good.substr(0, 7) + std::string("\xFF\xFF\xFF\x7F", 4)},
        {"empty description", core::seeSyncWare, ""},
        {"garbage description", core::seeSyncWare, std::string(40, '\xEE')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Damage must come back as a readable failed result; an exception out of Perform would
        // leave the peer without an answer.
        const TWareOpResult r = ReadResult(port.Perform(c.kind, c.bytes, 3));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.errorText.empty());
        EXPECT_DOUBLE_EQ(Amount(10), 2) << "the stock stays";
    }
    // This kind answers with a bare success byte, so its failure is a single zero and not a whole
    // result.
    EXPECT_EQ(port.Perform(core::seePerformAltGroupsOp, "\x01", 3), std::string(1, '\0'));
    EXPECT_EQ(port.Perform(core::seeAddWare, "", 3), "");
    // The bytes are valid, so the empty answer is due to the kind alone.
    EXPECT_EQ(port.Perform(99, good, 3), "") << "an unknown kind";
}

TEST_F(ShopStorageTest, PortLocksForThePeer)
{
    TWareOperationsPort port(*storage);
    // The rows are one story and their order matters: 3 takes the lock, 4 is refused and cannot
    // unlock it, 3 lets go, and then 4 gets it. The sales lock of 5 is granted while 4 still holds
    // the operations lock.
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::string bytes;
        std::uint8_t peer;
        // A granted lock is the single byte 1. A refusal is the byte 0 followed by the holder's
        // text, so the asking side can show who is in the way.
        std::string answer;
    } cases[] = {
        {"granted", core::seeLockWareOps, LockBytes(1, "Ревизия"), 3, std::string(1, '\1')},
        {"another workstation is refused with the holder", core::seeLockWareOps, LockBytes(1, "x"), 4,
         std::string(1, '\0') + core::EncodeStreamString(rtl::codec::FromUtf8("Ревизия"))},
        {"unlock of one that holds none", core::seeUnlockWareOps, "", 4, std::string(1, '\0')},
        {"unlock by the holder", core::seeUnlockWareOps, "", 3, std::string(1, '\1')},
        {"now granted", core::seeLockWareOps, LockBytes(1, "x"), 4, std::string(1, '\1')},
        {"sales lock", core::seeLockWareSells, LockBytes(2, "Продажа"), 5, std::string(1, '\1')},
        {"sales unlock", core::seeUnlockWareSells, "", 5, std::string(1, '\1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port.Perform(c.kind, c.bytes, c.peer), c.answer);
    }
    // This succeeds just because workstation 4 is the holder after the last operations lock above.
    EXPECT_TRUE(storage->UnlockWareOperations(4)) << "the lock was taken for the peer";
}

TEST(WareLockRequest, MalformedBytes)
{
    const std::string good = LockBytes(7, "АРМ");
    std::int32_t family = 0;
    std::string text;
    ASSERT_TRUE(DecodeWareLockRequest(good, family, text));
    EXPECT_EQ(family, 7);
    EXPECT_EQ(text, "АРМ");
    // The request must be used up exactly: one byte too few and one too many are both refused. The
    // last case announces a text length of 2147483647 with nothing behind it.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short family", good.substr(0, 3)},
        {"no text", good.substr(0, 4)},
        {"cut text", good.substr(0, good.size() - 1)},
        {"bytes after the text", good + "x"},
        {"text longer than the bytes", I32(1) + std::string("\xFF\xFF\xFF\x7F", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeWareLockRequest(c.bytes, family, text));
    }
}

TEST(WareOperationsPort, UninitialisedStorageAnswersSo)
{
    // With null arguments the storage is not ready for work, yet the port must still answer each
    // request in its usual form.
    TShopStorage storage(nullptr, nullptr);
    TWareOperationsPort port(storage);
    const std::string answer = port.Perform(core::seePerformOp, OpBytes(wokQuantityChange, 10, -1), 3);
    const TWareOpResult r = ReadResult(answer);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorText, "Модуль работы с товарами не проинициализирован");
    EXPECT_EQ(port.Perform(core::seeUnlockWareOps, "", 3), std::string(1, '\0'));
    // The refusal has no holder to name, so the reason takes the place of the holder's text.
    EXPECT_EQ(port.Perform(core::seeLockWareOps, LockBytes(1, "x"), 3),
              std::string(1, '\0') +
                  core::EncodeStreamString(rtl::codec::FromUtf8("Модуль работы с товарами не проинициализирован")));
}

}  // namespace
}  // namespace data
