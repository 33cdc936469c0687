// The bill's initial state, its payment and the card info text; the ware
// record's load keeping the sale window's own fields.
#include "station/shop/bill_info.h"

#include <gtest/gtest.h>

#include "core/xml/xml_document.h"
#include "data/shop/ware_record.h"

namespace station {
namespace {

TEST(BillInfo, InitialValues)
{
    const TBillInfo b;
    EXPECT_EQ(static_cast<std::uint32_t>(b.PaymentType), 0x80000001u);
    EXPECT_EQ(b.TerminalId, -1);
    EXPECT_EQ(b.PaidSum, rtl::Currency::FromInt(-1));
    EXPECT_EQ(b.DiscountSum, rtl::Currency());
    EXPECT_EQ(b.CardTranId, -1);
    EXPECT_EQ(b.RefundTranId, -1);
    EXPECT_EQ(b.BonusTermId, -1);
    EXPECT_EQ(b.BonusTranId, -1);
    EXPECT_EQ(b.BonusCardValue, -1);
    EXPECT_EQ(b.LnrCardTypeId, -1);
    EXPECT_FALSE(b.IsReturn);
    EXPECT_TRUE(b.IsSale());
    EXPECT_FALSE(b.ReceiptPrinted);
    EXPECT_FALSE(b.ReceiptList);
}

TEST(BillInfo, SetPayment)
{
    TBillInfo b;
    b.SetPayment(0x50000002, 3);
    EXPECT_EQ(b.PaymentType, 0x50000002);
    EXPECT_EQ(b.TerminalId, 3);
    b.IsReturn = true;
    EXPECT_FALSE(b.IsSale());
}

TEST(BillInfo, CardInfoXml)
{
    struct Case {
        const char* name;
        std::string card;
        std::string xml;
    } cases[] = {
        {"no card number", "", ""},
        {"a number", "7788123", "<i><cn>7788123</cn></i>"},
        {"markup in the number is escaped", "1<2&'3\"", "<i><cn>1&lt;2&amp;&apos;3&quot;</cn></i>"},
        {"Cyrillic stays", "Карта 5", "<i><cn>Карта 5</cn></i>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBillInfo b;
        b.CardNumber = c.card;
        EXPECT_EQ(b.CardInfoXml(), c.xml);
    }
}

// A number read from a card may carry control characters (a track's
// separators, a reader's line end). The text must stay XML that reads back
// to the same number: no raw carriage return (a reader would fold it into a
// line feed) and no raw control character XML forbids.
TEST(BillInfo, CardInfoXmlReadsBackWhateverTheNumberHolds)
{
    for (const std::string& card : {std::string("12\r\n34"), std::string("a\x01" "b\x1F" "c"),
                                   std::string("=<x>&\"'"), std::string("  5 \t")}) {
        SCOPED_TRACE(card);
        TBillInfo b;
        b.CardNumber = card;
        const std::string xml = b.CardInfoXml();
        EXPECT_EQ(xml.find_first_of("\r\x01\x1F"), std::string::npos) << xml;
        core::TXMLDocument doc;
        ASSERT_TRUE(doc.LoadFromString(xml)) << xml;
        ASSERT_NE(doc.GetRoot(), nullptr);
        EXPECT_EQ(doc.GetRoot()->GetName(), "i");
        ASSERT_EQ(doc.GetRoot()->GetChildCount(), 1);
        EXPECT_EQ(doc.GetRoot()->GetChild(0)->GetName(), "cn");
        EXPECT_EQ(doc.GetRoot()->GetChild(0)->GetValue(), card);
    }
}

TEST(WareRecord, ClearingForALoadKeepsTheLineFields)
{
    data::TWareRecord r;
    r.Name = "Чай";
    r.Price = rtl::Currency::FromInt(5);
    r.Quantity = 0.75;
    r.Amount = 2;
    r.Mark = "M";
    r.LineDiscountKind = 1;
    r.ClearLoaded();
    EXPECT_EQ(r.Name, "");
    EXPECT_EQ(r.Price, rtl::Currency());
    EXPECT_DOUBLE_EQ(r.Quantity, 0.75);
    EXPECT_DOUBLE_EQ(r.Amount, 2);
    EXPECT_EQ(r.Mark, "M");
    EXPECT_EQ(r.LineDiscountKind, 1);
    EXPECT_EQ(r.AgentOwnerContractorID, -1000);
}

}  // namespace
}  // namespace station
