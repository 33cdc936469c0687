// The refund data blob: version 5 golden bytes, blobs of versions 1 to 4,
// the business-card transaction as CBOR, and damaged blobs.
#include "devices/terminals/bank/pilot_refund_data.h"

#include <gtest/gtest.h>

#include "devices/terminals/bank/dnb_messages.h"
#include "platform/rtl/exceptions.h"

namespace terminals {
namespace {

// Spells a blob as numbers, so that zero bytes and bytes above 0x7F can stand anywhere in it. A
// string literal turned into std::string would end at its first zero.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// kind 2, product 95, 10 000 thousandths, 500.00, paid by the bank with an
// own card, hash "AB12", discount 1 of 1.5, RRN "123456789012".
const std::string kHead = Bytes({0x02, 0, 0, 0, 0x5F, 0, 0, 0, 0x10, 0x27, 0, 0, 0x50, 0xC3, 0, 0, 0x00, 0x01, 0x00,
                                 0x00, 0x01, 0x04, 'A', 'B', '1', '2'});
// One flag byte, the type as four bytes with the lowest first, then the value as an eight-byte
// double: 1.5 is 0x3FF8000000000000, so its last two bytes here are F8 3F.
const std::string kDiscount = Bytes({0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
// A length byte, 0x0C for 12, and then the twelve characters without a closing zero.
const std::string kRrn = Bytes({0x0C, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2'});

// The version is four bytes with the lowest first. This helper fills only the lowest one, so the
// negative version among the damaged blobs is spelled out by hand.
std::string Version(int v) { return Bytes({v, 0, 0, 0}); }

// Sets the values that kHead, kDiscount and kRrn spell in bytes. A change here must be repeated
// there, or the golden comparison fails.
void FillSample(TRefundData& r)
{
    r.kind = 2;
    r.productCode = 95;
    r.paidQuantity = 10000;
    r.total = 50000;
    r.bankPaid = true;
    r.ownCard = true;
    r.bankCardHash = "AB12";
    r.productDiscount = true;
    r.discountType = 1;
    r.discountValue = 1.5;
    r.rrn = "123456789012";
}

// Compares whole blobs with fixed bytes, because a change made alike to Save and Load would pass a
// round trip and still make blobs saved earlier unreadable.
TEST(RefundData, Version5GoldenBytes)
{
    TRefundData r;
    FillSample(r);
    // The closing zero is the length of the business-card bytes, which the sample does not have.
    const std::string expected = Version(5) + kHead + kDiscount + kRrn + Bytes({0x00});
    EXPECT_EQ(r.Save(), expected);

    TRefundData reset;
    // Blocks whose flag is zero are left out altogether. Four numbers and three flags are followed
    // directly by the discount flag and type (five bytes), the eight-byte discount value and two
    // zero lengths, for the RRN and the business-card bytes.
    EXPECT_EQ(reset.Save(), Version(5) + std::string(4 * 4 + 3, '\0') + Bytes({0, 0, 0, 0, 0}) + std::string(8, '\0') +
                                Bytes({0x00, 0x00}))
        << "a reset record";

    TRefundData bonus;
    bonus.bonusPaid = true;
    bonus.bonusAmount = 300;
    // The seven texts are written in this order, each behind its own length byte, so an empty one
    // still takes a single zero. The amount of 300 goes before them as 2C 01 00 00.
    bonus.bonusTran = {"1234", "H1", "a", "", "", "", "e"};
    bonus.bonusAccrued = true;
    // A Cyrillic letter is one byte in 1251, so the expected length is 1; in UTF-8 it would be 2.
    bonus.accrualTran = {"", "", "", "", "", "", "Ж"};
    const std::string expectedBonus =
        Version(5) + std::string(16, '\0') + Bytes({0x01, 0x00, 0x01}) + Bytes({0x2C, 0x01, 0, 0}) +
        Bytes({4, '1', '2', '3', '4', 2, 'H', '1', 1, 'a', 0, 0, 0, 1, 'e'}) + Bytes({0, 0, 0, 0}) +
        Bytes({0, 0, 0, 0, 0, 0, 1, 0xC6}) + Bytes({0, 0, 0, 0, 0}) + std::string(8, '\0') + Bytes({0, 0});
    EXPECT_EQ(bonus.Save(), expectedBonus) << "bonus blocks, 1251 text";
    TRefundData back;
    back.Load(expectedBonus.data(), expectedBonus.size());
    EXPECT_EQ(back.bonusTran, bonus.bonusTran);
    EXPECT_EQ(back.accrualTran, bonus.accrualTran);
    EXPECT_EQ(back.bonusAmount, 300);
    EXPECT_FALSE(back.bankPaid);
}

// The discount comes with version 2, the RRN with version 3 and the business-card length with
// version 5; versions 3 and 4 are laid out alike here. Fields a blob is too old to hold must come
// out empty or zero.
TEST(RefundData, EarlierVersionsRead)
{
    struct Case {
        const char* name;
        std::string blob;
        bool discount;
        std::string rrn;
    };
    const Case cases[] = {
        {"version 1", Version(1) + kHead, false, ""},
        {"version 2", Version(2) + kHead + kDiscount, true, ""},
        {"version 3", Version(3) + kHead + kDiscount + kRrn, true, "123456789012"},
        {"version 4", Version(4) + kHead + kDiscount + kRrn, true, "123456789012"},
        {"version 5", Version(5) + kHead + kDiscount + kRrn + Bytes({0}), true, "123456789012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRefundData r;
        // Set beforehand to show that Load clears a field the blob does not contain and does not
        // leave the earlier value in place.
        r.businessTran = "left over";
        r.Load(c.blob.data(), c.blob.size());
        EXPECT_EQ(r.kind, 2);
        EXPECT_EQ(r.productCode, 95);
        EXPECT_EQ(r.paidQuantity, 10000);
        EXPECT_EQ(r.total, 50000);
        EXPECT_TRUE(r.bankPaid);
        EXPECT_TRUE(r.ownCard);
        EXPECT_EQ(r.bankCardHash, "AB12");
        EXPECT_EQ(r.productDiscount, c.discount);
        // 1.5 has an exact binary form, so the doubles can be compared without a tolerance.
        EXPECT_EQ(r.discountValue, c.discount ? 1.5 : 0.0);
        EXPECT_EQ(r.rrn, c.rrn);
        EXPECT_TRUE(r.businessTran.empty()) << "no business-card bytes before version 5";
        EXPECT_FALSE(r.HasTransaction());
        // Written again as version 5.
        const std::string again = r.Save();
        EXPECT_EQ(again.substr(0, 4), Version(5));
    }
}

// The transaction is encoded into businessTran, travels through Save and Load as plain bytes and
// is decoded again by GetTransaction. Fields from different levels are compared, so that nested
// objects and the item list are covered too.
TEST(RefundData, BusinessCardTransactionAsCbor)
{
    auto t = TTransaction::New();
    t->TransactionNumber = 123;
    t->TransactionId = "2403051407002001973";
    t->CardInfo->CardMaskedNumber = "************1234";
    auto item = TTransactionItem::New();
    item->ProductIndex = "-95";
    item->ProductName = "АИ-95";
    item->TaxRate = 20000;
    item->Preset->Amount = 50000;
    // The item is filled before this call, because it is handed over by move and must not be used
    // afterwards.
    t->AddItem(std::move(item));
    TRefundData r;
    FillSample(r);
    r.SetTransaction(t.get());
    ASSERT_TRUE(r.HasTransaction());
    // The cast is needed where char is signed: there the byte 0xBF would compare as -65.
    EXPECT_EQ(static_cast<unsigned char>(r.businessTran[0]), 0xBF) << "an indefinite CBOR map";
    const std::string blob = r.Save();
    TRefundData back;
    back.Load(blob.data(), blob.size());
    EXPECT_EQ(back.businessTran, r.businessTran);
    const auto copy = back.GetTransaction();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TransactionNumber, 123);
    EXPECT_EQ(copy->TransactionId, "2403051407002001973");
    ASSERT_EQ(copy->Items.size(), 1u);
    EXPECT_EQ(copy->Items[0]->ProductName, "АИ-95");
    EXPECT_EQ(copy->Items[0]->Preset->Amount, 50000);
    EXPECT_EQ(copy->CardInfo->CardMaskedNumber, "************1234");
    // Setting null removes the stored transaction. GetTransaction then returns null and not an
    // empty transaction, so callers have to check its result.
    r.SetTransaction(nullptr);
    EXPECT_FALSE(r.HasTransaction());
    EXPECT_EQ(r.GetTransaction(), nullptr);
}

// Every damaged blob must end in EStreamError, whether the version is out of range, a field is cut
// short or a length promises more than is left.
TEST(RefundData, DamagedBlobs)
{
    // A whole blob, used only to be cut. Its first 28 bytes keep the version, 22 bytes of the head
    // and two of the four hash letters; the other cut, 7 bytes into the discount, leaves two of
    // the value's eight bytes.
    const std::string good = Version(5) + kHead + kDiscount + kRrn + Bytes({0});
    struct Case {
        const char* name;
        std::string blob;
    };
    const Case cases[] = {
        {"empty", ""},
        {"version only", Version(5)},
        {"version 0", Version(0) + kHead},
        {"version 6", Version(6) + kHead + kDiscount + kRrn + Bytes({0})},
        {"negative version", Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + kHead},
        {"cut inside the hash", good.substr(0, 4 + 24)},
        {"cut inside the discount value", good.substr(0, 4 + kHead.size() + 7)},
        {"version 3 without its RRN", Version(3) + kHead + kDiscount},
        {"RRN longer than the blob", Version(3) + kHead + kDiscount + Bytes({0x7F, '1'})},
        {"endless length", Version(3) + kHead + kDiscount + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"business bytes longer than the blob", Version(5) + kHead + kDiscount + kRrn + Bytes({0x10, 1, 2})},
        {"version 5 without the business length", Version(5) + kHead + kDiscount + kRrn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRefundData r;
        // Shows whether a failed read has touched the record. The last case holds a complete RRN
        // and fails only at the business length, so Load may change the record only after
        // everything has been read.
        r.rrn = "kept";
        EXPECT_THROW(r.Load(c.blob.data(), c.blob.size()), rtl::EStreamError);
        EXPECT_EQ(r.rrn, "kept") << "a failed read changes nothing";
    }
}

}  // namespace
}  // namespace terminals
