// Station state and fuel inventory records: every type at the current
// version and at each version boundary, both forms of the state record, the
// inventory writer against hand-laid bytes and read back, and data that
// cannot be a record.
#include "data/events/station_state_records.h"

#include <gtest/gtest.h>

#include "record_fields.h"

namespace data {
namespace {

using testing::RecordAs;
using testing::Bytes;
using testing::Head;

// Lays out the data of a state record by hand, as version v stores it. Fields added by later
// versions are appended under their version condition, so one function serves every boundary. The
// order of the calls is the byte order; moving one changes what the reader sees.
std::string State(int v, bool rip = false)
{
    Bytes x;
    // The leading 1 announces the full form with shift data; the short form in the test below
    // starts with 0. The second byte says whether the shift is still in progress. In the start
    // time, .25 of a day is 06:00.
    x.b(1).b(rip ? 1 : 0).i(1001).i(1).i(2).i(3).d(44260.25);
    // The closing time exists only for a closed shift. When it is left out, everything after it
    // moves forward by 8 bytes, and the XML shows the zero date 30-12-1899.
    x.when(!rip, [](Bytes& y) { y.d(44260.75); });
    x.c(150000).c(250000);
    // The product list: a count of 1, then product 95. The price 500000 is in ten-thousandths and
    // prints as 50.0000.
    x.b(1).b(95).c(500000).i(10000000).i(20000).c(1000000).i(200000).i(50000).i(4790000);
    x.when(v >= 2, [](Bytes& y) { y.i(300); });
    x.b(1).b(2).b(95).i(10000000).i(20000).i(4790000).c(1000000).i(200000).i(50000).i(100000).lm(1234, 7);
    // These fields follow the level data of the tank. Version 1 lacks them, and the expected brm
    // there is 4790000, the tank's erm, instead of the 4785000 stored here.
    x.when(v >= 2, [](Bytes& y) { y.i(4785000).i(300).i(20000000).i(5000000).i(4990000); });
    x.b(1).b(1).b(2).b(95);
    // Up to version 2 the pump counter has 4 bytes. 4000000000 is above the largest signed 32-bit
    // value, 2147483647, so the reader must treat those bytes as unsigned or it would return
    // -294967296.
    if (v <= 2)
        x.i(static_cast<std::int32_t>(4000000000u));
    else
        x.q(123456789012);
    x.c(1000000).i(200000).i(50000).i(100).c(5000).i(10).i(20);
    x.when(v >= 2, [](Bytes& y) { y.i(300); });
    x.when(v >= 2, [](Bytes& y) { y.c(10000000).c(50000).c(60000).c(70000); });
    // From here on, additions stand at the end of the data, after all lists: rn from version 26,
    // the pump's sn from 39 and the tank's fc from 90. The last two belong to list entries that
    // were read much earlier.
    x.when(v >= 26, [](Bytes& y) { y.i(7); });
    x.when(v >= 39, [](Bytes& y) { y.i(11); });
    x.when(v >= 90, [](Bytes& y) { y.i(3); });
    return x.data;
}

// The expected values that depend on the version. Fields that are the same in every version are
// left to the XML comparison.
struct StateFields {
    std::int32_t brm, mvl;
    std::int64_t icr;
    std::int32_t rn, sn, fc;
    std::int64_t ict;
};

// Returns a check for one set of expected values. The lambda captures them by value because it
// runs long after this function has returned; a reference to the parameter would dangle.
auto CheckState(StateFields e)
{
    return [e](TDataRec& rec) {
        auto& r = RecordAs<TRudStateRec>(rec);
        // These asserts come before any indexing, and a failure leaves this check before it
        // touches an empty list.
        ASSERT_TRUE(r.hasRelayData);
        ASSERT_EQ(r.tanks.size(), 1u);
        ASSERT_EQ(r.pumps.size(), 1u);
        EXPECT_EQ(r.tanks[0]->brm, e.brm);
        EXPECT_EQ(r.tanks[0]->mvl, e.mvl);
        EXPECT_EQ(r.tanks[0]->fc, e.fc);
        EXPECT_EQ(r.icr.Raw(), e.icr);
        EXPECT_EQ(r.rn, e.rn);
        // A version without the pump id is expected to give -1 rather than 0, so a missing id can
        // be told from a stored one.
        EXPECT_EQ(r.pumps[0]->sn, e.sn);
        EXPECT_EQ(r.pumps[0]->ict, e.ict);
        // The overflow is not a separate expected value. It came in with version 2 together with
        // mvl, so an expected mvl of 0 means version 1 and an overflow of 0; otherwise it is 300.
        EXPECT_EQ(r.products[0]->clovf, e.mvl == 0 ? 0 : 300);
    };
}

// One tank as it stands inside the list. The floating point values, such as 3735.5 and 0.25, are
// exact in binary, so they can be compared without a tolerance. The pipeline volume is not part of
// this block.
void InventoryTank(Bytes& x, std::uint8_t tn, bool dmi)
{
    x.b(tn).b(95).i(1500).i(30).i(5000000).i(20000).i(4980000).f(3735.5f).f(0.25f).f(0.75f).i(4990000);
    x.f(3742.5f).i(4985000).f(3738.75f).lm(1234, 7).b(dmi ? 1 : 0);
}

std::string Inventory(int v)
{
    Bytes x;
    // The time key, the inventory type and the number of tanks. The count must match the tank
    // blocks that follow.
    x.i(12345).i(2).i(2);
    InventoryTank(x, 1, true);
    InventoryTank(x, 2, false);
    x.when(v >= 47, [](Bytes& y) { y.d(44259.5); });
    // The pipeline volumes come after all tanks and after the previous date, one per tank in list
    // order: 120 for the first and 130 for the second.
    x.when(v >= 61, [](Bytes& y) { y.i(120).i(130); });
    return x.data;
}

// The XML expected for the tank that InventoryTank lays out. The parameters are the values that
// differ between tanks or versions; the rest are fixed and must be changed together with those
// bytes.
std::string InventoryTankXml(int tn, int pipeline, int dmi)
{
    return "\r\n  <tnk tn=\"" + std::to_string(tn) +
           "\" pc=\"95\" TotalLevel=\"1500\" WaterLevel=\"30\" TotalVolume=\"5000000\" WaterVolume=\"20000\""
           " CorrectedFuelVolume=\"4980000\" CorrectedFuelWeight=\"3735.500\" RelativeMeasurementError=\"0.2500\""
           " Density=\"0.7500\" OldBookRemainderVolume=\"4990000\" OldBookRemainderWeight=\"3742.500\""
           " NewBookRemainderVolume=\"4985000\" NewBookRemainderWeight=\"3738.750\" PipelineVolume=\"" +
           std::to_string(pipeline) + "\" DisableManualInput=\"" + std::to_string(dmi) +
           "\" lml=\"1234\" lmw=\"7\"/>";
}

TEST(StationStateRecords, EveryTypeAndVersion)
{
    // Matches the lists State() produces from version 90 on. The order of the attributes is not
    // the order of the bytes: sn and fc are stored at the end of the data but printed inside their
    // pump and tank.
    const std::string lists =
        "\r\n <pdts>\r\n  <pdt pc=\"95\" prc=\"50.0000\" inp=\"10000000\" ret=\"20000\" cash=\"100.0000\""
        " cout=\"200000\" clout=\"50000\" erm=\"4790000\" clovf=\"300\"/>\r\n </pdts>"
        "\r\n <tnks>\r\n  <tnk tn=\"2\" pc=\"95\" inp=\"10000000\" ret=\"20000\" erm=\"4790000\" brm=\"4785000\""
        " cash=\"100.0000\" count=\"200000\" clout=\"50000\" rrm=\"100000\" mvl=\"20000000\" clovf=\"300\""
        " irm=\"5000000\" ibrm=\"4990000\" fc=\"3\" lml=\"1234\" lmw=\"7\"/>\r\n </tnks>"
        "\r\n <pmps>\r\n  <pmp pn=\"1\" tn=\"2\" pc=\"95\" sn=\"11\" ict=\"123456789012\" cash=\"100.0000\""
        " cout=\"200000\" clout=\"50000\" ovf=\"100\" ovcst=\"0.5000\" mout=\"10\" utout=\"20\""
        " clovf=\"300\"/>\r\n </pmps>";
    const std::string totals = " rid=\"1001\" rn=\"7\" op1=\"1\" op2=\"2\" op3=\"3\" stm=\"05-03-2021 06:00:00.000\"";
    const std::string money = " ccash=\"15.0000\" ccsum=\"25.0000\" icr=\"1000.0000\" ctb=\"5.0000\" icl=\"6.0000\""
                              " fcr=\"7.0000\">";
    // The short form: a leading 0, then products with just code and price, then tanks with number,
    // code and level data. There is no pump list.
    const std::string shortForm = Bytes().b(0).b(1).b(95).c(500000).b(1).b(2).b(95).lm(1234, 7).data;
    // The versions are picked on both sides of a layout change, for example 2 and 3 for the width
    // of the counter, or 46, 60 and 140 for the inventory.
    testing::RunRecordCases({
        {"state, shift closed here", 19, 140, State(140),
         Head("as", 140) + " rip=\"0\"" + totals + " etm=\"05-03-2021 18:00:00.000\"" + money + lists +
             "\r\n</as>\r\n",
         0x40000, CheckState({4785000, 20000000, 10000000, 7, 11, 3, 123456789012})},
        {"state, shift in progress: no closing time", 19, 140, State(140, true),
         Head("as", 140) + " rip=\"1\"" + totals + " etm=\"30-12-1899 00:00:00.000\"" + money + lists +
             "\r\n</as>\r\n",
         0x40000, CheckState({4785000, 20000000, 10000000, 7, 11, 3, 123456789012})},
        {"state 1: 4-byte counter, no book remainder", 19, 1, State(1), "", 0x40000,
         CheckState({4790000, 0, 0, 0, -1, 0, 4000000000})},
        {"state 2", 19, 2, State(2), "", 0x40000, CheckState({4785000, 20000000, 10000000, 0, -1, 0, 4000000000})},
        {"state 3: 64-bit counter", 19, 3, State(3), "", 0x40000,
         CheckState({4785000, 20000000, 10000000, 0, -1, 0, 123456789012})},
        {"state 38: no pump id", 19, 38, State(38), "", 0x40000,
         [](TDataRec& rec) {
             // CheckState returns a callable, which is run at once here so that the row can add a
             // check of its own afterwards.
             CheckState({4785000, 20000000, 10000000, 7, -1, 0, 123456789012})(rec);
             std::string xml;
             rec.PrintToXml(xml);
             // Below version 39 the sn attribute has to be left out altogether, not printed as -1,
             // so pc is followed directly by ict.
             EXPECT_NE(xml.find("<pmp pn=\"1\" tn=\"2\" pc=\"95\" ict="), std::string::npos) << xml;
         }},
        {"state 89: no fuel class", 19, 89, State(89), "", 0x40000,
         CheckState({4785000, 20000000, 10000000, 7, 11, 0, 123456789012})},
        {"state without a shift: short lists, empty body", 19, 140, shortForm, Head("as", 140) + ">\r\n</as>\r\n",
         0x40000,
         [](TDataRec& rec) {
             auto& r = RecordAs<TRudStateRec>(rec);
             EXPECT_FALSE(r.hasRelayData);
             ASSERT_EQ(r.products.size(), 1u);
             // The short form fills the product and tank lists even though the XML of this row has
             // an empty body, so the lists can be checked on the record alone.
             EXPECT_EQ(r.products[0]->prc.Raw(), 500000);
             ASSERT_EQ(r.tanks.size(), 1u);
             EXPECT_EQ(r.tanks[0]->lmData->level, 1234u);
             EXPECT_TRUE(r.pumps.empty());
         }},
        {"state without a shift, empty: three bytes", 19, 140, std::string(3, '\0'), Head("as", 140) + ">\r\n</as>\r\n",
         0x40000, nullptr},
        {"fuel inventory, current version", 80, 140, Inventory(140),
         Head("fi", 140) + " InventoryType=\"2\" TimeKey=\"12345\" PrevInventoryDateTime=\"04-03-2021 12:00:00.000\">" +
             "\r\n <tnks>" + InventoryTankXml(1, 120, 1) + InventoryTankXml(2, 130, 0) + "\r\n </tnks>\r\n</fi>\r\n",
         0x40000, nullptr},
        {"fuel inventory 46: no previous time, no pipeline", 80, 46, Inventory(46),
         Head("fi", 46) + " InventoryType=\"2\" TimeKey=\"12345\">" + "\r\n <tnks>" + InventoryTankXml(1, 0, 1) +
             InventoryTankXml(2, 0, 0) + "\r\n </tnks>\r\n</fi>\r\n",
         0x40000, nullptr},
        {"fuel inventory 60: previous time, no pipeline", 80, 60, Inventory(60), "", 0x40000,
         [](TDataRec& rec) {
             auto& r = RecordAs<TFuelInventoryRec>(rec);
             EXPECT_EQ(r.PrevInventoryDateTime.Value(), 44259.5);
             EXPECT_EQ(r.tanks[1]->PipelineVolume, 0);
         }},
        {"fuel inventory without tanks", 80, 140, Bytes().i(1).i(0).i(0).d(0).data,
         Head("fi", 140) + " InventoryType=\"0\" TimeKey=\"1\">\r\n <tnks>\r\n </tnks>\r\n</fi>\r\n", 0x40000,
         nullptr},
    });
}

// The writer lays out the same bytes as the table above, and what it writes
// reads back to equal values, for any number of tanks.
TEST(StationStateRecords, InventoryWriterRoundTrips)
{
    // The counts include an empty list and one longer than the hand-laid example, so that the
    // per-tank volumes at the end are tested for different lengths.
    for (int count : {0, 1, 2, 5}) {
        SCOPED_TRACE("tanks: " + std::to_string(count));
        TFuelInventoryRec written;
        written.TimeKey = 12345;
        written.InventoryType = 2;
        written.PrevInventoryDateTime = rtl::TDateTime(44259.5);
        for (int i = 0; i < count; ++i) {
            auto tank = std::make_unique<TTankInventoryRec>(written);
            // A new tank already owns its level data, with no flag set. The code below writes
            // through this pointer without creating it.
            EXPECT_EQ(tank->lmData->flags, 0);
            tank->tankNo = static_cast<std::uint8_t>(i + 1);
            tank->productCode = 95;
            tank->TotalLevel = 1500;
            tank->WaterLevel = 30;
            tank->TotalVolume = 5000000;
            tank->WaterVolume = 20000;
            tank->CorrectedFuelVolume = 4980000;
            tank->CorrectedFuelWeight = 3735.5f;
            tank->RelativeMeasurementError = 0.25f;
            tank->Density = 0.75f;
            tank->OldBookRemainderVolume = 4990000;
            tank->OldBookRemainderWeight = 3742.5f;
            tank->NewBookRemainderVolume = 4985000;
            tank->NewBookRemainderWeight = 3738.75f;
            // Both flags are set along with their values, to give the same bytes as lm(1234, 7) in
            // InventoryTank.
            tank->lmData->flags = TLmDataRec::kHaveLevel | TLmDataRec::kHaveWaterLevel;
            tank->lmData->level = 1234;
            tank->lmData->waterLevel = 7;
            // The first tank differs from the others here and in the pipeline volume. With two
            // tanks this gives exactly the values Inventory(140) uses.
            tank->DisableManualInput = i == 0;
            tank->PipelineVolume = i == 0 ? 120 : 130;
            written.tanks.push_back(std::move(tank));
        }
        testing::MemoryLog log;
        log.WriteFields(written);
        ASSERT_EQ(log.stored.size(), 1u);
        const std::string& frame = log.stored[0];
        // Byte 8 of the frame holds the record type. The cast to an unsigned byte prevents a
        // negative value where char is signed, and the one to int makes a failure print a number
        // instead of a character.
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(frame[8])), 80);
        const std::string data = testing::DataOf(frame);
        // The hand-laid data has exactly two tanks, so the byte comparison fits this count alone.
        // Hex text keeps a mismatch in binary data readable.
        if (count == 2) {
            EXPECT_EQ(testing::Hex(data), testing::Hex(Inventory(140)));
        }

