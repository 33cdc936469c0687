// Receipt objects: factory values, the list iteration and search rules.
#include "devices/terminals/shared/receipt_objects.h"

#include <gtest/gtest.h>

namespace terminals {
namespace {

using rtl::IntfPtr;

TEST(ReceiptObjects, PositionKeepsItsValues)
{
    auto props = core::NewPropList();
    auto p = TReceiptFactory::NewReceiptPosition(true, 95, 10.5, 52.3, 549.15, -1.0, 3, 4, props);
    // True comes back as -1, not 1, so callers should test for non-zero; false gives 0.
    EXPECT_EQ(p->IsWareCode(), -1);
    EXPECT_EQ(p->Code(), 95);
    EXPECT_DOUBLE_EQ(p->Quantity(), 10.5);
    EXPECT_DOUBLE_EQ(p->Sum(), 549.15);
    EXPECT_DOUBLE_EQ(p->ExtraValue(), -1.0);
    EXPECT_EQ(p->Attr2(), 4);
    EXPECT_EQ(p->GetProps().Get(), props.Get());
    EXPECT_EQ(TReceiptFactory::NewReceiptPosition(false, 1, 0, 0, 0, 0, 0, 0)->IsWareCode(), 0);
    EXPECT_EQ(TReceiptFactory::NewReceiptPosition(false, 1, 0, 0, 0, 0, 0, 0)->GetProps(), nullptr);
    // The interfaces answer for their parent.
    auto base = rtl::Supports<IFutureExtensible>(p.Get());
    EXPECT_NE(base, nullptr);
}

TEST(ReceiptObjects, PositionListNextIndexOfAndSearch)
{
    auto list = TReceiptFactory::NewReceiptPositionList();
    // A null cursor asks for the first element. Next returns -1 with the cursor moved on, or 0
    // with the cursor set to null at the end, so a loop runs until 0 and leaves the cursor ready
    // for another pass.
    IntfPtr<IReceiptPosition> cursor;
    EXPECT_EQ(list->Next(cursor), 0) << "empty list";
    EXPECT_EQ(cursor, nullptr);

    auto other = TReceiptFactory::NewReceiptPosition(false, 7, 1, 1, 1, 0, 0, 0);
    auto ware = TReceiptFactory::NewReceiptPosition(true, 7, 2, 2, 4, 0, 0, 0);
    list->Add(other);
    EXPECT_EQ(list->Next(cursor), -1);
    EXPECT_EQ(cursor, other);
    EXPECT_EQ(list->Next(cursor), 0) << "after the last";
    EXPECT_EQ(cursor, nullptr);

    // The same object now sits at 0 and 2 with the ware line between, so 2 from IndexOf proves the
    // backward search, and both lookups of code 7 have to tell the two kinds apart.
    list->Add(ware);
    list->Add(other);
    EXPECT_EQ(list->FindWareCode(7), ware) << "skips the other line of the same code";
    EXPECT_EQ(list->FindOtherCode(7), other);
    EXPECT_EQ(list->FindWareCode(8), nullptr);
    EXPECT_EQ(list->IndexOf(other), 2) << "searched from the end";
    EXPECT_EQ(list->IndexOf(TReceiptFactory::NewReceiptPosition(true, 7, 2, 2, 4, 0, 0, 0)), -1)
        << "an equal position is another object";
    IntfPtr<IReceiptPosition> stranger = TReceiptFactory::NewReceiptPosition(true, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(list->Next(stranger), 0) << "an element not in the list";
    // An index past the end gives null here, where the payment list's Get raises.
    EXPECT_EQ(list->Get(3), nullptr);
    EXPECT_EQ(list->Count(), 3);
}

TEST(ReceiptObjects, ReceiptAndReceiptList)
{
    auto positions = TReceiptFactory::NewReceiptPositionList();
    // 0x100000000 needs 33 bits, so it comes back whole only if Value1 is wider than 32. 45000.5
    // has an exact binary form, which lets the time be compared with plain EXPECT_EQ.
    auto receipt = TReceiptFactory::NewReceiptData(1, 2, rtl::TDateTime(45000.5), 100.0, 3, positions,
                                                   0x100000000LL, 5, 6, 77);
    EXPECT_EQ(receipt->Kind(), 1);
    EXPECT_EQ(receipt->DocType(), 2);
    EXPECT_EQ(receipt->Time().Value(), 45000.5);
    EXPECT_EQ(receipt->Value1(), 0x100000000LL);
    EXPECT_EQ(receipt->Number(), 77);
    EXPECT_EQ(receipt->Positions(), positions);
    auto receipts = TReceiptFactory::NewReceiptList();
    receipts->Add(receipt);
    IntfPtr<IReceiptData> cursor;
    EXPECT_EQ(receipts->Next(cursor), -1);
    EXPECT_EQ(cursor, receipt);
    EXPECT_EQ(receipts->Next(cursor), 0);
    EXPECT_EQ(receipts->IndexOf(receipt), 0);
}

}  // namespace
}  // namespace terminals
