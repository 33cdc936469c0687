// Output correction and pump counter records: every type at the current
// version and at each version boundary, with the defaults of older
// versions, the XML form, and data that cannot be a record.
#include "data/events/pump_correction_records.h"

#include <gtest/gtest.h>

#include "record_fields.h"

namespace data {
namespace {

using testing::RecordAs;
using testing::Bytes;
using testing::Head;

// Reads the dose through the record's own DozeInfo, in litres: a stored 2500 comes back as 2.5, a
// counter delta of -1500 as -1.5.
double CorrectionDose(TDataRec& rec)
{
    rtl::Variant dose;
    rec.DozeInfo(dose);
    return dose.FloatValue();
}

// A payment type change as a writer of version v laid it out: 10 l at 50.00,
// the old cost without discount, the new one at 10 % off; stored costs of
// 501.00 and 406.00 differ from the computed ones on purpose.
std::string PaymentTypeChange(int v)
{
    Bytes x;
    // Common to every version. Quantities are in thousandths (10000 is 10 l) and money in
    // ten-thousandths (500000 is 50.00). The closing zero byte is the level meter's flags: no
    // field follows it.
    x.i(7).b(4).b(2).b(95).i(10000).c(500000).i(0).i(3).i(12).b(0);
    // Fields carry no tags and are found by position alone, so the blocks must stay in ascending
    // order of version; a new one goes at the end.
    x.when(v >= 6, [](Bytes& y) { y.f(0.75f); });
    // New quantity 9 l, then two discounts, each a type byte and a value: the old one is 0, the
    // new one 10 %. The new cost is therefore 9 x 50.00 x 0.9 = 405.00, raw 4050000.
    x.when(v >= 9, [](Bytes& y) { y.i(9000).b(1).f(0).b(0).f(10); });
    x.when(v >= 17, [](Bytes& y) { y.i(5).i(6); });
    x.when(v >= 34, [](Bytes& y) { y.i(8).i(9); });
    // The first value is a second density, 0.7512, which replaces the 0.75 of version 6. The
    // others are the temperature, ndens and nvol.
    x.when(v >= 49, [](Bytes& y) { y.d(0.7512).f(15.25f).d(0.76).d(10.3); });
    x.when(v >= 79, [](Bytes& y) { y.c(5010000).c(4060000); });
    x.when(v >= 90, [](Bytes& y) { y.i(3); });
    return x.data;
}

// Expected values of one payment type change. The cases fill it by position, so reordering the
// fields would silently change what they check. ocst and ncst are raw money in ten-thousandths,
// and tmpr is -200 where the version stores no temperature.
struct PtcFields {
    std::int32_t nqty;
    double odn, tmpr;
    std::int64_t ocst, ncst;
    std::int32_t oapi, aux1, fc;
};

// Builds the check for one table row. The lambda keeps its own copy of the expected values,
// because it runs after this function has returned and its parameter is gone.
auto CheckPtc(PtcFields e)
{
    return [e](TDataRec& rec) {
        auto& r = RecordAs<TPaymentTypeChangeRec>(rec);
        EXPECT_EQ(r.nqty, e.nqty);
        EXPECT_DOUBLE_EQ(r.odn, e.odn);
        EXPECT_DOUBLE_EQ(r.tmpr, e.tmpr);
        EXPECT_EQ(r.ocst.Raw(), e.ocst);
        EXPECT_EQ(r.ncst.Raw(), e.ncst);
        EXPECT_EQ(r.oapi, e.oapi);
        EXPECT_EQ(r.aux1, e.aux1);
        EXPECT_EQ(r.fc, e.fc);
        // Holds for every version: the dose is the old quantity, 10000 / 1000, even where the new
        // quantity is 9000 or nvol is 10.3.
        EXPECT_DOUBLE_EQ(CorrectionDose(rec), 10.0);
    };
}

// Deletion of a 0.3 l overflow with payment type -1. The temperature argument has an effect only
// from version 49 on; for older versions it is left out of the data.
std::string OverflowDeletion(int v, float tmpr = 15.25f)
{
    Bytes x;
    x.b(4).b(2).b(95).i(300).c(500000).i(-1);
    x.when(v >= 13, [](Bytes& y) { y.f(0.75f); });
    // Version 49 adds to the density of version 13 and does not replace it: the XML prints 0.75 as
    // dens and 0.76 as ndens.
    x.when(v >= 49, [tmpr](Bytes& y) { y.f(tmpr).d(0.76).d(0.3); });
    return x.data;
}

TEST(PumpCorrectionRecords, EveryTypeAndVersion)
{
    // The entry count comes first, then a pump number and three 64-bit values for each entry, and
    // last the request kind. That last byte starts with version 75, which is why the version 74
    // case leaves it out and expects "unknown".
    const std::string pumpCounters =
        Bytes().i(2).i(1).q(1000000).q(-1).q(7).i(2).q(2000000).q(1999000).q(0).b(1).data;
    // The number before each check is the pump number of the record; for the output patch it is
    // the old pump, 1 and not 2. Counter records list several pumps and expect 0x40000 instead.
    // Version cases come in pairs around a boundary, such as 8 and 9 or 48 and 49, so that a field
    // read one version too early or too late fails a row.
    testing::RunRecordCases({
        {"payment type change, current version", 8, 140, PaymentTypeChange(140),
         Head("ptc", 140) +
             " rn=\"7\" pn=\"4\" tn=\"2\" pc=\"95\" oqty=\"10000\" nqty=\"9000\" prc=\"50.0000\" ocst=\"501.0000\""
             " ncst=\"406.0000\" opt=\"0\" npt=\"3\" nmn=\"12\" odn=\"0.7512\" oapi=\"5\" napi=\"6\" fc=\"3\""
             " tmpr=\"15.2500\" ndens=\"0.760000\" nvol=\"10.300000\"/>\r\n",
         4, CheckPtc({9000, 0.7512, 15.25, 5010000, 4060000, 5, 8, 3})},
        {"payment type change 5: no density", 8, 5, PaymentTypeChange(5), "", 4,
         CheckPtc({10000, 0, -200, 5000000, 5000000, 0, 0, 0})},
        {"payment type change 8: both costs of the old quantity without discount", 8, 8, PaymentTypeChange(8),
         Head("ptc", 8) +
             " rn=\"7\" pn=\"4\" tn=\"2\" pc=\"95\" oqty=\"10000\" nqty=\"10000\" prc=\"50.0000\" ocst=\"500.0000\""
             " ncst=\"500.0000\" opt=\"0\" npt=\"3\" nmn=\"12\" odn=\"0.7500\" oapi=\"0\" napi=\"0\" fc=\"0\""
             " ndens=\"0.000000\" nvol=\"0.000000\"/>\r\n",
         4, CheckPtc({10000, 0.75, -200, 5000000, 5000000, 0, 0, 0})},
        {"payment type change 9: new cost from the new quantity and discount", 8, 9, PaymentTypeChange(9), "", 4,
         CheckPtc({9000, 0.75, -200, 5000000, 4050000, 0, 0, 0})},
        {"payment type change 17: api", 8, 17, PaymentTypeChange(17), "", 4,
         CheckPtc({9000, 0.75, -200, 5000000, 4050000, 5, 0, 0})},
        {"payment type change 48", 8, 48, PaymentTypeChange(48), "", 4,
         CheckPtc({9000, 0.75, -200, 5000000, 4050000, 5, 8, 0})},
        {"payment type change 49: the second density wins", 8, 49, PaymentTypeChange(49), "", 4,
         CheckPtc({9000, 0.7512, 15.25, 5000000, 4050000, 5, 8, 0})},
        {"payment type change 79: stored costs", 8, 79, PaymentTypeChange(79), "", 4,
         CheckPtc({9000, 0.7512, 15.25, 5010000, 4060000, 5, 8, 0})},
        {"payment type change 90: fuel class", 8, 90, PaymentTypeChange(90), "", 4,
         CheckPtc({9000, 0.7512, 15.25, 5010000, 4060000, 5, 8, 3})},
        {"counter change, 64-bit delta", 20, 140, Bytes().b(4).q(-5000000000).data,
         Head("cc", 140) + " pn=\"4\" delta=\"-5000000000\"/>\r\n", 4,
         [](TDataRec& rec) { EXPECT_DOUBLE_EQ(CorrectionDose(rec), -5000000.0); }},
        {"counter change 3: 64-bit", 20, 3, Bytes().b(4).q(3000000000).data,
         Head("cc", 3) + " pn=\"4\" delta=\"3000000000\"/>\r\n", 4, nullptr},
        {"counter change 2: 4-byte delta keeps its sign", 20, 2, Bytes().b(4).i(-1500).data,
         Head("cc", 2) + " pn=\"4\" delta=\"-1500\"/>\r\n", 4,
         [](TDataRec& rec) {
             // The four stored bytes must be widened with their sign: read as unsigned they would
             // give 4294965796 in the 64-bit delta.
             EXPECT_EQ(RecordAs<TPumpCounterChangeRec>(rec).delta, -1500);
             EXPECT_DOUBLE_EQ(CorrectionDose(rec), -1.5);
         }},
        {"untraced output", 21, 140, Bytes().b(3).i(2500).data, Head("uo", 140) + " pn=\"3\" qty=\"2500\"/>\r\n", 3,
         [](TDataRec& rec) { EXPECT_DOUBLE_EQ(CorrectionDose(rec), 2.5); }},
        {"pump connection change", 22, 140, Bytes().b(5).b(1).b(92).data,
         Head("cnc", 140) + " pn=\"5\" tn=\"1\" pc=\"92\"/>\r\n", 5, nullptr},
        {"output patch", 24, 140, Bytes().b(1).b(2).b(92).b(200).c(500000).b(2).b(3).b(95).i(20000).c(515000).i(3).data,
         Head("po", 140) +
             " opn=\"1\" otn=\"2\" opc=\"92\" oqty=\"200\" oprc=\"50.0000\" npn=\"2\" ntn=\"3\" npc=\"95\""
             " nqty=\"20000\" nprc=\"51.5000\" pt=\"3\"/>\r\n",
         1, nullptr},
        {"overflow deletion, current version", 43, 140, OverflowDeletion(140),
         Head("od", 140) +
             " pn=\"4\" tn=\"2\" pc=\"95\" qty=\"300\" prc=\"50.0000\" pt=\"-1\" dens=\"0.7500\" tmpr=\"15.2500\""
             " ndens=\"0.760000\" nvol=\"0.300000\"/>\r\n",
         4, [](TDataRec& rec) { EXPECT_DOUBLE_EQ(CorrectionDose(rec), 0.3); }},
        {"overflow deletion 12: no density, no temperature", 43, 12, OverflowDeletion(12),
         Head("od", 12) +
             " pn=\"4\" tn=\"2\" pc=\"95\" qty=\"300\" prc=\"50.0000\" pt=\"-1\" dens=\"0.0000\""
             " ndens=\"0.000000\" nvol=\"0.000000\"/>\r\n",
         4, [](TDataRec& rec) { EXPECT_DOUBLE_EQ(RecordAs<TOverflowDeletionRec>(rec).tmpr, -200); }},
        {"overflow deletion 48: density", 43, 48, OverflowDeletion(48), "", 4,
         [](TDataRec& rec) {
             // Version 48 already has the density of version 13 but lacks the block of version 49,
             // so nvol keeps its default of 0.
             EXPECT_DOUBLE_EQ(RecordAs<TOverflowDeletionRec>(rec).dens, 0.75);
             EXPECT_DOUBLE_EQ(RecordAs<TOverflowDeletionRec>(rec).nvol, 0);
         }},
        {"overflow deletion 49: invalid temperature not printed", 43, 49, OverflowDeletion(49, 85.0f),
         Head("od", 49) +
             " pn=\"4\" tn=\"2\" pc=\"95\" qty=\"300\" prc=\"50.0000\" pt=\"-1\" dens=\"0.7500\""
             " ndens=\"0.760000\" nvol=\"0.300000\"/>\r\n",
         4, nullptr},
        {"pump counters, manual", 74, 140, pumpCounters,
         Head("pct", 140) +
             " reqtype=\"manual\">\r\n <pces>\r\n  <pce pn=\"1\" ctr=\"1000000\" hwc=\"-1\" ccr=\"7\"/>"
             "\r\n  <pce pn=\"2\" ctr=\"2000000\" hwc=\"1999000\" ccr=\"0\"/>\r\n </pces>\r\n</pct>\r\n",
         0x40000, [](TDataRec& rec) { EXPECT_EQ(RecordAs<TPumpCountersRec>(rec).entries.size(), 2u); }},
        {"pump counters, automatic, none", 74, 75, Bytes().i(0).b(0).data,
         Head("pct", 75) + " reqtype=\"auto\">\r\n <pces>\r\n </pces>\r\n</pct>\r\n", 0x40000, nullptr},
        {"pump counters 74: request kind unknown", 74, 74, Bytes().i(0).data,
         Head("pct", 74) + " reqtype=\"unknown\">\r\n <pces>\r\n </pces>\r\n</pct>\r\n", 0x40000, nullptr},
        {"cancel request", 76, 140, Bytes().b(4).b(2).b(95).i(17).b(2).b(1).data,
         Head("pcr", 140) + " pn=\"4\" tn=\"2\" pc=\"95\" cd=\"17\" ps=\"2\" pvs=\"1\"/>\r\n", 4, nullptr},
    });
}

TEST(PumpCorrectionRecords, DamagedData)
{
    // Old payment type changes carry no checksum and compute their costs.
    Bytes hugePrice;
    // 2000 l at the largest price the field can hold gives a cost far beyond 64 bits. The version
    // has to be below 79, since from there on costs are stored and nothing would be multiplied.
    hugePrice.i(7).b(4).b(2).b(95).i(2000000).c(INT64_MAX).i(0).i(3).i(12).b(0).f(0.75f);
    // An entry takes 28 bytes: a 4-byte pump number and three 8-byte values. The first row
    // announces 2147483647 entries with 8 bytes left, the second has 12 bytes for its single
    // entry. In the last row flag 1 announces a 4-byte level where the data ends; version 5 has no
    // density after the flags that could be taken for it.
    testing::RunDamagedCases({
        {"counter count beyond the data", 74, 140, Bytes().i(0x7FFFFFFF).q(1).data},
        {"counter entry cut", 74, 140, Bytes().i(1).i(1).q(5).data},
        {"impossible computed cost", 8, 8, hugePrice.data},
        {"level-meter flags promise a level that is missing", 8, 5,
         Bytes().i(7).b(4).b(2).b(95).i(1).c(1).i(0).i(3).i(12).b(1).data},
    });
    // A negative count reads as an empty list.
    auto rec = testing::ReadFrame(testing::Frame(74, Bytes().i(-5).b(0).data, 0, 1));
    // Stops the test before the dereference below if no record came back.
    ASSERT_NE(rec, nullptr);
    // With the count at -5 no entry bytes are consumed, so the zero byte that follows is read as
    // the request kind.
    EXPECT_TRUE(RecordAs<TPumpCountersRec>(*rec).entries.empty());
}

}  // namespace
}  // namespace data
