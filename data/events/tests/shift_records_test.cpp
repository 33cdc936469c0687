// Shift opening and closing records: every type at the current version and
// at each version boundary (the per-tank and per-pump steps included), the
// XML form with hostile texts, and data that cannot be a record.
#include "data/events/shift_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "record_fields.h"

namespace data {
namespace {

using testing::RecordAs;
using testing::Bytes;
using testing::Head;

// Each hex escape is ended by a backslash or by '>', neither of which is a hex digit, so the
// literal holds exactly two control characters, 0x01 and 0x1F. A letter from a to f or a digit
// placed right after one would be absorbed into the escape.
constexpr const char* kHostile = "<&\"'\x01\x1F>";
// The text expected when kHostile is printed as an attribute value. Markup characters become named
// entities and control characters become decimal references, so 0x1F appears as 31.
constexpr const char* kHostileXml = "&lt;&amp;&quot;&apos;&#1;&#31;&gt;";

// Writes a pump counter in the width its version used: four bytes up to version 2, eight from
// version 3. The narrow form keeps only the low 32 bits, so 123456789012 would be stored as
// 3197704724. The opening cases for versions 1 and 2 therefore pass 4000000000, which fits in 32
// unsigned bits but not in 31.
void Counter(Bytes& x, int v, std::int64_t value)
{
    // The cast through uint32_t takes the value modulo 2^32, and the cast to int32_t then keeps
    // the bit pattern. 4000000000 goes out as the bits of -294967296, so a reader that widened it
    // as signed would return a negative counter.
    if (v <= 2)
        x.i(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    else
        x.q(value);
}

// The opening record as a writer of version v laid it out: two products,
// `tankCount` tanks (0 or 1) and two pumps.
std::string RelayStart(int v, int tankCount = 1, const std::string& esn = "ECR-1",
                       std::int64_t counter = 123456789012)
{
    Bytes x;
    x.i(1001).i(1).i(2).i(3).c(10000000);
    x.b(2).b(92).c(450000).b(95).c(500000);
    x.b(static_cast<std::uint8_t>(tankCount));
    // Each tank entry is written whole before the next one starts. The version 2 book remainder
    // belongs inside the entry, whereas the tank values added from version 15 on come after the
    // pump list in loops of their own.
    for (int t = 0; t < tankCount; ++t) {
        x.b(2).b(95).i(1500).i(5000000).i(100000).lm(1234, 7);
        x.when(v >= 2, [](Bytes& y) { y.i(4990000); });
    }
    x.b(2);
    // The pump is number 1, draws from tank 2 and sells product 95. Both pumps name tank 2 even
    // when tankCount is 0, because the pump list does not depend on the tank list here.
    x.b(1).b(2).b(95);
    Counter(x, v, counter);
    x.b(1);
    x.b(2).b(2).b(95);
    Counter(x, v, counter);
    x.b(0);
    // From here on the layout grows only at its end, one step per version change, and the steps
    // must stay in ascending version order. A step run out of turn would shift every value after
    // it. With no tanks this loop writes nothing, so the pump counters directly follow the last
    // pump's on flag.
    for (int t = 0; v >= 15 && t < tankCount; ++t)
        x.d(3750.5).i(4900000).d(3700.25);
    // Two 64-bit values per pump, in pump order: 123456000 and 5 for the first, -1 and 0 for the
    // second. The -1 is also what the checks expect for a version that stores no such counter.
    x.when(v >= 19, [](Bytes& y) { y.q(123456000).q(5).q(-1).q(0); });
    x.when(v >= 26, [](Bytes& y) { y.i(7); });
    x.when(v >= 39, [](Bytes& y) { y.i(11).i(12); });
    // The first two values, 30 and 15.5, are not part of the printed XML, so CheckStart is where
    // they are compared.
    for (int t = 0; v >= 52 && t < tankCount; ++t)
        x.i(30).d(15.5).d(0.751);
    x.when(v >= 80, [&](Bytes& y) { y.e(esn); });
    for (int t = 0; v >= 90 && t < tankCount; ++t)
        x.i(3);
    return x.data;
}

// Expected values that depend on the version. The cases fill this by position, so swapping
// neighbours of the same type, such as rn, sn and water, would still compile and silently compare
// the wrong fields. For values a version lacks, the cases expect -1 for hwc and sn, -200 for
// temperature, 0 or empty text for the rest, and the measured remainder for ibr.
struct StartFields {
    std::int64_t ict;
    std::int32_t ibr;
    double ibw;
    std::int64_t hwc;
    std::int32_t rn, sn, water;
    double temperature;
    const char* esn;
    std::int32_t fc;
};

// Builds the check function for one opening case. It expects exactly one tank and two pumps, so
// the case without tanks brings its own check.
auto CheckStart(StartFields e)
{
    // The expectations are captured by copy because the check runs after this function has
    // returned. The copied esn pointer stays valid as long as callers pass string literals, as
    // they do here.
    return [e](TDataRec& rec) {
        auto& r = RecordAs<TRelayStartRec>(rec);
        // The size checks are ASSERTs so that a wrong count leaves the lambda before the indexing
        // below can run past the end. ASSERT needs a function returning void, so the lambda must
        // not return a value.
        ASSERT_EQ(r.products.size(), 2u);
        ASSERT_EQ(r.tanks.size(), 1u);
        ASSERT_EQ(r.pumps.size(), 2u);
        EXPECT_EQ(r.products[1]->prc.Raw(), 500000);
        const TTankStartRec& tank = *r.tanks[0];
        EXPECT_EQ(tank.irm, 5000000);
        // Version 1 stores no book remainder and is expected to take irm, 5000000. Later versions
        // give the stored 4990000, and the two differ so that the source of the value is visible.
        EXPECT_EQ(tank.ibr, e.ibr);
        EXPECT_DOUBLE_EQ(tank.ibw, e.ibw);
        EXPECT_EQ(tank.initialWaterLevel, e.water);
        EXPECT_DOUBLE_EQ(tank.initialTemperature, e.temperature);
        EXPECT_EQ(tank.fc, e.fc);
        EXPECT_EQ(r.pumps[0]->ict, e.ict);
        EXPECT_TRUE(r.pumps[0]->on);
        EXPECT_EQ(r.pumps[0]->hwc, e.hwc);
        EXPECT_EQ(r.pumps[0]->sn, e.sn);
        EXPECT_EQ(r.rn, e.rn);
        EXPECT_EQ(r.esn, e.esn);
    };
}

// The closing record as a writer of version v laid it out: one product, one
// tank, one pump.
std::string RelayEnd(int v, const std::string& esn = "ECR-1")
{
    // One tank and one pump mean that each per-tank or per-pump step below is written once,
    // without a loop. A second tank or pump would need its values repeated in every such step.
    Bytes x;
    x.i(1001).i(1).i(2).i(3).c(10000000).c(20000).c(30000).c(40000);
    // A money value that stood between cinc and ctb up to version 5. Its amount, 999999, matches
    // no expected field, so a reader that failed to skip it would return it as ctb instead of
    // 50000.
    x.when(v <= 5, [](Bytes& y) { y.c(999999); });
    x.c(50000).c(60000).c(70000);
    x.b(1).b(95).c(500000).i(10000000).i(20000).c(1000000).i(200000).i(50000).i(4790000);
    x.when(v >= 2, [](Bytes& y) { y.i(300); });
    x.b(1).b(2).b(95).i(10000000).i(20000).c(1000000).i(200000).i(50000).i(4790000).i(1450).i(25).i(4780000);
    // 0.75 is exact in binary, so the 4-byte float widens without error and prints as 0.7500.
    x.f(0.75f).lm(1234, 7);
    // The steps for versions 2 and 6 sit inside the tank entry, before the pump list. The tank
    // values from version 15 on are written after the pumps.
    x.when(v >= 2, [](Bytes& y) { y.i(4785000).i(300); });
    x.when(v >= 6, [](Bytes& y) { y.d(0.7525); });
    x.b(1).b(1).b(2).b(95).c(1000000).i(200000).i(50000).i(100).c(5000).i(10);
    // In versions 1 and 2 both counters lose their high bits here. CheckEnd does not compare them,
    // and the XML for version 140 shows them in full.
    Counter(x, v, 123456789012);
    Counter(x, v, 123457000000);
    x.i(20);
    x.when(v >= 2, [](Bytes& y) { y.i(300); });
    x.when(v >= 7, [](Bytes& y) { y.c(80000); });
    x.when(v >= 15, [](Bytes& y) { y.d(3600.5); });
    x.when(v >= 19, [](Bytes& y) { y.q(123656000).q(6); });
    x.when(v >= 26, [](Bytes& y) { y.i(7); });
    // From version 34 the masses are stored. 7600 and 16 differ on purpose from the 7525 and 15.05
    // that the volumes give, so a test can tell a stored mass from a computed one.
    x.when(v >= 34, [](Bytes& y) { y.d(0.751).d(0.752).d(7600.0).d(16.0); });
    x.when(v >= 39, [](Bytes& y) { y.i(11); });
    x.when(v >= 48, [](Bytes& y) { y.d(0.753).d(0.5).d(3597.125); });
    x.when(v >= 49, [](Bytes& y) { y.d(14.75).d(4800.5); });
    x.when(v >= 54, [](Bytes& y) { y.i(120); });
    // Stored as 25000 but expected as 25.0 in finalWaterVolume, so reading divides by 1000.
    x.when(v >= 57, [](Bytes& y) { y.i(25000); });
    x.when(v >= 58, [](Bytes& y) { y.d(0.7515); });
    // 44260.5 is a day count with a fraction: day 44260 is 5 March 2021 and the half is noon,
    // printed as 05-03-2021 12:00:00.000.
    x.when(v >= 80, [&](Bytes& y) { y.e(esn).i(2).d(44260.5); });
    x.when(v >= 114, [](Bytes& y) { y.b(1); });
    return x.data;
}

// Filled by position like StartFields, with long runs of doubles that can be swapped without a
// compile error. A missing sn is expected as 0 here, not as the -1 used for the opening record,
// while a missing hwc is -1 in both.
struct EndFields {
    std::int64_t ctb, zrs;
    std::int32_t brm, clovf;
    double adn, fbw;
    std::int64_t hwc;
    std::int32_t rn;
    double wad, inputMass, returnMass;
    std::int32_t sn;
    double rmass, nrvol;
    std::int32_t pplvol;
    double waterVolume, bookDensity;
    const char* esn;
    bool dmi;
};

// Builds the check for one closing case, in the same way as CheckStart. It also covers the masses,
// the water volume and the book density, which the printed XML does not show.
auto CheckEnd(EndFields e)
{
    return [e](TDataRec& rec) {
        auto& r = RecordAs<TRelayEndRec>(rec);
        ASSERT_EQ(r.tanks.size(), 1u);
        ASSERT_EQ(r.pumps.size(), 1u);
        EXPECT_EQ(r.cinc.Raw(), 40000);
        EXPECT_EQ(r.ctb.Raw(), e.ctb);
        EXPECT_EQ(r.fcr.Raw(), 70000);
        // Before version 7 no sum is stored and the raw value is -10000, which prints as -1.0000.
        // With four decimals per unit, the stored 80000 prints as 8.0000.
        EXPECT_EQ(r.zrs.Raw(), e.zrs);
        // Compared on the product alone. The tank and pump carry the same 300 and are covered by
        // the XML of the current version.
        EXPECT_EQ(r.products[0]->clovf, e.clovf);
        const TTankEndRec& tank = *r.tanks[0];
        EXPECT_EQ(tank.brm, e.brm);
        EXPECT_DOUBLE_EQ(tank.adn, e.adn);
        EXPECT_DOUBLE_EQ(tank.fbw, e.fbw);
        EXPECT_DOUBLE_EQ(tank.wad, e.wad);
        EXPECT_DOUBLE_EQ(tank.inputMass, e.inputMass);
        EXPECT_DOUBLE_EQ(tank.returnMass, e.returnMass);
        EXPECT_DOUBLE_EQ(tank.rmass, e.rmass);
        EXPECT_DOUBLE_EQ(tank.nrvol, e.nrvol);
        EXPECT_EQ(tank.pplvol, e.pplvol);
        EXPECT_DOUBLE_EQ(tank.finalWaterVolume, e.waterVolume);
        EXPECT_DOUBLE_EQ(tank.initialBookDensity, e.bookDensity);
        EXPECT_EQ(tank.dmi, e.dmi);
        EXPECT_EQ(r.pumps[0]->hwc, e.hwc);
        EXPECT_EQ(r.pumps[0]->sn, e.sn);
        EXPECT_EQ(r.rn, e.rn);
        EXPECT_EQ(r.esn, e.esn);
    };
}

// Writes the shop closing record: the same eight money values as RelayEnd, but with no lists. The
// 8 after the record id is rn, which is present in every version here, whereas the forecourt
// records gained it at version 26.
std::string ShopEnd(int v)
{
    Bytes x;
    x.i(2001).i(8).i(1).i(2).i(3).c(10000000).c(20000).c(30000).c(40000).c(50000).c(60000).c(70000).c(80000);
    x.when(v >= 80, [](Bytes& y) { y.e("ECR-2").i(2).d(44260.5); });
    return x.data;
}

// Writes the workstation closing record, whose eight amounts are doubles and which has no record
// id or operators. The default 1000.12346 has more decimals than money keeps: scaled by 10000 it
// is 10001234.6, which must round to 10001235, while truncation would give 10001234.
std::string AuxEnd(int v, double icr = 1000.12346)
{
    Bytes x;
    x.d(icr).d(2.5).d(3).d(4).d(5).d(6).d(7).d(8.25);
    x.when(v >= 80, [](Bytes& y) { y.e("ECR-3").i(2).d(44260.5); });
    return x.data;
}

TEST(ShiftRecords, EveryTypeAndVersion)
{
    // Prices are written as raw money and printed with four decimals, so 450000 becomes 45.0000.
    // This text fits only versions that store fc. The version 38 case spells out its own lists
    // because fc is 0 there and the pumps have no sn attribute.
    const std::string startLists =
        "\r\n <pdts>\r\n  <pdt pc=\"92\" prc=\"45.0000\"/>\r\n  <pdt pc=\"95\" prc=\"50.0000\"/>\r\n </pdts>"
        "\r\n <tnks>\r\n  <tnk tn=\"2\" pc=\"95\" ilv=\"1500\" irm=\"5000000\" rrm=\"100000\" ibr=\"4990000\""
        " ibw=\"3750.5000\" inv=\"4900000\" inw=\"3700.2500\" fc=\"3\" lml=\"1234\" lmw=\"7\"/>\r\n </tnks>";
    const std::string endLists =
        "\r\n <pdts>\r\n  <pdt pc=\"95\" prc=\"50.0000\" inp=\"10000000\" ret=\"20000\" cash=\"100.0000\""
        " cout=\"200000\" clout=\"50000\" erm=\"4790000\" clovf=\"300\"/>\r\n </pdts>"
        "\r\n <tnks>\r\n  <tnk tn=\"2\" pc=\"95\" inp=\"10000000\" ret=\"20000\" cash=\"100.0000\" cout=\"200000\""
        " clout=\"50000\" erm=\"4790000\" brm=\"4785000\" flv=\"1450\" fwl=\"25\" frm=\"4780000\" fdn=\"0.7500\""
        " clovf=\"300\" adn=\"0.75250\" fbw=\"3600.5000\" wad=\"0.7510\" amd=\"0.7520\" rme=\"0.5000\""
        " amdn=\"0.7530\" rmass=\"3597.125\" nrvol=\"4800.500000\" pplvol=\"120\" dmi=\"1\" lml=\"1234\""
        " lmw=\"7\"/>\r\n </tnks>"
        "\r\n <pmps>\r\n  <pmp pn=\"1\" tn=\"2\" pc=\"95\" cash=\"100.0000\" cout=\"200000\" clout=\"50000\""
        " ovf=\"100\" ovcst=\"0.5000\" mout=\"10\" ict=\"123456789012\" fct=\"123457000000\" utout=\"20\""
        " clovf=\"300\" hwc=\"123656000\" hwcc=\"6\"/>\r\n </pmps>";
    const std::string endTotals = " rid=\"1001\" rn=\"7\" op1=\"1\" op2=\"2\" op3=\"3\" icr=\"1000.0000\" ccs=\"2.0000\""
                                  " cash=\"3.0000\" cinc=\"4.0000\" ctb=\"5.0000\" icl=\"6.0000\" fcr=\"7.0000\"";
    // The mass expected for versions 6 to 33, derived from the volume and the density adn:
    // 10000000 / 1000 * 0.7525 = 7525. The returned volume gives 20000 / 1000 * 0.7525 = 15.05 in
    // the same way. Version 5 stores no adn, so both masses are 0 there.
    const double oldMass = 10000 * 0.7525;
    // The opening cases take one version from each span in which the layout stays the same: 1, 2,
    // 3-14, 15-18, 19-25, 26-38, 39-51, 52-79, 80-89 and 90 onwards. A new version step splits a
    // span and needs a case on each side of it.
    testing::RunRecordCases({
        {"shift opened, current version", 17, 140, RelayStart(140),
         Head("rs", 140) + " rid=\"1001\" rn=\"7\" op1=\"1\" op2=\"2\" op3=\"3\" icr=\"1000.0000\" esn=\"ECR-1\">" +
             startLists +
             "\r\n <pmps>\r\n  <pmp pn=\"1\" tn=\"2\" pc=\"95\" sn=\"11\" ict=\"123456789012\" on=\"1\""
             " hwc=\"123456000\" hwcc=\"5\"/>\r\n  <pmp pn=\"2\" tn=\"2\" pc=\"95\" sn=\"12\" ict=\"123456789012\""
             " on=\"0\" hwc=\"-1\" hwcc=\"0\"/>\r\n </pmps>\r\n</rs>\r\n",
         0x40000, CheckStart({123456789012, 4990000, 3750.5, 123456000, 7, 11, 30, 15.5, "ECR-1", 3})},
        {"shift opened 1: book remainder from the remainder", 17, 1, RelayStart(1, 1, "", 4000000000), "", 0x40000,
         CheckStart({4000000000, 5000000, 0, -1, 0, -1, 0, -200, "", 0})},
        {"shift opened 2: 4-byte counter widened unsigned", 17, 2, RelayStart(2, 1, "", 4000000000), "", 0x40000,
         CheckStart({4000000000, 4990000, 0, -1, 0, -1, 0, -200, "", 0})},
        {"shift opened 14", 17, 14, RelayStart(14), "", 0x40000,
         CheckStart({123456789012, 4990000, 0, -1, 0, -1, 0, -200, "", 0})},
        {"shift opened 15: tank weights", 17, 15, RelayStart(15), "", 0x40000,
         CheckStart({123456789012, 4990000, 3750.5, -1, 0, -1, 0, -200, "", 0})},
        {"shift opened 19: pump counters", 17, 19, RelayStart(19), "", 0x40000,
         CheckStart({123456789012, 4990000, 3750.5, 123456000, 0, -1, 0, -200, "", 0})},
        {"shift opened 38: no pump ids", 17, 38, RelayStart(38),
         Head("rs", 38) + " rid=\"1001\" rn=\"7\" op1=\"1\" op2=\"2\" op3=\"3\" icr=\"1000.0000\" esn=\"\">" +
             "\r\n <pdts>\r\n  <pdt pc=\"92\" prc=\"45.0000\"/>\r\n  <pdt pc=\"95\" prc=\"50.0000\"/>\r\n </pdts>"
             "\r\n <tnks>\r\n  <tnk tn=\"2\" pc=\"95\" ilv=\"1500\" irm=\"5000000\" rrm=\"100000\" ibr=\"4990000\""
             " ibw=\"3750.5000\" inv=\"4900000\" inw=\"3700.2500\" fc=\"0\" lml=\"1234\" lmw=\"7\"/>\r\n </tnks>"
             "\r\n <pmps>\r\n  <pmp pn=\"1\" tn=\"2\" pc=\"95\" ict=\"123456789012\" on=\"1\""
             " hwc=\"123456000\" hwcc=\"5\"/>\r\n  <pmp pn=\"2\" tn=\"2\" pc=\"95\" ict=\"123456789012\""
             " on=\"0\" hwc=\"-1\" hwcc=\"0\"/>\r\n </pmps>\r\n</rs>\r\n",
         0x40000, CheckStart({123456789012, 4990000, 3750.5, 123456000, 7, -1, 0, -200, "", 0})},
        {"shift opened 51", 17, 51, RelayStart(51), "", 0x40000,
         CheckStart({123456789012, 4990000, 3750.5, 123456000, 7, 11, 0, -200, "", 0})},
        {"shift opened 52: initial tank figures", 17, 52, RelayStart(52), "", 0x40000,
         CheckStart({123456789012, 4990000, 3750.5, 123456000, 7, 11, 30, 15.5, "", 0})},
        {"shift opened 89: register number, no fuel class", 17, 89, RelayStart(89), "", 0x40000,
         CheckStart({123456789012, 4990000, 3750.5, 123456000, 7, 11, 30, 15.5, "ECR-1", 0})},
        {"shift opened without tanks: pump steps still run", 17, 140, RelayStart(140, 0), "", 0x40000,
         [](TDataRec& rec) {
             // With no tanks the steps for tanks must consume no bytes. If they did, the second
             // pump's -1 and 12 would be read from the wrong place, and so would the register
             // number after them.
             auto& r = RecordAs<TRelayStartRec>(rec);
             EXPECT_TRUE(r.tanks.empty());
             EXPECT_EQ(r.pumps[1]->hwc, -1);
             EXPECT_EQ(r.pumps[1]->sn, 12);
             EXPECT_EQ(r.esn, "ECR-1");
         }},
        {"shift opened with a hostile register number", 17, 140, RelayStart(140, 1, kHostile), "", 0x40000,
         [](TDataRec& rec) {
             // The text is stored unescaped and must be escaped on printing. The search includes
             // the closing bracket, so it also proves that esn is the last attribute of the
             // opening tag.
             std::string xml;
             rec.PrintToXml(xml);
             EXPECT_NE(xml.find(std::string(" esn=\"") + kHostileXml + "\">"), std::string::npos) << xml;
         }},
        {"shift closed, current version", 18, 140, RelayEnd(140),
         Head("re", 140) + endTotals + " zrs=\"8.0000\" esn=\"ECR-1\" zrn=\"2\" zrd=\"05-03-2021 12:00:00.000\">" +
             endLists + "\r\n</re>\r\n",
         0x40000,
         CheckEnd({50000, 80000, 4785000, 300, 0.7525, 3600.5, 123656000, 7, 0.751, 7600, 16, 11, 3597.125, 4800.5,
                   120, 25.0, 0.7515, "ECR-1", true})},
        {"shift closed 1: no book remainder, no density", 18, 1, RelayEnd(1), "", 0x40000,
         CheckEnd({50000, -10000, 4790000, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", false})},
        {"shift closed 5: one money value skipped", 18, 5, RelayEnd(5), "", 0x40000,
         CheckEnd({50000, -10000, 4785000, 300, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", false})},
        {"shift closed 6: no Z report sum", 18, 6, RelayEnd(6), "", 0x40000,
         [&](TDataRec& rec) {
             // The shared check is built and called on the spot so that this case can also look at
             // the XML. An ASSERT failing inside it leaves only that inner function, and the
             // printing below still runs.
             CheckEnd({50000, -10000, 4785000, 300, 0.7525, 0, -1, 0, 0, oldMass, 15.05, 0, 0, 0, 0, 0, 0, "",
                       false})(rec);
             std::string xml;
             rec.PrintToXml(xml);
             EXPECT_NE(xml.find(" zrs=\"-1.0000\" esn=\"\" zrn=\"0\" zrd=\"\">"), std::string::npos) << xml;
         }},
        {"shift closed 18", 18, 18, RelayEnd(18), "", 0x40000,
         CheckEnd({50000, 80000, 4785000, 300, 0.7525, 3600.5, -1, 0, 0, oldMass, 15.05, 0, 0, 0, 0, 0, 0, "",
                   false})},
        {"shift closed 33: masses from the volumes", 18, 33, RelayEnd(33), "", 0x40000,
         CheckEnd({50000, 80000, 4785000, 300, 0.7525, 3600.5, 123656000, 7, 0, oldMass, 15.05, 0, 0, 0, 0, 0, 0,
                   "", false})},
        {"shift closed 34: stored masses", 18, 34, RelayEnd(34), "", 0x40000,
         CheckEnd({50000, 80000, 4785000, 300, 0.7525, 3600.5, 123656000, 7, 0.751, 7600, 16, 0, 0, 0, 0, 0, 0, "",
                   false})},
        {"shift closed 47", 18, 47, RelayEnd(47), "", 0x40000,
         CheckEnd({50000, 80000, 4785000, 300, 0.7525, 3600.5, 123656000, 7, 0.751, 7600, 16, 11, 0, 0, 0, 0, 0, "",
                   false})},
        {"shift closed 53", 18, 53, RelayEnd(53), "", 0x40000,
         CheckEnd({50000, 80000, 4785000, 300, 0.7525, 3600.5, 123656000, 7, 0.751, 7600, 16, 11, 3597.125, 4800.5,
                   0, 0, 0, "", false})},
        {"shift closed 57: water volume in litres", 18, 57, RelayEnd(57), "", 0x40000,
         CheckEnd({50000, 80000, 4785000, 300, 0.7525, 3600.5, 123656000, 7, 0.751, 7600, 16, 11, 3597.125, 4800.5,
                   120, 25.0, 0, "", false})},
        {"shift closed 113", 18, 113, RelayEnd(113), "", 0x40000,
         CheckEnd({50000, 80000, 4785000, 300, 0.7525, 3600.5, 123656000, 7, 0.751, 7600, 16, 11, 3597.125, 4800.5,
                   120, 25.0, 0.7515, "ECR-1", false})},
        {"shift closed with a hostile register number", 18, 140, RelayEnd(140, kHostile), "", 0x40000,
         [](TDataRec& rec) {
             std::string xml;
             rec.PrintToXml(xml);
             // The search ends in a space rather than a bracket because zrn and zrd follow esn in
             // the closing record.
             EXPECT_NE(xml.find(std::string(" esn=\"") + kHostileXml + "\" "), std::string::npos) << xml;
         }},
        {"shop shift opened", 71, 140, Bytes().i(2001).i(8).i(1).i(2).i(3).c(10000000).e("ECR-2").data,
         Head("srs", 140) + " rid=\"2001\" rn=\"8\" op1=\"1\" op2=\"2\" op3=\"3\" icr=\"1000.0000\" esn=\"ECR-2\"/>\r\n",
         0x40000, nullptr},
        {"shop shift opened 79: no register number", 71, 79, Bytes().i(2001).i(8).i(1).i(2).i(3).c(10000000).data,
         Head("srs", 79) + " rid=\"2001\" rn=\"8\" op1=\"1\" op2=\"2\" op3=\"3\" icr=\"1000.0000\" esn=\"\"/>\r\n",
         0x40000, nullptr},
        {"shop shift closed", 72, 140, ShopEnd(140),
         Head("sre", 140) +
             " rid=\"2001\" rn=\"8\" op1=\"1\" op2=\"2\" op3=\"3\" icr=\"1000.0000\" ccs=\"2.0000\" cash=\"3.0000\""
             " cinc=\"4.0000\" ctb=\"5.0000\" icl=\"6.0000\" fcr=\"7.0000\" zrs=\"8.0000\" esn=\"ECR-2\" zrn=\"2\""
             " zrd=\"05-03-2021 12:00:00.000\"/>\r\n",
         0x40000, nullptr},
        {"shop shift closed 79: no Z report", 72, 79, ShopEnd(79),
         Head("sre", 79) +
             " rid=\"2001\" rn=\"8\" op1=\"1\" op2=\"2\" op3=\"3\" icr=\"1000.0000\" ccs=\"2.0000\" cash=\"3.0000\""
             " cinc=\"4.0000\" ctb=\"5.0000\" icl=\"6.0000\" fcr=\"7.0000\" zrs=\"8.0000\" esn=\"\" zrn=\"0\""
             " zrd=\"\"/>\r\n",
         0x40000, nullptr},
        {"workstation shift opened", 89, 140, Bytes().d(1000.5).e("ECR-3").data,
         Head("ars", 140) + " icr=\"1000.5000\" esn=\"ECR-3\"/>\r\n", 0x40000, nullptr},
        {"workstation shift opened 79", 89, 79, Bytes().d(1000.5).data,
         Head("ars", 79) + " icr=\"1000.5000\" esn=\"\"/>\r\n", 0x40000, nullptr},
        {"workstation shift closed: amounts held as money", 90, 140, AuxEnd(140),
         Head("are", 140) +
             " icr=\"1000.1235\" ccs=\"2.5000\" cash=\"3.0000\" cinc=\"4.0000\" ctb=\"5.0000\" icl=\"6.0000\""
             " fcr=\"7.0000\" zrs=\"8.2500\" esn=\"ECR-3\" zrn=\"2\" zrd=\"05-03-2021 12:00:00.000\"/>\r\n",
         0x40000, [](TDataRec& rec) { EXPECT_EQ(RecordAs<TAuxRelayEndRec>(rec).icr.Raw(), 10001235); }},
        {"workstation shift closed 79", 90, 79, AuxEnd(79),
         Head("are", 79) +
             " icr=\"1000.1235\" ccs=\"2.5000\" cash=\"3.0000\" cinc=\"4.0000\" ctb=\"5.0000\" icl=\"6.0000\""
             " fcr=\"7.0000\" zrs=\"8.2500\" esn=\"\" zrn=\"0\" zrd=\"\"/>\r\n",
         0x40000, nullptr},
    });
}

// 255 is the largest count one byte can hold. Read as a signed byte it would be -1, and the list
// would come out empty or be refused.
TEST(ShiftRecords, CountsAreOneByte)
{
    Bytes x;
    x.i(1).i(0).i(0).i(0).c(0).b(255);
    for (int i = 0; i < 255; ++i)
        x.b(static_cast<std::uint8_t>(i)).c(i);
    // No tanks and no pumps, then rn and an empty register number. With both lists empty the
    // per-tank and per-pump steps add no bytes, so these two are the only later values left to
    // write.
    x.b(0).b(0).i(0).e("");
    auto rec = testing::ReadFrame(testing::Frame(17, x.data, 0, 1));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(RecordAs<TRelayStartRec>(*rec).products.size(), 255u);
}

TEST(ShiftRecords, DamagedData)
{
    // NaN fails every ordered comparison, so a range test written as "below minimum or above
    // maximum" lets it through. It therefore has its own case beside 1e300, which such a test does
    // catch.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    testing::RunDamagedCases({
        {"workstation amount no money value holds", 90, 140, AuxEnd(140, nan)},
        {"workstation amount beyond the money range", 90, 140, AuxEnd(140, 1e300)},
        {"product count beyond the data", 17, 140, Bytes().i(1).i(0).i(0).i(0).c(0).b(200).b(1).c(0).data},
        {"register number longer than the data", 72, 140,
         Bytes().i(1).i(1).i(1).i(1).i(1).c(0).c(0).c(0).c(0).c(0).c(0).c(0).c(0).b(0x90).w(10).data},
    });
    // A Z report time no calendar holds prints, and prints as "NaN".
    Bytes badTime;
    // Only the last value is out of range. The eight amounts, the register number and the report
    // number are ordinary, so the result depends on the time alone. The same 1e300 makes a record
    // damaged when it stands in an amount.
    badTime.d(1).d(2).d(3).d(4).d(5).d(6).d(7).d(8).e("E").i(2).d(1e300);
    auto rec = testing::ReadFrame(testing::Frame(90, badTime.data, 0, 1));
    ASSERT_NE(rec, nullptr);
    std::string xml;
    rec->PrintToXml(xml);
    EXPECT_NE(xml.find(" zrd=\"NaN\""), std::string::npos) << xml;
}

}  // namespace
}  // namespace data
