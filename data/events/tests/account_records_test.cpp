// Account, card, bonus and cash records: every type at the current version
// and at each version boundary with its defaults, the XML form with hostile
// texts, and damaged data.
#include "data/events/account_records.h"

#include <gtest/gtest.h>

#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "record_fields.h"

namespace data {
namespace {

using testing::Fields;
using testing::RecordAs;
using testing::RecordRow;

// Field values written from the field tables, version by version.
std::string DebitData(int v, std::uint8_t pn = 3, std::string_view wb = "ТН-1")
{
    // Curr takes an amount in ten-thousandths, so 523000 prints as 52.3000. The numbers agree with
    // each other: 10250 is a dose of 10.25, and 10.25 times 52.3 is 536.075, stored as 5360750.
    // The order of the calls is the byte order of the record, so it must follow the reader.
    Fields f;
    f.Int(1001).Byte(95).Int(10250).Curr(523000).Curr(5360750).Byte(pn).Byte(0).Dbl(2.5).Int(-7);
    // A ware list is its count, then code, pr and amt for each line: 501 at 12.5 with 2, and 502
    // at 0.1 with 1.25. Below version 20 not even the count is written.
    if (v >= 20)
        f.Int(2).Int(501).Dbl(12.5).Dbl(2).Int(502).Dbl(0.1).Dbl(1.25);
    if (v >= 36)
        f.Int(4);
    // These are dayLimitExcess, monthLimitExcess and purseCode. The 6 differs from the product
    // code 95, so a test can tell a stored purse code from the fallback that older versions get.
    if (v >= 55)
        f.Dbl(1.5).Dbl(2.5).Int(6);
    if (v >= 70)
        f.StrEnc(wb);
    // From 72 to 76 the tank byte depends on the pump: at version 74 pump 3 writes it and pump 0
    // does not. From 77 on it is written for pump 0 too. Writing it when the reader does not
    // expect it would shift the fields that follow.
    if (v >= 77 || (v >= 72 && pn != 0))
        f.Byte(2);
    if (v >= 78)
        f.Int(11).Int(12).Int(13);
    return f;
}

// The stored order is not the printed order: qty (20.5) arrives with version 36, after the sum, so
// a record of version 35 prints qty as 0.0000. The thresholds add up: version 56 has the fields of
// 36, 41 and 56 but not the one of 60.
std::string CreditData(int v)
{
    Fields f;
    f.Int(1001).Curr(1000000).Int(3);
    if (v >= 36)
        f.Int(4).Dbl(20.5);
    // Printed as nr. A record below 41 has no such field and must print -1, not 0, which could
    // pass for a stored number.
    if (v >= 41)
        f.Int(5);
    // Printed as pcc. Its default below 56 is -32768, the lowest signed 16-bit number, although
    // the field itself is stored as an Int.
    if (v >= 56)
        f.Int(6);
    if (v >= 60)
        f.Int(7);
    if (v >= 78)
        f.Int(8).Int(9).Int(10);
    return f;
}

std::string AdditionData(int v)
{
    Fields f;
    // The dose is stored here as a double, 30.25, unlike the integer 10250 of a debit. The sum
    // follows from it: 30.25 times 50 is 1512.5, hence 15125000.
    f.Int(1001).Byte(92).Dbl(30.25).Curr(500000).Curr(15125000).Int(2);
    if (v >= 36)
        f.Int(3);
    if (v >= 60)
        f.Int(4);
    return f;
}

std::string CardBonusData(int v)
{
    Fields f;
    // The four 64-bit values are bn 5, tb 12, lmb 6 and tmb 20. From version 130 the element
    // prints tb and tmb less bn, 12 - 5 = 7 and 20 - 5 = 15, while version 129 prints 12 and 20 as
    // they are. Four different values make a mix-up show.
    f.Int(1).Int(2).Int(3).I64(5).I64(12).I64(6).I64(20).Int(8);
    if (v >= 92)
        f.Byte(1);
    return f;
}

// Both card numbers are parameters so that the hostile text can take their place; the other tests
// use the defaults.
std::string CardOperationData(int v, std::string_view cno = "4276-****-1234", std::string_view sbcn = "SB1")
{
    Fields f;
    // The flags 0x11 print in decimal as 17. The product code 95 has no attribute, so the row has
    // to check it on the record itself.
    f.Word(5).Int(0x11).Int(3).Byte(2).Str(cno).Int(100).Int(200).Int(199).Int(4).Int(95).Int(20000);
    f.Curr(523000).Curr(1046000).Int(0).Dbl(1.5);
    // Slip text, slip kind and data block arrive together and none of them is printed, so the
    // checks of the rows read them from the record.
    if (v >= 82)
        f.Str("чек").Int(2).Data(std::string("\x01\x02\x03", 3));
    // Ordered quantity, discounted price and ordered sum. The numbers fit a quantity in
    // ten-thousandths, not the thousandths of a debit: 2.5 times 51 is 127.5, stored as 1275000,
    // just as 2 times 52.3 gives the 104.6 above.
    if (v >= 86)
        f.Int(25000).Curr(510000).Curr(1275000);
    if (v >= 105)
        f.Str(sbcn).Dword(300).Dword(150);
    if (v >= 111)
        f.Int(6);
    if (v >= 112)
        f.Int(7).Int(8);
    return f;
}

std::string NrBonusData(int v, std::string_view pc = "A92", std::string_view groups = "g1,g2")
{
    Fields f;
    // 4000000000 does not fit a signed 32-bit integer. A reader that took cid as signed would
    // print a negative number and fail the row.
    f.Int(1).Int(2).Int(3).Dword(4000000000u).Int(5).Int(1001).Int(7).Bool(true).Bool(false).Int(2).Str(pc);
    // Prices print with two decimals in this record, not four: 523000 becomes 52.30. The sum is
    // 10.5 times 52.3, which is 549.15, stored as 5491500.
    f.Curr(523000).Dbl(10.5).Curr(5491500).Int(0).Dbl(2).Byte(1).Byte(2).Bool(true);
    // Eight neighbouring integers, printed as rb, ab, basi, bssi, cdsti, pmb, cmb and tb. Running
    // values from 10 to 17 reveal two fields read in the wrong order, which equal values would
    // hide.
    for (int i = 10; i <= 17; ++i)
        f.Int(i);
    if (v >= 94)
        f.Str(groups);
    if (v >= 115)
        f.Bool(true);
    return f;
}

// The attributes common to the debit rows with pump 3. The text stops before ec because the values
// from there on depend on the version; the rows with pump 0 spell out their own text, since pn
// sits in the middle.
constexpr const char* kDebitAttrs =
    " an=\"1001\" pc=\"95\" qty=\"10250\" prc=\"52.3000\" cst=\"536.0750\" pn=\"3\" dt=\"0\" dv=\"2.5000\" ar=\"-7\"";
// The child elements expected from version 20 on. The amount has four fixed decimals, while pr
// prints without trailing zeros, 12.5 and 0.1.
constexpr const char* kDebitWares =
    "\r\n <waress>\r\n  <wares wc=\"501\" pr=\"12.5\" amt=\"2.0000\"/>"
    "\r\n  <wares wc=\"502\" pr=\"0.1\" amt=\"1.2500\"/>\r\n </waress>";
constexpr const char* kCardOpHead =
    " op=\"5\" flags=\"17\" ptyp=\"3\" ctyp=\"2\" cno=\"4276-****-1234\" term=\"100\" tran=\"200\" ptran=\"199\""
    " sn=\"4\" qty=\"20000\" price=\"52.300000\" sum=\"104.600000\" dt=\"0\" dv=\"1.500000\"";
constexpr const char* kNrBonusHead =
    " ot=\"1\" dtid=\"2\" rtid=\"3\" cid=\"4000000000\" ec=\"5\" an=\"1001\" cgn=\"7\" bcsh=\"1\" iw=\"0\" pn=\"2\""
    " pc=\"A92\" pr=\"52.30\" qty=\"10.5000\" sum=\"549.15\" dt=\"0\" dv=\"2.00\" purc=\"1\" purt=\"2\" bp=\"1\""
    " rb=\"10\" ab=\"11\" basi=\"12\" bssi=\"13\" cdsti=\"14\" pmb=\"15\" cmb=\"16\" tb=\"17\"";

double Dose(const TDataRec& rec)
{
    // An empty variant means that the record has no dose. It is turned into -1, which no dose used
    // here equals, so "no dose" stays distinct from a dose of zero; the money addition row relies
    // on this.
    rtl::Variant dose;
    rec.DozeInfo(dose);
    return dose.IsEmpty() ? -1 : dose.FloatValue();
}

// Each row gives a name, the record type, the version, the data, the expected attributes, and
// optionally the child elements and a check for what the XML does not show. Rows of version 140
// serve twice: DamagedData also cuts their data, so a new row of that version must hold data whose
// loss the reader can notice.
std::vector<RecordRow> AccountRows()
{
    const std::string d140 = std::string(kDebitAttrs) + " ec=\"4\" wb=\"ТН-1\" tn=\"2\" cc=\"11\" cgn=\"12\" cid=\"13\"";
    // What versions below 78 print for cc, cgn and cid. The default of cc is the lowest signed
    // 32-bit number, not zero like the other two.
    const std::string noCard = " cc=\"-2147483648\" cgn=\"0\" cid=\"0\"";
    return {
        {"debit", 33, 140, DebitData(140), d140, kDebitWares,
         [](TDataRec& r) {
             auto& d = RecordAs<TAccountDebitRec>(r);
             EXPECT_EQ(d.ObjType(), 0x70000);
             EXPECT_DOUBLE_EQ(Dose(d), 10.25);
             // The limit excesses and the purse code have no attributes, so a wrong reading of the
             // fields of version 55 would show up only in these checks.
             EXPECT_EQ(d.dayLimitExcess, 1.5);
             EXPECT_EQ(d.monthLimitExcess, 2.5);
             EXPECT_EQ(d.purseCode, 6);
             ASSERT_EQ(d.wares.size(), 2u);
             EXPECT_EQ(d.wares[1]->GetWare().code, 502);
             EXPECT_EQ(d.wares[1]->GetWare().amount, 1.25);
             EXPECT_EQ(d.wares[0]->RVer(), 140) << "a ware line answers its owner's version";
         }},
        {"debit of version 19: no ware lines, no children", 33, 19, DebitData(19),
         std::string(kDebitAttrs) + " ec=\"0\" wb=\"\" tn=\"0\"" + noCard, nullptr,
         [](TDataRec& r) {
             auto& d = RecordAs<TAccountDebitRec>(r);
             EXPECT_TRUE(d.wares.empty());
             EXPECT_EQ(d.purseCode, 95) << "before 55 the purse code is the product code";
             EXPECT_EQ(d.dayLimitExcess, 0);
         }},
        {"debit of version 20: ware lines", 33, 20, DebitData(20),
         std::string(kDebitAttrs) + " ec=\"0\" wb=\"\" tn=\"0\"" + noCard, kDebitWares},
        {"debit of version 36: ec", 33, 36, DebitData(36),
         std::string(kDebitAttrs) + " ec=\"4\" wb=\"\" tn=\"0\"" + noCard, kDebitWares},
        {"debit of version 55: purse fields", 33, 55, DebitData(55),
         std::string(kDebitAttrs) + " ec=\"4\" wb=\"\" tn=\"0\"" + noCard, kDebitWares,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TAccountDebitRec>(r).purseCode, 6); }},
        {"debit of version 70: waybill", 33, 70, DebitData(70),
         std::string(kDebitAttrs) + " ec=\"4\" wb=\"ТН-1\" tn=\"0\"" + noCard, kDebitWares},
        {"debit of version 74, pump 0: no tank byte", 33, 74, DebitData(74, 0),
         " an=\"1001\" pc=\"95\" qty=\"10250\" prc=\"52.3000\" cst=\"536.0750\" pn=\"0\" dt=\"0\" dv=\"2.5000\""
         " ar=\"-7\" ec=\"4\" wb=\"ТН-1\" tn=\"0\"" + noCard,
         kDebitWares},
        {"debit of version 74, pump 3: tank byte", 33, 74, DebitData(74, 3),
         std::string(kDebitAttrs) + " ec=\"4\" wb=\"ТН-1\" tn=\"2\"" + noCard, kDebitWares},
        {"debit of version 77, pump 0: tank byte always", 33, 77, DebitData(77, 0),
         " an=\"1001\" pc=\"95\" qty=\"10250\" prc=\"52.3000\" cst=\"536.0750\" pn=\"0\" dt=\"0\" dv=\"2.5000\""
         " ar=\"-7\" ec=\"4\" wb=\"ТН-1\" tn=\"2\"" + noCard,
         kDebitWares},
        {"unreturned rest: the debit's data", 35, 140, DebitData(140), d140, kDebitWares,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TCardUnreturnedRestRec>(r).ObjType(), 0x70000); }},
        {"credit", 34, 140, CreditData(140),
         " an=\"1001\" qty=\"20.5000\" sum=\"100.0000\" ar=\"3\" ec=\"4\" nr=\"5\" pcc=\"6\" daid=\"7\" cc=\"8\""
         " cgn=\"9\" cid=\"10\"",
         nullptr, [](TDataRec& r) { EXPECT_EQ(r.ObjType(), 0x70000); }},
        {"credit of version 35", 34, 35, CreditData(35),
         " an=\"1001\" qty=\"0.0000\" sum=\"100.0000\" ar=\"3\" ec=\"0\" nr=\"-1\" pcc=\"-32768\" daid=\"0\"" + noCard},
        {"credit of version 40: nr -1, pcc -32768", 34, 40, CreditData(40),
         " an=\"1001\" qty=\"20.5000\" sum=\"100.0000\" ar=\"3\" ec=\"4\" nr=\"-1\" pcc=\"-32768\" daid=\"0\"" + noCard},
        {"credit of version 56", 34, 56, CreditData(56),
         " an=\"1001\" qty=\"20.5000\" sum=\"100.0000\" ar=\"3\" ec=\"4\" nr=\"5\" pcc=\"6\" daid=\"0\"" + noCard},
        {"credit of version 77", 34, 77, CreditData(77),
         " an=\"1001\" qty=\"20.5000\" sum=\"100.0000\" ar=\"3\" ec=\"4\" nr=\"5\" pcc=\"6\" daid=\"7\"" + noCard},
        {"addition", 37, 140, AdditionData(140),
         " an=\"1001\" pc=\"92\" aqty=\"30.2500\" prc=\"50.0000\" cst=\"1512.5000\" ar=\"2\" ec=\"3\" daid=\"4\"", nullptr,
         [](TDataRec& r) {
             EXPECT_EQ(r.ObjType(), 0x70000);
             // The dose comes back as stored, without the division by 1000 that turns 10250 into
             // 10.25 for a debit.
             EXPECT_DOUBLE_EQ(Dose(r), 30.25);
         }},
        {"addition of version 35", 37, 35, AdditionData(35),
         " an=\"1001\" pc=\"92\" aqty=\"30.2500\" prc=\"50.0000\" cst=\"1512.5000\" ar=\"2\" ec=\"0\" daid=\"0\""},
        {"addition of version 59", 37, 59, AdditionData(59),
         " an=\"1001\" pc=\"92\" aqty=\"30.2500\" prc=\"50.0000\" cst=\"1512.5000\" ar=\"2\" ec=\"3\" daid=\"0\""},
        {"money addition has no dose", 37, 140,
         Fields().Int(1).Byte(0).Dbl(0).Curr(0).Curr(10000).Int(0).Int(0).Int(0),
         " an=\"1\" pc=\"0\" aqty=\"0.0000\" prc=\"0.0000\" cst=\"1.0000\" ar=\"0\" ec=\"0\" daid=\"0\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(Dose(r), -1); }},
        {"card return", 38, 140, Fields().Int(77).Int(1001).Curr(12345).Int(4),
         " cn=\"77\" an=\"1001\" sum=\"1.2345\" ec=\"4\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(r.ObjType(), 0x70000); }},
        {"card return of version 35", 38, 35, Fields().Int(77).Int(1001).Curr(12345),
         " cn=\"77\" an=\"1001\" sum=\"1.2345\" ec=\"0\""},
        {"stop-list card", 36, 140, Fields().Int(77).Int(4), " cn=\"77\" ec=\"4\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(r.ObjType(), 0x60000); }},
        {"stop-list card of version 35", 36, 35, Fields().Int(77), " cn=\"77\" ec=\"0\""},
        {"card credit", 65, 140, Fields().StrEnc("1234-000001").Curr(2500000).Int(9),
         " card=\"1234-000001\" sum=\"250.0000\" nr=\"9\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(r.ObjType(), 0x40000); }},
        {"card credit of version 40", 65, 40, Fields().StrEnc("1234-000001").Curr(2500000),
         " card=\"1234-000001\" sum=\"250.0000\" nr=\"-1\""},
        {"coupon", 62, 140, Fields().Word(0xFFFF).Int(123456), " sid=\"65535\" cn=\"123456\""},
        {"collection", 39, 140, Fields().Bool(true).Curr(50000000).Str("мешок 7"),
         " isint=\"1\" sum=\"5000.0000\" bagnumber = \"мешок 7\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(r.ObjType(), 0x40000); }},
        {"collection of version 116: no bag number", 39, 116, Fields().Bool(false).Curr(50000000),
         " isint=\"0\" sum=\"5000.0000\" bagnumber = \"\""},
        {"payment", 64, 140, Fields().Curr(-10000), " sum=\"-1.0000\""},
        {"account bonus change, 64-bit counter kept whole", 92, 140,
         Fields().Int(1).Int(2).Int(3).I64(4).I64(5).I64(6).I64(4294967301).Int(7).Int(8).Int(9).Dbl(1.5).Dbl(2.25)
             .Dbl(3.125).Int(10).Int(11).Int(12),
         " cid = \"1\" emc = \"2\" an = \"3\" bn = \"4\" tb = \"5\" lmb = \"6\" tmb = \"4294967301\" sid = \"7\""
         " pcc = \"8\" pt = \"9\" qty = \"1.5000\" ct = \"2.2500\" rp = \"3.1250\" sn = \"10\" tn = \"11\" pc = \"12\""},
        {"discount calculated", 93, 140,
         Fields().Int(1).Int(2).Int(3).I64(4).I64(5).I64(6).Int(7).Int(8).Int(9).Int(10).Int(0).Dbl(2.5).Dbl(10)
             .Dbl(500).Dbl(50).Int(1).Int(2).Int(95),
         " cid = \"1\" emc = \"2\" cn = \"3\" tb = \"4\" lmb = \"5\" tmb = \"6\" sid = \"7\" tid = \"8\" pcc = \"9\""
         " pt = \"10\" dt = \"0\" dv = \"2.5000\" qty = \"10.0000\" ct = \"500.0000\" rp = \"50.0000\" pn = \"1\""
         " tn = \"2\" pc = \"95\""},
        {"card bonus change of version 130: counters before the change", 94, 130, CardBonusData(130),
         " cid = \"1\" emc = \"2\" an = \"3\" bn = \"5\" tb = \"7\" lmb = \"6\" tmb = \"15\" rid = \"8\" bcr = \"1\"",
         nullptr, [](TDataRec& r) { EXPECT_EQ(RecordAs<TCardBonusChargeRec>(r).tb, 12) << "held as stored"; }},
        {"card bonus change of version 129: counters as stored", 94, 129, CardBonusData(129),
         " cid = \"1\" emc = \"2\" an = \"3\" bn = \"5\" tb = \"12\" lmb = \"6\" tmb = \"20\" rid = \"8\" bcr = \"1\""},
        {"card bonus change of version 91: no bcr", 94, 91, CardBonusData(91),
         " cid = \"1\" emc = \"2\" an = \"3\" bn = \"5\" tb = \"12\" lmb = \"6\" tmb = \"20\" rid = \"8\" bcr = \"0\""},
        {"card operation", 101, 140, CardOperationData(140),
         std::string(kCardOpHead) + " sbcn=\"SB1\" sbrb=\"300\" sbab=\"150\" lnrcti=\"6\" lnrbg=\"7\" lnrbs=\"8\"",
         nullptr,
         [](TDataRec& r) {
             // Product code, slip, block and ordered values are missing from the attributes. Raw
             // compares money as the stored integer, so no rounding can blur the result.
             auto& c = RecordAs<TCardOperationRec>(r);
             EXPECT_EQ(c.productCode, 95);
             EXPECT_EQ(c.slipText, "чек");
             EXPECT_EQ(c.slipKind, 2);
             EXPECT_EQ(c.dataBlock.Data(), std::string("\x01\x02\x03", 3));
             EXPECT_EQ(c.orderedQty, 25000);
             EXPECT_EQ(c.discountedPrice.Raw(), 510000);
             EXPECT_EQ(c.orderedSum.Raw(), 1275000);
         }},
        {"card operation of version 81: no block", 101, 81, CardOperationData(81),
         std::string(kCardOpHead) + " sbcn=\"\" sbrb=\"0\" sbab=\"0\" lnrcti=\"-1\" lnrbg=\"0\" lnrbs=\"0\"", nullptr,
         [](TDataRec& r) {
             auto& c = RecordAs<TCardOperationRec>(r);
             EXPECT_EQ(c.dataBlock.Size(), 0);
             EXPECT_EQ(c.slipText, "");
         }},
        {"card operation of version 82", 101, 82, CardOperationData(82),
         std::string(kCardOpHead) + " sbcn=\"\" sbrb=\"0\" sbab=\"0\" lnrcti=\"-1\" lnrbg=\"0\" lnrbs=\"0\"", nullptr,
         [](TDataRec& r) {
             // Version 82 lies between two thresholds: the three-byte block is there, but the
             // ordered quantity of version 86 is not and must stay 0.
             EXPECT_EQ(RecordAs<TCardOperationRec>(r).dataBlock.Size(), 3);
             EXPECT_EQ(RecordAs<TCardOperationRec>(r).orderedQty, 0);
         }},
        {"card operation of version 105", 101, 105, CardOperationData(105),
         std::string(kCardOpHead) + " sbcn=\"SB1\" sbrb=\"300\" sbab=\"150\" lnrcti=\"-1\" lnrbg=\"0\" lnrbs=\"0\""},
        {"card operation of version 111", 101, 111, CardOperationData(111),
         std::string(kCardOpHead) + " sbcn=\"SB1\" sbrb=\"300\" sbab=\"150\" lnrcti=\"6\" lnrbg=\"0\" lnrbs=\"0\""},
        {"own bonus card", 108, 140, NrBonusData(140), std::string(kNrBonusHead) + " bawgbsid=\"g1,g2\" wc=\"1\""},
        {"own bonus card of version 93", 108, 93, NrBonusData(93), std::string(kNrBonusHead) + " bawgbsid=\"\" wc=\"0\""},
        {"own bonus card of version 114", 108, 114, NrBonusData(114),
         std::string(kNrBonusHead) + " bawgbsid=\"g1,g2\" wc=\"0\""},
        {"fuel advance: no attributes", 119, 140,
         Fields().Int(2).Str("FA-1").Dbl(testing::kTestTime).Int(1).Dbl(1000).Dbl(250).Dbl(testing::kTestTime + 30).Dbl(750),
         "", nullptr,
         [](TDataRec& r) {
             // The element of this record has no attributes, so these checks are the sole proof
             // that its eight fields are read in the right order.
             auto& a = RecordAs<TFuelAdvanceOperationRec>(r);
             EXPECT_EQ(a.kind, 2);
             EXPECT_EQ(a.identifier, "FA-1");
             EXPECT_EQ(a.created.Value(), testing::kTestTime);
             EXPECT_EQ(a.reason, 1);
             EXPECT_EQ(a.initialAmount, 1000);
             EXPECT_EQ(a.remainingAmount, 250);
             // Times are doubles counted in days, so the 30 added here is thirty days. The exact
             // comparison works because the value is stored and read back without arithmetic.
             EXPECT_EQ(a.expires.Value(), testing::kTestTime + 30);
             EXPECT_EQ(a.amount, 750);
         }},
    };
}

TEST(AccountRecords, EveryTypeAndVersion)
{
    testing::RunRecordRows(AccountRows());
}

TEST(AccountRecords, TextsNeverBreakTheElement)
{
    const std::string h(testing::kHostileText);
    struct Row {
        const char* name;
        std::uint8_t type;
        std::string data;
        int texts;  // text fields the element prints
    } rows[] = {
        {"debit waybill", 33, DebitData(140, 3, h), 1},
        {"card credit", 65, Fields().StrEnc(h).Curr(0).Int(0), 1},
        {"collection bag number", 39, Fields().Bool(true).Curr(0).Str(h), 1},
        {"card operation card numbers", 101, CardOperationData(140, h, h), 2},
        {"own bonus card texts", 108, NrBonusData(140, h, h), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The data is in the layout of version 140 and must be read as such; a field missing at
        // the end would make this a test of damage instead of text.
        auto rec = testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1));
        // ASSERT leaves the whole test, not just this row, which keeps the null pointer from being
        // used below.
        ASSERT_NE(rec, nullptr);
        std::string xml;
        rec->PrintToXml(xml);
        EXPECT_EQ(testing::XmlProblem(xml), "") << xml;
        // A well-formed element is not enough, since a printer that dropped the text would pass
        // too. The escaped form must occur once for each printed text field, for example twice for
        // a card operation with its cno and sbcn.
        EXPECT_EQ(testing::Occurrences(xml, testing::kHostileXml), row.texts) << xml;
    }
}

TEST(AccountRecords, DamagedData)
{
    for (const RecordRow& row : AccountRows()) {
        // Older versions are left out, so a type has its data cut here only if it has a row of
        // version 140.
        if (row.rver == 140)
            testing::ExpectEveryCutIsDamage(row);
    }
    // Counts that promise more lines than the data holds.
    struct Row {
        const char* name;
        std::uint8_t type;
        std::string data;
    } rows[] = {
        {"ware count 2^31-1", 33,
         Fields().Int(1).Byte(1).Int(1).Curr(0).Curr(0).Byte(0).Byte(0).Dbl(0).Int(0).Int(0x7FFFFFFF).Int(1)},
        {"card text count 2^31-1", 65, Fields().Raw("\xFF\xFF\xFF").Curr(0)},
        {"card number count 2^31-1", 101, Fields().Word(1).Int(0).Int(0).Byte(0).Int(0x7FFFFFFF)},
        {"block length five bytes", 101,
         CardOperationData(81) + Fields().Str("").Int(0).Raw("\x80\x80\x80\x80\x80\x01").Bytes()},
    };
    // Each row is valid up to the broken count, so the reader really gets there. The last one
    // takes the card operation of version 81 and adds an empty slip text and a slip kind, which
    // puts the bad bytes exactly where the block length is read.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The exception type matters: a reader that tried to allocate room for the promised count
        // could fail with std::bad_alloc, and that would not pass. The count has to be held
        // against the remaining data first.
        EXPECT_THROW(testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1)), ECorruptedDataStream);
    }
}

