/*
 * Checks payment items and lists on three levels: the arithmetic of price, quantity and discounts,
 * the stored byte form, and the JSON form. M takes money in hundredths, so M(4500) is 45.00, and
 * quantities count thousandths of a unit, so 2000 is two units. ErrorOf turns an exception into
 * its text, and the failure cases compare that text exactly. SampleItem and kSampleItemBytes
 * describe one item twice, as an object and as hex, and have to change together, because the
 * malformed-input cases cut and patch those bytes by position.
 */
#include "devices/terminals/shared/payment.h"

#include <gtest/gtest.h>

#include <string_view>


#include "core/values/json_encoder.h"
#include "devices/terminals/shared/tests/terminals_test_util.h"

namespace terminals {
namespace {

using namespace terminals::testing;
namespace seq = core::seqstream;

IntfPtr<IPaymentItem> Item(rtl::Currency price, Quantas quantum = 1, std::uint8_t method = 2)
{
    return NewPaymentItem(method, nullptr, price, quantum);
}

TEST(PaymentItemTest, QuantityFollowsQuantum)
{
    // The stored quantity is the whole number of quanta in the given one, cut toward zero: 1499
    // holds two quanta of 500, so 1000 is stored. The negative row tells a cut from a floor, which
    // would give -3000.
    const struct {
        const char* name;
        Quantas quantum;
        Quantas given;
        Quantas stored;
    } rows[] = {
        {"whole units drop the fraction", 1000, 2500, 2000},
        {"negative quantities drop toward zero", 1000, -2500, -2000},
        {"quantum 1 keeps everything", 1, 2500, 2500},
        {"half units", 500, 1499, 1000},
    };
    for (const auto& row : rows) {
        IntfPtr<IPaymentItem> item = Item(M(4500), row.quantum);
        item->SetQuantity(row.given);
        EXPECT_EQ(item->Quantity(), row.stored) << row.name;
        EXPECT_EQ(item->RecalcMode(), 0) << row.name;
        // The amount follows the cut quantity, not the one passed in: 2500 at quantum 1000 costs
        // 90.00, not 112.50.
        EXPECT_EQ(item->BaseAmount(), core::ucy::QuantasCost(M(4500), row.stored)) << row.name;
    }
}

TEST(PaymentItemTest, QuantumMustBePositive)
{
    IntfPtr<IPaymentItem> item = Item(M(4500), 1000);
    item->SetQuantity(3000);
    const struct {
        const char* name;
        Quantas quantum;
    } rows[] = {{"regression: zero quantum", 0}, {"regression: negative quantum", -1000}};
    for (const auto& row : rows) {
        EXPECT_EQ(ErrorOf([&] { item->SetQuantityFractionQuantum(row.quantum); }), kBadQuantumError) << row.name;
        EXPECT_EQ(item->QuantityFractionQuantum(), 1000) << row.name << ": the old quantum stays";
        EXPECT_EQ(ErrorOf([&] { Item(M(4500), row.quantum); }), kBadQuantumError) << row.name << " at creation";
        EXPECT_EQ(ErrorOf([&] { NewPaymentList()->AddItem(0, nullptr, M(1), row.quantum); }), kBadQuantumError)
            << row.name << " through a list";
    }
    // The refused calls left the item usable with its old quantum of 1000, so 3500 is still cut to
    // 3000.
    item->SetQuantity(3500);
    EXPECT_EQ(item->Quantity(), 3000);
}

TEST(PaymentItemTest, AmountGiven)
{
    IntfPtr<IPaymentItem> item = Item(M(4500), 1, 2);
    // SetAmount makes the amount the given side (mode 1) and derives the quantity: 100.00 / 45.00
    // is 2.2222, cut to 2222 thousandths. That quantity costs 99.99, so the sum due falls a
    // hundredth below the amount the item keeps as its base.
    item->SetAmount(M(10000));
    EXPECT_EQ(item->RecalcMode(), 1);
    EXPECT_EQ(item->Quantity(), 2222);
    EXPECT_EQ(item->AmountDue(), M(9999));
    EXPECT_EQ(item->AmountToPay(), M(9999));
    EXPECT_EQ(item->BaseAmount(), M(10000)) << "the given amount stays";
    EXPECT_EQ(item->QuantityWithoutDiscount(), 2222);

    // Switching modes recomputes from the side that becomes given.
    item->SetRecalcMode(0);
    EXPECT_EQ(item->Quantity(), 2222);
    // The quantity is the given side now, so the base amount is overwritten with its cost, 2.222 *
    // 45.00 = 99.99, and the 100.00 is gone.
    EXPECT_EQ(item->BaseAmount(), M(9999));

    // A zero price leaves the computed figures as they were.
    IntfPtr<IPaymentItem> free = Item(M(0));
    EXPECT_EQ(ErrorOf([&] { free->SetAmount(M(100)); }), "Невозможно рассчитать количество по стоимости: нулевая цена");
    // The exception comes after the setter has stored its field but before a quantity is computed,
    // so a caller that catches it holds an item with an amount of 1.00 and a quantity of 0.
    EXPECT_EQ(free->Quantity(), 0);
    EXPECT_EQ(free->BaseAmount(), M(100)) << "the setter's own field holds the new value";
}

TEST(PaymentItemTest, DiscountsOnAnItem)
{
    IntfPtr<IPaymentItem> item = Item(M(5000), 1000);
    item->SetQuantity(2000);
    // Type 0 is a percentage of the unit price: 10 takes 5.00 off 50.00, and two units at 45.00
    // come to 90.00.
    IntfPtr<IDiscount> d = item->AddDiscount(0, 0, 10);
    EXPECT_EQ(item->PriceDiscount(), M(500));
    EXPECT_EQ(item->Price(), M(4500));
    EXPECT_EQ(item->AmountDue(), M(9000));
    EXPECT_EQ(item->AmountDueWithoutDiscount(), M(10000));

    // Switching discounts off changes the computed figures but not the list, which is why
    // switching them on again restores the 5.00 with no new AddDiscount.
    item->SetDiscountsDisabled(true);
    EXPECT_EQ(item->PriceDiscount(), M(0));
    EXPECT_EQ(item->DiscountList()->Count(), 1) << "the list keeps its discounts";
    EXPECT_EQ(item->SetAmountDiscount(M(1000)), M(0)) << "no amount discount while discounts are off";
    EXPECT_EQ(item->AmountDiscount(), M(0));
    item->SetDiscountsDisabled(false);
    EXPECT_EQ(item->PriceDiscount(), M(500));

    // Type 1 is a sum per unit, so 7 means 7.00. Kind 0 is already in the list, so its 10 percent
    // is replaced, not added to.
    item->SetDiscount(0, 1, 7);
    EXPECT_EQ(item->PriceDiscount(), M(700)) << "SetDiscount changes the discount of that kind";
    std::uint8_t type = 0;
    double value = 0;
    EXPECT_TRUE(item->GetDiscount(0, type, value));
    EXPECT_EQ(type, 1);
    EXPECT_FALSE(item->GetDiscount(9, type, value));
    EXPECT_EQ(type, 1) << "outputs untouched when there is none";

    // SetDiscount changed the figures at once; RemoveDiscount by object does not, so a caller has
    // to call Recalculate before reading prices.
    item->RemoveDiscount(d);
    EXPECT_EQ(item->PriceDiscount(), M(700)) << "removing by object waits for the next recalculation";
    item->Recalculate();
    EXPECT_EQ(item->PriceDiscount(), M(0));
}

TEST(PaymentItemTest, AmountDiscounts)
{
    IntfPtr<IPaymentItem> item = Item(M(1000), 1000);
    item->SetQuantity(1000);
    // The return value is the part really taken, not the part asked for. After 2.50 the 10.00 item
    // has 7.50 left, so a further 10.00 yields 7.50 and the amount due stops at zero.
    EXPECT_EQ(item->SetAmountDiscount(M(250)), M(250));
    EXPECT_EQ(item->AmountDue(), M(750));
    EXPECT_EQ(item->IncAmountDiscount(M(1000)), M(750)) << "only what is left can be taken";
    EXPECT_EQ(item->AmountDue(), M(0));
    std::uint8_t type = 0;
    double value = 0;
    item->FoldDiscount(type, value);
    EXPECT_EQ(type, 4);
    EXPECT_DOUBLE_EQ(value, 10);
    item->Recalculate();
    EXPECT_EQ(item->PriceDiscount(), M(0)) << "a recalculation computes without the amount discount";
}

TEST(PaymentListTest, SpreadingAnAmountDiscount)
{
    // The discount is handed out in list order, each item taking up to what it holds: of 15.00 the
    // first item takes 10.00 and the second the remaining 5.00. The answer is the sum that found a
    // place, so 25.00 over items worth 20.00 returns 20.00.
    const struct {
        const char* name;
        rtl::Currency total;
        bool secondDisabled;
        rtl::Currency first;
        rtl::Currency second;
        rtl::Currency answer;
    } rows[] = {
        {"15.00 over two 10.00 items", M(1500), false, M(1000), M(500), M(1500)},
        {"more than the items hold", M(2500), false, M(1000), M(1000), M(2000)},
        {"items with discounts off are skipped", M(1500), true, M(1000), M(0), M(1000)},
        {"zero clears earlier discounts", M(0), false, M(0), M(0), M(0)},
    };
    for (const auto& row : rows) {
        IntfPtr<IPaymentList> list = NewPaymentList();
        list->AddItem(2, nullptr, M(1000), 1000)->SetQuantity(1000);
        list->AddItem(2, nullptr, M(1000), 1000)->SetQuantity(1000);
        list->Get(1)->SetDiscountsDisabled(row.secondDisabled);
        // An earlier 3.00 is in place in each case, so the rows also prove that setting replaces
        // and does not add, and the zero row has something to clear.
        list->SetAmountDiscount(M(300));
        EXPECT_EQ(list->SetAmountDiscount(row.total), row.answer) << row.name;
        EXPECT_EQ(list->Get(0)->AmountDiscount(), row.first) << row.name;
        EXPECT_EQ(list->Get(1)->AmountDiscount(), row.second) << row.name;
    }
    IntfPtr<IPaymentList> list = NewPaymentList();
    list->AddItem(2, nullptr, M(1000), 1000)->SetQuantity(1000);
    list->AddItem(2, nullptr, M(1000), 1000)->SetQuantity(1000);
    EXPECT_EQ(list->IncAmountDiscount(M(1200)), M(1200));
    EXPECT_EQ(list->IncAmountDiscount(M(-500)), M(-500)) << "a negative delta gives back";
    EXPECT_EQ(list->AmountDiscount(), M(700));
}

TEST(PaymentListTest, PaidAmountAndIndexes)
{
    IntfPtr<IPaymentList> list = NewPaymentList();
    EXPECT_EQ(ErrorOf([&] { list->First(); }), "access empty payment list");
    // The first item makes paid and due differ: it was given 100.00, but its 2.222 units cost
    // 99.99. With 20.00 from the second, the paid amount falls back to 120.00 while 119.99 is due.
    list->AddItem(2, nullptr, M(4500), 1)->SetAmount(M(10000));
    list->AddItem(2, nullptr, M(1000), 1000)->SetQuantity(2000);
    EXPECT_FALSE(list->IsAmountPaidProvided());
    EXPECT_EQ(list->GetAmountPaid(), M(12000)) << "the items' amounts when not provided";
    // Zero is a real paid amount, so a caller must ask IsAmountPaidProvided and not compare with
    // zero; ClearAmountPaid returns to the fallback.
    list->SetAmountPaid(M(0));
    EXPECT_TRUE(list->IsAmountPaidProvided());
    EXPECT_EQ(list->GetAmountPaid(), M(0));
    list->ClearAmountPaid();
    EXPECT_FALSE(list->IsAmountPaidProvided());
    EXPECT_EQ(list->AmountToPay(), M(11999));
    EXPECT_EQ(list->AmountDue(), M(11999));

    EXPECT_EQ(ErrorOf([&] { list->Get(2); }), "invalid payment item index 2");
    EXPECT_EQ(ErrorOf([&] { list->ReplaceItem(-1, Item(M(1))); }), "invalid payment item index -1");
    IntfPtr<IPaymentItem> extra = Item(M(1));
    IntfPtr<IPaymentItem> old = list->ReplaceItem(1, extra);
    EXPECT_TRUE(list->Contains(extra));
    EXPECT_FALSE(list->Contains(old));
    // Removal is lenient where Get and ReplaceItem raise: an index past the end and an item no
    // longer in the list both leave the count at 2.
    list->RemoveItemAtIndex(7);
    list->Remove(old);
    EXPECT_EQ(list->Count(), 2);
    list->Remove(extra);
    EXPECT_EQ(list->Count(), 1);
}

TEST(PaymentListTest, CopyAndEquality)
{
    IntfPtr<IPaymentList> list = NewPaymentList();
    IntfPtr<IPaymentItem> item = list->AddItem(2, nullptr, M(5000), 1000);
    item->SetItemName("АИ-95");
    item->SetItemCode(Variant(95));
    item->SetQuantity(3000);
    item->AddDiscount(4, 0, 10);
    list->SetPaymentTypeCode(7);
    list->CtxPut("Card", Variant("1"));

    IntfPtr<IPaymentList> copy = list->Copy();
    // Equality holds although the list has a context entry and the copy has none, so the context
    // takes no part in Equals.
    EXPECT_TRUE(copy->Equals(list));
    EXPECT_EQ(copy->GetPaymentTypeCode(), 7);
    EXPECT_TRUE(copy->ContextIsEmpty()) << "the list's context is not copied";
    EXPECT_NE(copy->Get(0), item) << "items are copied";
    EXPECT_EQ(copy->Get(0)->DiscountList()->Get(0), item->DiscountList()->Get(0))
        << "item copies share the discount objects";
    copy->Get(0)->SetItemName("АИ-92");
    EXPECT_FALSE(copy->Equals(list));
    copy->Get(0)->SetItemName("АИ-95");
    copy->SetAmountPaid(M(100));
    EXPECT_FALSE(copy->Equals(list)) << "a provided paid amount differs from none";
    EXPECT_FALSE(list->Equals(nullptr));

    IntfPtr<IPaymentList> found;
    EXPECT_TRUE(VariantToPaymentList(Variant(list), found));
    EXPECT_EQ(found, list);
    // The output still holds the list from the call before, so the next check proves that a failed
    // conversion clears it and leaves no stale list behind.
    EXPECT_FALSE(VariantToPaymentList(Variant(NewDiscountList(nullptr)), found)) << "a discount list is not one";
    EXPECT_FALSE(found);
    EXPECT_FALSE(VariantToPaymentList(Variant(3), found));
    EXPECT_FALSE(VariantToPaymentList(Variant(IntfPtr<IPaymentList>()), found));
}

TEST(PaymentItemTest, RefundsAndPartialPayments)
{
    IntfPtr<IPaymentItem> item = Item(M(5000), 1);
    item->SetQuantity(3000);
    item->AddDiscount(0, 0, 10);  // 45.00 a unit
    // Three units at 45.00 are worth 135.00, and that is the ceiling: asking for 5000 refunds
    // 135.00, not 225.00.
    const struct {
        const char* name;
        Quantas refunded;
        rtl::Currency expected;
    } rows[] = {
        {"regression: one unit of three refunds its discounted price, not more", 1000, M(4500)},
        {"nothing refunded", 0, M(0)},
        {"everything refunded", 3000, M(13500)},
        {"regression: refunding more than sold never exceeds what is due", 5000, M(13500)},
    };
    for (const auto& row : rows) EXPECT_EQ(item->CalcRefundAmount(row.refunded), row.expected) << row.name;
    // The amount goes in as the money offered and comes back as what the bought quantity costs.
    rtl::Currency amount = M(10000);
    EXPECT_EQ(item->CalcPartialPayment(amount, 2), 2222);
    EXPECT_EQ(amount, M(9999)) << "the exact cost of the quantity";
    EXPECT_EQ(item->CalcPartialCost(2000), M(9000));
}

// An item with every field set, for the stored and JSON forms.
IntfPtr<IPaymentItem> SampleItem()
{
    IntfPtr<IPaymentItem> item = NewPaymentItem(2, nullptr, M(4500), 1000);
    item->SetItemCode(Variant(95));
    item->SetItemName("АИ-95");
    item->SetQuantity(2000);
    return item;
}

// Hex of the stored item in stream order. Counts, quantum and quantity are variable-length, low
// seven bits first, with the sign folded into the lowest bit, so n is written as 2n and -1 as 1:
// quantum 1000 becomes 2000, bytes d0 0f. Money takes a fixed eight bytes, low byte first, in
// ten-thousandths: 45.00 is 450000. A field added or resized here moves the offsets that the
// malformed-input cases use.
const char* const kSampleItemBytes =
    "00"          // context
    "00"          // tag: empty
    "035f000000"  // item code 95
    "0a"
    "1004"
    "1804"
    "2d00"
    "3900"
    "3500"  // "АИ-95"
    "00"
    "00"
    "00"
    "00"  // item type, three fiscal attributes
    "00"  // VAT: empty
    "00"
    "00"  // discount list: no context, no items
    "00"
    "00"  // discounts disabled, bonus award disabled
    "04"
    "d00f"               // round method 2, quantum 1000
    "00"                 // mode 0
    "d0dd060000000000"   // base price 45.00
    "a01f"               // quantity 2000
    "a0bb0d0000000000"   // base amount 90.00
    "0000000000000000"   // price discount
    "0000000000000000";  // amount discount

TEST(PaymentStoredFormTest, GoldenBytesAndLoaders)
{
    RegisterPaymentLoaders();
    IntfPtr<IPaymentItem> item = SampleItem();
    Wire w;
    // StoreSeqStreamable writes the item's body alone. WriteInterface below puts a marker and the
    // class id in front, which ReadVariant needs to pick a registered loader.
    seq::StoreSeqStreamable(w.S(), item.Get());
    EXPECT_EQ(w.Written(), kSampleItemBytes);

    IntfPtr<IPaymentList> list = NewPaymentList();
    list->Add(item);
    list->SetPaymentTypeCode(1);
    Wire l;
    seq::WriteInterface(l.S(), list.Get());
    EXPECT_EQ(l.Written(), std::string("f4"
                                       "b37ddd69"
                                       "4b74"
                                       "a243"
                                       "8128acdf4665c180") +
                               "00"
                               "02" +
                               kSampleItemBytes +
                               "f0d8ffffffffffff"  // not provided: -1.0000
                               "02"                // payment type 1
                               "00");              // detail: empty

    l.Rewind();
    const Variant back = seq::ReadVariant(l.S());
    IntfPtr<IPaymentList> read = rtl::Supports<IPaymentList>(back.IntfValue());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Equals(list));
    EXPECT_EQ(read->Get(0)->GetItemName(), "АИ-95");
    EXPECT_EQ(read->GetPaymentTypeCode(), 1);