        auto rec = testing::ReadFrame(frame);
        ASSERT_NE(rec, nullptr);
        auto& back = RecordAs<TFuelInventoryRec>(*rec);
        EXPECT_EQ(back.TimeKey, 12345);
        EXPECT_EQ(back.InventoryType, 2);
        EXPECT_EQ(back.PrevInventoryDateTime.Value(), 44259.5);
        // Must hold before the loop, which indexes both lists with the same i.
        ASSERT_EQ(back.tanks.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const TTankInventoryRec& a = *written.tanks[i];
            const TTankInventoryRec& b = *back.tanks[i];
            EXPECT_EQ(b.tankNo, a.tankNo);
            EXPECT_EQ(b.CorrectedFuelWeight, a.CorrectedFuelWeight);
            EXPECT_EQ(b.NewBookRemainderWeight, a.NewBookRemainderWeight);
            EXPECT_EQ(b.lmData->level, 1234u);
            EXPECT_EQ(b.DisableManualInput, a.DisableManualInput);
            EXPECT_EQ(b.PipelineVolume, a.PipelineVolume);
        }
        // Writing the record that was read must give the same bytes again. This also covers fields
        // not compared one by one above, such as the levels and the density.
        testing::MemoryLog again;
        again.WriteFields(back);
        ASSERT_EQ(again.stored.size(), 1u);
        EXPECT_EQ(testing::DataOf(again.stored[0]), data);
    }
}

TEST(StationStateRecords, DamagedData)
{
    // The first two cases announce far more entries than there are bytes: 2147483647 tanks with
    // two bytes left, and 255 products with one. The third is a valid record cut off after 150
    // bytes.
    testing::RunDamagedCases({
        {"inventory count beyond the data", 80, 140, Bytes().i(1).i(0).i(0x7FFFFFFF).b(1).b(95).data},
        {"state product count beyond the data", 19, 140, Bytes().b(0).b(255).b(1).data},
        {"state tank cut", 19, 140, State(140).substr(0, 150)},
    });
    // A negative tank count reads as none.
    auto rec = testing::ReadFrame(testing::Frame(80, Bytes().i(1).i(0).i(-3).d(0).data, 0, 1));
    // Unlike the cases above, a negative count is not treated as damage: the record must still be
    // returned, just without tanks.
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(RecordAs<TFuelInventoryRec>(*rec).tanks.empty());
}

}  // namespace
}  // namespace data