TEST(AccountRecords, WareListAndVisitors)
{
    TAccountWares list;
    // The last argument is value3, which is checked below as a sample of the argument order.
    list.Add(7, "Вода", 45.5, 2, 1, 10, 20, 30);
    TAccountWare line;
    line.code = 8;
    list.AddLine(line);
    line.code = 9;  // the list holds a copy
    // The checks below index the second line, so the test must stop if it is not there.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).name, "Вода");
    EXPECT_EQ(list.Items(0).value3, 30);
    EXPECT_EQ(list.Items(1).code, 8);
    // Items hands out the stored line itself, so a change made through it must be seen by the next
    // call.
    list.Items(1).amount = 3;
    EXPECT_EQ(list.Items(1).amount, 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);

    // Each override appends its own word, so the final string shows both which method a record
    // chose and in what order. Type 35 carries the data of a debit but has to reach its own
    // method.
    class Recorder : public TSimpleEventRecVisitor {
    public:
        void VisitAccountDebitRec(TAccountDebitRec&) override { seen += "debit "; }
        void VisitCardUnreturnedRestRec(TCardUnreturnedRestRec&) override { seen += "unreturned "; }
        // The name must match the base class letter for letter; with override a different spelling
        // does not compile.
        void VisitFuelAdvnaceOperation(TFuelAdvanceOperationRec&) override { seen += "advance "; }
        std::string seen;
    } recorder;
    // The records are created without reading any data, because the choice of the visitor method
    // depends on the type alone.
    for (int code : {33, 35, 119})
        CreateRecord(code)->Visit(recorder);
    EXPECT_EQ(recorder.seen, "debit unreturned advance ");
    EXPECT_EQ(CreateRecord(35)->TypeDescr(), "Отмененный возврат на смарт-карту");
}

}  // namespace
}  // namespace data