    // Stored figures come back as stored, without recalculation.
    IntfPtr<IPaymentItem> odd = SampleItem();
    odd->AddDiscount(0, 0, 10);
    odd->RemoveDiscount(odd->DiscountList()->First());  // PriceDiscount stays 4.50
    Wire o;
    seq::WriteInterface(o.S(), odd.Get());
    o.Rewind();
    IntfPtr<IPaymentItem> oddBack = rtl::Supports<IPaymentItem>(seq::ReadVariant(o.S()).IntfValue());
    ASSERT_TRUE(oddBack);
    // The stored discount list is empty, so a load that recalculated would give 0.00 here.
    EXPECT_EQ(oddBack->PriceDiscount(), M(450));
}

TEST(PaymentStoredFormTest, MalformedInput)
{
    RegisterPaymentLoaders();
    const std::string item = kSampleItemBytes;
    // Offsets count hex digits, two to a byte: the name's text starts at 16, the item type is at
    // 36, the discount count at 48 and the quantum at 56 to 59. A patch swaps one field and keeps
    // the rest, so the error comes from that field: 8004 is 512, halved to 256, one more than a
    // byte holds.
    const struct {
        const char* name;
        std::string hex;
        const char* error;
    } rows[] = {
        {"empty stream", "", "unable to read from stream"},
        {"cut inside the name", item.substr(0, 20), "unable to read from stream"},
        {"cut before the last amount", item.substr(0, item.size() - 2), "unable to read from stream"},
        {"zero quantum", item.substr(0, 56) + "00" + item.substr(60),
         "invalid payment item field QuantityFractionQuantum: 0"},
        {"negative quantum", item.substr(0, 56) + "01" + item.substr(60),
         "invalid payment item field QuantityFractionQuantum: -1"},
        {"item type beyond a byte", item.substr(0, 36) + "8004" + item.substr(38),
         "invalid payment item field ItemType: 256"},
        {"discount count below zero", item.substr(0, 48) + "01" + item.substr(50), "invalid discount count: -1"},
        {"discount count beyond the bytes", item.substr(0, 48) + "feffffff0f" + item.substr(50),
         "unable to read from stream"},
        {"overlong integer in the name length",
         "0000"
         "00"
         "ffffffffffffffffffff01",
         "malformed (larger than 64 bits) encoded integer"},
    };
    for (const auto& row : rows) {
        Wire w(row.hex);
        EXPECT_EQ(ErrorOf([&] { LoadPaymentItem(w.S()); }), row.error) << row.name;
    }
    // These go through ReadVariant, so they begin with the marker and a class id. The first groups
    // of an id are stored low byte first, hence bytes 00 11 22 33 read 33221100 in the message. In
    // the last row 8080808020 is 2^33, halved to 4294967296, one past an unsigned 32-bit value.
    const struct {
        const char* name;
        std::string hex;
        const char* error;
    } tagged[] = {
        {"unknown class id",
         "f4"
         "00112233445566778899aabbccddeeff",
         "can not find loader for CLSID {33221100-5544-7766-8899-AABBCCDDEEFF}"},
        {"class id cut short",
         "f4"
         "67a074fa"
         "a68d",
         "unable to read from stream"},
        {"list count far beyond the bytes",
         "f4"
         "b37ddd69"
         "4b74"
         "a243"
         "8128acdf4665c180"
         "00"
         "feffffff0f",
         "unable to read from stream"},
        {"payment type beyond 32 bits",
         "f4"
         "b37ddd69"
         "4b74"
         "a243"
         "8128acdf4665c180"
         "00"
         "00"
         "f0d8ffffffffffff"
         "8080808020",
         "invalid payment item field PaymentTypeCode: 4294967296"},
    };
    for (const auto& row : tagged) {
        Wire w(row.hex);
        EXPECT_EQ(ErrorOf([&] { seq::ReadVariant(w.S()); }), row.error) << row.name;
    }

    // Every cut of a whole list reports the cut, whatever field it falls in.
    const std::string whole = std::string(
                                  "f4"
                                  "b37ddd69"
                                  "4b74"
                                  "a243"
                                  "8128acdf4665c180") +
                              "00"
                              "02" +
                              item +
                              "f0d8ffffffffffff"
                              "02"
                              "00";
    // Two hex digits are one byte, so each prefix from empty to one byte short is tried. The whole
    // is read afterwards without error, which shows that the cuts alone cause the failures.
    for (std::size_t cut = 0; cut < whole.size(); cut += 2) {
        Wire w(whole.substr(0, cut));
        EXPECT_EQ(ErrorOf([&] { seq::ReadVariant(w.S()); }), "unable to read from stream") << "cut at byte " << cut / 2;
    }
    Wire full(whole);
    EXPECT_EQ(ErrorOf([&] { seq::ReadVariant(full.S()); }), "");

    // Lists hidden in item tags, deeper than any real sale.
    static constexpr std::string_view kItemTag =
        "f4"
        "b37ddd69"
        "4b74"
        "a243"
        "8128acdf4665c180"
        "00"
        "02"
        "00";
    // Each round opens a list of one item and stops at that item's tag, where the next list
    // begins. The items stay unfinished, so without a depth limit the read would run off the end
    // and report a stream error; the other message shows that the limit comes first.
    std::string nested;
    for (int i = 0; i < 40; ++i) nested += kItemTag;
    nested += "00";
    Wire deep(nested);
    EXPECT_EQ(ErrorOf([&] { seq::ReadVariant(deep.S()); }), "nesting too deep");
}

TEST(PaymentJsonTest, KeyOrder)
{
    IntfPtr<IPaymentItem> item = SampleItem();
    // The full text is compared, so key order and number form are fixed too: money as 45.0,
    // quantity as the raw 2000. An empty discount list gets no key; with a discount added,
    // DiscountList appears between Tag and ItemCode.
    EXPECT_EQ(core::JsonEncodeValue(Variant(item)),
              R"({"Context":{},"Tag":null,"ItemCode":95,"ItemName":"АИ-95","ItemType":0,"EcrItemType":0,)"
              R"("EcrItemPaymentMode":0,"EcrItemTaxSystem":0,"ItemVAT":null,"DiscountsDisabled":false,)"
              R"("BonusAwardDisabled":false,"QuantityRoundMethod":2,"QuantityFractionQuantum":1000,"RecalcMode":0,)"
              R"("BasePrice":45.0,"PriceDiscount":0.0,"BaseAmount":90.0,"Quantity":2000,"Price":45.0,"AmountDue":90.0,)"
              R"("AmountDueWithoutDiscount":90.0,"AmountDiscount":0.0})");
    item->AddDiscount(0, 1, 1);
    const std::string withList = core::JsonEncodeValue(Variant(item));
    EXPECT_NE(withList.find(
                  R"("Tag":null,"DiscountList":{"Discounts":[{"Tag":null,"Kind":0,"Type":1,"Value":1}]},"ItemCode")"),
              std::string::npos)
        << withList;

    IntfPtr<IPaymentList> list = NewPaymentList();
    list->SetPaymentTypeCode(3);
    // With no paid amount provided an empty list still writes AmountPaid as 0.0, so a reader needs
    // IsAmountPaidProvided to tell that from a payment of zero.
    EXPECT_EQ(
        core::JsonEncodeValue(Variant(list)),
        R"({"Context":{},"IsAmountPaidProvided":false,"AmountPaid":0.0,"PaymentTypeCode":3,)"
        R"("PaymentTypeDetail":null,"AmountDue":0.0,"AmountDueWithoutDiscount":0.0,"AmountDiscount":0.0,"Items":[]})");
}

}  // namespace
}  // namespace terminals
