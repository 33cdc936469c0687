// The station log's writers: each writes its record type and event group
// and fills the fields the record classes read back, in their order. The
// records are read back with the record classes and compared field by
// field, one table row per writer.
#include <gtest/gtest.h>

#include <functional>

#include "data/events/application_records.h"
#include "data/events/account_records.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/rud_event_log.h"
#include "data/events/shift_records.h"
#include "data/events/station_state_records.h"
#include "data/events/tank_records.h"
#include "event_log_fakes.h"
#include "writer_golden.h"

namespace data {
namespace {

using namespace testing;

// Hands the output writer a fixed discount through the two reference parameters and keeps the
// volume it was asked about. The price argument is left unnamed because the answer does not depend
// on it. The first table row checks both directions: type 2 and value 5.5 must reach the record,
// and the writer must have asked in litres.
struct FixedDiscount : IOutputDiscount {
    double askedVolume = 0;
    void Discount(double volume, rtl::Currency, std::uint8_t& type, double& value) override
    {
        askedVolume = volume;
        type = 2;
        value = 5.5;
    }
};

// A workstation log whose records go to a recording link client.
class WritersTest : public ::testing::Test {
protected:
    // Wires the fakes together by address, then builds the log last, when the services it is given
    // are already filled in. Tests change the fakes afterwards and expect later records to show
    // the change, so the objects must be modified in place and not replaced by others at new
    // addresses.
    void SetUp() override
    {
        // The figures are litres held as doubles, while the shift and state records hold whole
        // thousandths. The checks further down rely on that factor: 1000.5 is read back as
        // 1000500, the reserve of 10 as 10000 and the book remainder of 999 as 999000.
        tank.figures.remainder = 1000.5;
        tank.figures.reserveRemainder = 10;
        tank.figures.bookRemainder = 999;
        tank.figures.fuelClass = 4;
        tank.figures.incomings = 5;
        tank.figures.outgoings = 1;
        // The three parts are the sum, the volume and the cashless volume. The shift closing
        // record returns them as raw 123450000, 12345 and 2000: the money is carried over
        // unchanged and the two volumes are multiplied by 1000.
        tank.figures.output = {rtl::Currency::FromRaw(123450000), 12.345, 2};
        tank.figures.averageDensity = 0.745;
        tank.figures.maxVolume = 50000;
        tank.figures.dmi = true;
        tank.figures.pplvol = 321;
        pump.tank = &tank;
        pump.figures.output = {rtl::Currency::FromRaw(5550000), 1.5, 0.5};
        pump.figures.overflowCost = rtl::Currency::FromRaw(10000);
        // With one pump, one tank and one product, the lists in the shift and state records must
        // each have exactly one entry. The pump counters test replaces the pump list with a longer
        // one.
        forecourt.pumps = {&pump};
        forecourt.tanks = {&tank};
        forecourt.products = {&product};
        services.linkClient = &client;
        services.forecourt = &forecourt;
        services.stationData = &station;
        services.ecr = &ecr;
        TRudEventLogSettings s;
        // The number 6 comes back in two places: as WSID() of the records in the table test, and
        // inside the text of the query that the shift closing row prepares. Changing it here means
        // changing both.
        s.wsid = 6;
        s.isMainComputer = false;
        s.dataDir = "/nonexistent/";
        s.dbDir = "/nonexistent/db/";
        log = std::make_unique<FixedTimeRudLog>(s, services);
    }

public:
    // Parses the newest frame sent to the client and hands its record to the caller, who then owns
    // it. The checks are EXPECT because the ASSERT macros return without a value and do not
    // compile in a function that returns one. If the frame yields no record, at(0) throws and the
    // test fails there.
    std::unique_ptr<TDataRec> Last()
    {
        EXPECT_FALSE(client.records.empty());
        auto records = ReadRecords(client.records.back());
        EXPECT_EQ(records.size(), 1u);
        return std::move(records.at(0));
    }

    // These members have to be public. The table's functions reach them through a WritersTest
    // reference, and C++ does not let the class generated by TEST_F use protected members of its
    // base through a plain base reference.
    FakeTank tank;
    FakePump pump;
    FakeProduct product;
    FakeForecourt forecourt;
    FakeStation station;
    FakeEcr ecr;
    RecordingClient client;
    TEventLogServices services;
    // Declared after the fakes and the services, so it is destroyed before them. The log therefore
    // never outlives the objects whose addresses SetUp passed on.
    std::unique_ptr<FixedTimeRudLog> log;
};

// The level meter of the fake tank: level, volume from the gauge, water,
// temperature, density.
void ExpectFullLm(const TLmDataRec& lm)
{
    // One bit per measured value, so 0x1F means all five are present. The gauge test below shows
    // part of the layout: without the volume the flags are 0x1D, and without level and volume they
    // are 0x1C, which makes 0x01 the level and 0x02 the volume.
    EXPECT_EQ(lm.flags, 0x1F);
    EXPECT_EQ(lm.level, 1234u);
    EXPECT_EQ(lm.volume, 5000250u);
    EXPECT_EQ(lm.waterLevel, 13);
    EXPECT_FLOAT_EQ(lm.temperature, 15.5f);
    EXPECT_FLOAT_EQ(lm.density, 0.75f);
}

// One writer call and what must come of it. The loop at the end of the test runs write, parses the
// frame it produced against type and egid, then passes the parsed record to check. The last two
// fields have defaults, so a row names them only when it differs from the usual case.
struct Row {
    const char* name;
    int type;
    std::int64_t egid;
    std::function<void(WritersTest&, TRudEventLog&)> write;
    std::function<void(TDataRec&)> check;
    // How many times the writer must make the tank read its gauge again. Many records carry level
    // meter data with a count of 0, which means that they use the values already held.
    int refreshes = 0;
    int storedType = 0;  // the frame's type byte where it differs from RecType
};

// The event group expected from writers that take it from the pump; others are given it as an
// argument, such as 55 for the payment type change. All eight bytes differ, so a cut to 32 bits,
// which would leave 0x55667788, or a wrong byte order shows at once.
constexpr std::int64_t kJob = 0x1122334455667788LL;

TEST_F(WritersTest, EachWriterFillsItsRecordInStreamOrder)
{
    // Declared ahead of the rows because the functions of the first row capture it by reference:
    // write passes its address to the log, and check later reads the volume it was asked about.
    FixedDiscount discount;
    const std::vector<Row> rows = {
        {"output", 1, kJob,
         [&](WritersTest& t, TRudEventLog& l) {
             // Pump, tank and product numbers are not set here; the writer must take them from the
             // pump, and the check expects 3, 1 and 2. The small integers from bsi to cashId count
             // up from 1 to 10, so two neighbours written in the wrong order give visibly wrong
             // values. Fields without a check of their own, such as ndens and bsi, are still part
             // of the golden frame.
             TOutputRec v;
             v.quantity = 20000;
             v.price = rtl::Currency::FromRaw(452500);
             v.paymentType = 3;
             v.cp = true;
             v.nmn = 9;
             v.cn = "Карта 1";
             v.ctc = true;
             v.api = 11;
             v.nr = 0;
             v.auxValue = 1.25;
             v.temperature = 15.5;
             v.density = 0.7512;
             v.ndens = 0.75;
             v.nvol = 19.9;
             v.cost = rtl::Currency::FromRaw(905000);
             v.bcn = "b";
             v.bsi = 1;
             v.fc = 2;
             v.can = 3;
             v.bctid = 4;
             v.lcn = "l";
             v.lctid = 5;
             v.lctpid = 6;
             v.sbctid = 7;
             v.isRounding = true;
             v.fwsid = 8;
             v.trlr = true;
             v.secn = 9;
             v.cashId = 10;
             l.LogOutput(t.pump, v, &discount);
         },
         [&](TDataRec& r) {
             auto& o = RecordAs<TOutputRec>(r);
             EXPECT_EQ(o.pumpNo, 3);
             EXPECT_EQ(o.tankNo, 1);
             EXPECT_EQ(o.productCode, 2);
             EXPECT_EQ(o.quantity, 20000);
             EXPECT_EQ(o.price.Raw(), 452500);
             EXPECT_EQ(o.paymentType, 3);
             EXPECT_TRUE(o.cp);
             EXPECT_EQ(o.nmn, 9u);
             // Neither discount field was set in the record passed in, so both values must have
             // come from the discount object.
             EXPECT_EQ(o.discountType, 2);
             EXPECT_DOUBLE_EQ(o.discountValue, 5.5);
             // The record counts thousandths of a litre but the discount is asked for in litres,
             // so 20000 has to arrive as 20.0.
             EXPECT_DOUBLE_EQ(discount.askedVolume, 20.0);
             ExpectFullLm(*o.lmData);
             EXPECT_EQ(o.cn, "Карта 1");
             EXPECT_TRUE(o.ctc);
             EXPECT_EQ(o.api, 11u);
             EXPECT_EQ(o.nr, 0u);
             EXPECT_DOUBLE_EQ(o.auxValue, 1.25);
             EXPECT_DOUBLE_EQ(o.temperature, 15.5);
             EXPECT_DOUBLE_EQ(o.density, 0.7512);
             EXPECT_DOUBLE_EQ(o.nvol, 19.9);
             EXPECT_EQ(o.cost.Raw(), 905000);
             EXPECT_EQ(o.bcn, "b");
             EXPECT_EQ(o.lcn, "l");
             EXPECT_EQ(o.lctpid, 6);
             EXPECT_EQ(o.sbctid, 7);
             EXPECT_TRUE(o.isRounding);
             EXPECT_EQ(o.fwsid, 8u);
             EXPECT_TRUE(o.trlr);
             EXPECT_EQ(o.secn, 9u);
             EXPECT_EQ(o.cashId, 10);
         },
         1},
        {"overflow output", 25, kJob,
         [&](WritersTest& t, TRudEventLog& l) {
             // An overflow goes through the same LogOutput call as an ordinary output, here with
             // payment type -1 and no discount object. Its frame is stored with type 1 yet is read
             // back as type 25, which is why the row ends in 1, 1: one gauge refresh, then the
             // stored type.
             TOutputRec v;
             v.paymentType = -1;
             v.quantity = 100;
             l.LogOutput(t.pump, v, nullptr);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TOutputRec>(r);
             EXPECT_EQ(o.paymentType, -1);
             EXPECT_EQ(o.discountType, 1) << "no discount object: type 1, value 0";
             EXPECT_EQ(o.discountValue, 0);
         },
         1, 1},
        {"pump link lost", 2, 0, [](WritersTest& t, TRudEventLog& l) { l.LogPumpLinkLost(t.pump); },
         [](TDataRec& r) {
             auto& o = RecordAs<TPumpLinkLostRec>(r);
             EXPECT_EQ(o.pumpNo, 3);
             ExpectFullLm(*o.lmData);
         }},
        {"pump link restored", 3, 0, [](WritersTest& t, TRudEventLog& l) { l.LogPumpLinkRestored(t.pump); },
         [](TDataRec& r) { ExpectFullLm(*RecordAs<TPumpLinkRestoredRec>(r).lmData); }},
        {"pump start", 4, kJob,
         [](WritersTest& t, TRudEventLog& l) {
             TPumpStartRec v;
             v.quantity = 30000;
             v.paymentType = 2;
             v.cp = true;
             // Set to a value other than 0 on purpose of the check below: the writer must ignore
             // what the caller put here. With 0 on both sides, a writer that copied the field
             // would pass as well.
             v.reserved = 99;
             v.cn = "c";
             v.api = 4;
             v.sfp = 5;
             v.bcn = "bc";
             v.bctid = 6;
             v.lcn = "lc";
             v.lctid = 7;
             l.LogPumpStart(t.pump, v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TPumpStartRec>(r);
             EXPECT_EQ(o.quantity, 30000u);
             EXPECT_EQ(o.paymentType, 2);
             EXPECT_TRUE(o.cp);
             // The level meter block is complete although this row expects no refresh. Starting a
             // pump records the values the gauge already gave and does not make it measure again.
             ExpectFullLm(*o.lmData);
             EXPECT_EQ(o.reserved, 0u) << "the reserved field is written as 0";
             EXPECT_EQ(o.cn, "c");
             EXPECT_EQ(o.api, 4u);
             EXPECT_EQ(o.sfp, 5);
             EXPECT_EQ(o.bcn, "bc");
             EXPECT_EQ(o.lctid, 7u);
         }},
        {"pump stop", 5, kJob,
         [](WritersTest& t, TRudEventLog& l) {
             TPumpStopRec v;
             v.who = 2;
             v.quantity = 10;
             v.remainder = 20;
             v.errorText = "ошибка";
             l.LogPumpStop(t.pump, v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TPumpStopRec>(r);
             EXPECT_EQ(o.who, 2);
             EXPECT_EQ(o.quantity, 10u);
             EXPECT_EQ(o.remainder, 20u);
             EXPECT_EQ(o.errorText, "ошибка");
         }},
        {"pump restart", 6, kJob, [](WritersTest& t, TRudEventLog& l) { l.LogPumpRestart(t.pump, 500, 4, true); },
         [](TDataRec& r) {
             auto& o = RecordAs<TPumpRestartRec>(r);
             EXPECT_EQ(o.quantity, 500u);
             EXPECT_EQ(o.paymentType, 4);
             EXPECT_TRUE(o.cp);
         }},
        {"stop all pumps", 7, 0, [](WritersTest&, TRudEventLog& l) { l.LogStopAllPumps(); },
         [](TDataRec& r) { RecordAs<TStopAllPumpsRec>(r); }},
        {"payment type change", 8, 55,
         [](WritersTest&, TRudEventLog& l) {
             // Here the caller supplies the pump, tank and product numbers itself, and the event
             // group is the second argument. No tank object is passed and lmData is not set, yet
             // the record must carry the full level meter block, so the log has to obtain it
             // through its own services.
             TPaymentTypeChangeRec v;
             v.rn = 1;
             v.pn = 3;
             v.tn = 1;
             v.pc = 2;
             v.oqty = 1000;
             v.prc = rtl::Currency::FromRaw(10000);
             v.opt = 1;
             v.npt = 2;
             v.nmn = 3;
             // 0.7456 has no exact binary form. Passing it through a float would shift it by far
             // more than EXPECT_DOUBLE_EQ tolerates, so the check proves that full double
             // precision is kept. A value such as 0.75, which a float holds exactly, could not
             // show this.
             v.odn = 0.7456;
             v.nqty = 900;
             v.oldDiscountType = 2;
             v.oldDiscountValue = 1.5;
             v.newDiscountType = 3;
             v.newDiscountValue = 2.5;
             v.oapi = 4;
             v.napi = 5;
             v.tmpr = 12.5;
             v.ndens = 0.7;
             v.nvol = 0.9;
             v.ocst = rtl::Currency::FromRaw(100);
             v.ncst = rtl::Currency::FromRaw(90);
             v.fc = 6;
             l.LogPaymentTypeChange(v, 55);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TPaymentTypeChangeRec>(r);
             EXPECT_EQ(o.pn, 3);
             EXPECT_EQ(o.oqty, 1000);
             EXPECT_EQ(o.npt, 2);
             ExpectFullLm(*o.lmData);
             EXPECT_DOUBLE_EQ(o.odn, 0.7456) << "the double copy of the density";
             EXPECT_EQ(o.nqty, 900);
             EXPECT_EQ(o.newDiscountType, 3);
             EXPECT_DOUBLE_EQ(o.newDiscountValue, 2.5);
             EXPECT_EQ(o.napi, 5);
             EXPECT_DOUBLE_EQ(o.tmpr, 12.5);
             EXPECT_EQ(o.ncst.Raw(), 90);
             EXPECT_EQ(o.fc, 6);
         }},
        {"start of an input", 9, 0,
         [](WritersTest& t, TRudEventLog& l) { l.LogStartProductInputOrOutput(t.tank, 17, true); },
         [](TDataRec& r) {
             // The caller gives just the order number and the direction; tank 1 and product 2 come
             // from the tank object. The start and the end of an input each refresh the gauge
             // once, while cancelling or deleting one expects no refresh.
             auto& o = RecordAs<TStartProductInputOrOutputRec>(r);
             EXPECT_EQ(o.ord, 17);
             EXPECT_EQ(o.tn, 1);
             EXPECT_EQ(o.pc, 2);
             EXPECT_TRUE(o.isinp);
             ExpectFullLm(*o.lmData);
         },
         1},
        {"cancel of a return", 10, 0,
         [](WritersTest& t, TRudEventLog& l) { l.LogCancelProductInputOrOutput(t.tank, 18, false); },
         [](TDataRec& r) {
             auto& o = RecordAs<TCancelProductInputOrOutputRec>(r);
             EXPECT_EQ(o.ord, 18);
             EXPECT_FALSE(o.isinp);
         }},
        {"end of an input", 11, 0,
         [](WritersTest& t, TRudEventLog& l) {
             // The tank number, the product and the level meter block are left to the writer,
             // which gets the tank as its first argument. Everything else is delivery data that it
             // must copy as given: 99000 or 75.25 goes into the record without any scaling.
             TEndProductInputOrOutputRec v;
             v.ord = 19;
             v.isinp = true;
             v.prv = 1;
             v.dn = "ТТН-5";
             v.dqt = 100000;
             v.ddn = 0.75;
             v.dtm = 12.5;
             v.dwt = 75.25;
             v.qty = 99000;
             v.ams = 5;
             v.drv = 6;
             v.car = 7;
             v.dd = 44000;
             v.dpr = rtl::Currency::FromRaw(500000);
             v.act = 8;
             v.amd = 0.74;
             v.bm = 74;
             v.pdev = 0.1;
             v.ttt = 13;
             v.dtt = 0.751;
             v.bv = 100;
             v.tc = 9;
             v.sn = 10;
             v.wb = "wb";
             v.fc = 11;
             v.fb = 12;
             v.fsid = 13;
             l.LogEndProductInputOrOutput(t.tank, v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TEndProductInputOrOutputRec>(r);
             EXPECT_EQ(o.ord, 19);
             EXPECT_EQ(o.dn, "ТТН-5");
             EXPECT_EQ(o.dqt, 100000);
             EXPECT_DOUBLE_EQ(o.dwt, 75.25);
             EXPECT_EQ(o.ams, 5);
             ExpectFullLm(*o.lmData);
             EXPECT_EQ(o.car, 7);
             EXPECT_EQ(o.dd, 44000);
             EXPECT_EQ(o.dpr.Raw(), 500000);
             EXPECT_DOUBLE_EQ(o.dtt, 0.751);
             EXPECT_DOUBLE_EQ(o.bv, 100);
             EXPECT_EQ(o.wb, "wb");
             EXPECT_EQ(o.fsid, 13);
         },
         1},
        {"deletion of an input", 40, 0,
         [](WritersTest& t, TRudEventLog& l) {
             TDeleteProductInputOrOutputRec v;
             v.ord = 20;
             v.isinp = true;
             v.qty = 5;
             v.docqty = 6;
             v.docwgt = 7.5;
             v.bqty = 8;
             v.bmass = 9.5;
             l.LogDeleteProductInputOrOutput(t.tank, v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TDeleteProductInputOrOutputRec>(r);
             EXPECT_EQ(o.qty, 5);
             EXPECT_EQ(o.docqty, 6);
             EXPECT_EQ(o.bqty, 8);
             EXPECT_DOUBLE_EQ(o.bmass, 9.5);
         }},
        {"program start, first", 14, 0, [](WritersTest&, TRudEventLog& l) { l.LogProgStart(3, true); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TProgStartRec>(r).code, 3);
             // The flag does not go into the record as a plain 0 or 1: true is written as kind 1
             // and false, in the next row, as kind 2.
             EXPECT_EQ(RecordAs<TProgStartRec>(r).startKind, 1);
         }},
        {"program start, again", 14, 0, [](WritersTest&, TRudEventLog& l) { l.LogProgStart(3, false); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TProgStartRec>(r).startKind, 2); }},
        {"program quit", 15, 0, [](WritersTest&, TRudEventLog& l) { l.LogProgQuit(-5); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TProgQuitRec>(r).quitValue, -5); }},
        {"product price", 16, 0,
         [](WritersTest&, TRudEventLog& l) {
             // Raw values of 1 and 2 are the smallest steps of the currency, 0.0001 each, since
             // raw 12345600 stands for 1234.56 further down. Any rounding to two decimals on the
             // way would turn both prices into 0.
             l.LogProductPriceChange(2, rtl::Currency::FromRaw(1), rtl::Currency::FromRaw(2));
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TProductPriceChangeRec>(r);
             EXPECT_EQ(o.pc, 2);
             EXPECT_EQ(o.opr.Raw(), 1);
             EXPECT_EQ(o.npr.Raw(), 2);
         }},
        {"pump counter change", 20, 0, [](WritersTest&, TRudEventLog& l) { l.LogPumpCounterChange(3, 1LL << 40); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TPumpCounterChangeRec>(r).pn, 3);
             // 1LL << 40 does not fit in 32 bits and would become 0 if the field were narrowed
             // anywhere between the call and the record. The identifier entry uses 1LL << 50 in
             // the same way.
             EXPECT_EQ(RecordAs<TPumpCounterChangeRec>(r).delta, 1LL << 40);
         }},
        {"pump connection", 22, 0, [](WritersTest& t, TRudEventLog& l) { l.LogPumpConnectionChange(t.pump, 9); },
         [](TDataRec& r) {
             auto& o = RecordAs<TPumpConnectionChangeRec>(r);
             EXPECT_EQ(o.pn, 3);
             // The tank number must be the argument 9, the newly connected tank, and not number 1
             // of the tank the fake pump is attached to.
             EXPECT_EQ(o.tn, 9);
             EXPECT_EQ(o.pc, 2);
         }},
        {"reserve remainder", 23, 0, [](WritersTest&, TRudEventLog& l) { l.LogTankReserveRemainderChange(1, 700); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TTankReserveRemainderChangeRec>(r).rrm, 700); }},
        {"level meter link lost: key only", 29, 0, [](WritersTest& t, TRudEventLog& l) { l.LogLmLinkLost(t.tank); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TLmLinkLostRec>(r).tn, 1);
             EXPECT_EQ(RecordAs<TLmLinkLostRec>(r).pc, 2);
         }},
        {"level meter link restored", 30, 0, [](WritersTest& t, TRudEventLog& l) { l.LogLmLinkRestored(t.tank); },
         [](TDataRec& r) { ExpectFullLm(*RecordAs<TLmLinkRestoredRec>(r).lmData); }},
        {"level unstable", 31, 0, [](WritersTest& t, TRudEventLog& l) { l.LogLmLevelUnstability(t.tank); },
         [](TDataRec& r) { ExpectFullLm(*RecordAs<TLmLevelUnstabilityRec>(r).lmData); }},
        {"level stable", 32, 0, [](WritersTest& t, TRudEventLog& l) { l.LogLmLevelStability(t.tank); },
         [](TDataRec& r) { ExpectFullLm(*RecordAs<TLmLevelStabilityRec>(r).lmData); }},
        {"overflow deletion", 43, 66,
         [](WritersTest&, TRudEventLog& l) {
             TOverflowDeletionRec v;
             v.pumpNo = 3;
             v.tankNo = 1;
             v.productCode = 2;
             v.qty = 50;
             v.prc = rtl::Currency::FromRaw(3);
             v.pt = 4;
             v.dens = 0.5;
             v.tmpr = 10.5;
             v.ndens = 0.6;
             v.nvol = 0.7;
             l.LogOverflowDeletion(v, 66);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TOverflowDeletionRec>(r);
             EXPECT_EQ(o.qty, 50);
             EXPECT_EQ(o.pt, 4);
             EXPECT_DOUBLE_EQ(o.dens, 0.5);
             EXPECT_DOUBLE_EQ(o.nvol, 0.7);
         }},
        {"configuration entry", 44, 0,
         [](WritersTest&, TRudEventLog& l) { l.LogConfigEntry(rtl::TDateTime(44000.5)); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TConfigEntryRec>(r).dt.Value(), 44000.5); }},
        {"coupon used", 62, 0, [](WritersTest&, TRudEventLog& l) { l.LogCouponUsed(12, 345); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TCouponUsedRec>(r).sid, 12);
             EXPECT_EQ(RecordAs<TCouponUsedRec>(r).cn, 345);
         }},
        {"tank measurement from a table row", 66, 0,
         [](WritersTest&, TRudEventLog& l) {
             // The columns are looked up by name. The row has no temperature columns, and the
             // record then holds -200 for both the old and the new temperature. The level meter
             // block is not part of the row either; the log must add it for the tank that TankNo
             // names.
             l.LogTankMeasuringEntryFrom(TDataRow{{"TankNo", 1},
                                                  {"OldRemainder", 100.5},
                                                  {"OldDensity", 0.7},
                                                  {"FillingLevel", 1500.4},
                                                  {"Remainder", 99.5},
                                                  {"Density", 0.71},
                                                  {"WaterLevel", 3},
                                                  {"WaterVolume", 1.5},
                                                  {"isLmData", true},
                                                  {"MsrRecID", 42}});
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TTankMeasuringEntryRec>(r);
             EXPECT_DOUBLE_EQ(o.orm, 100.5);
             EXPECT_DOUBLE_EQ(o.odn, 0.7);
             // The level is stored as a whole number, so 1500.4 becomes 1500. The remainders of
             // this record stay doubles in litres, unlike those of the shift records, which are
             // counted in thousandths.
             EXPECT_EQ(o.lvl, 1500);
             EXPECT_DOUBLE_EQ(o.rm, 99.5);
             EXPECT_DOUBLE_EQ(o.tmp, -200) << "an empty temperature is -200";
             EXPECT_DOUBLE_EQ(o.otm, -200);
             EXPECT_EQ(o.wl, 3);
             ExpectFullLm(*o.lmData);
             EXPECT_EQ(o.mrid, 42);
             EXPECT_DOUBLE_EQ(o.waterVolume, 1.5);
             EXPECT_TRUE(o.bylm);
         }},
        {"pump error", 73, 0, [](WritersTest& t, TRudEventLog& l) { l.LogPumpError(t.pump, "Нет связи"); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TPumpErrorRec>(r).errorText, "Нет связи"); }},
        {"pump cancel request", 76, kJob,
         [](WritersTest& t, TRudEventLog& l) { l.LogPumpCancelRequest(t.pump, -3, 4, 5); },
         [](TDataRec& r) {
             auto& o = RecordAs<TPumpCancelRequestRec>(r);
             EXPECT_EQ(o.cd, -3);
             EXPECT_EQ(o.ps, 4);
             EXPECT_EQ(o.pvs, 5);
         }},
        {"pump job order", 77, kJob,
         [](WritersTest& t, TRudEventLog& l) {
             TStartPumpJobRec v;
             v.quantity = 10000;
             v.paymentType = 1;
             v.ct = 2;
             v.api = 3;
             v.price = rtl::Currency::FromRaw(4);
             v.sum = rtl::Currency::FromRaw(5);
             v.st = 1;
             l.LogStartPumpJob(t.pump, v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TStartPumpJobRec>(r);
             EXPECT_EQ(o.quantity, 10000u);
             EXPECT_EQ(o.ct, 2);
             ExpectFullLm(*o.lmData);
             EXPECT_EQ(o.sum.Raw(), 5);
             EXPECT_EQ(o.st, 1);
         }},
        {"level meter measurement", 78, 0,
         [](WritersTest& t, TRudEventLog& l) { l.LogLmMeasurement(t.tank, true, 1500); },
         [](TDataRec& r) {
             auto& o = RecordAs<TLmMeasurementRec>(r);
             ExpectFullLm(*o.lmData);
             // The level is the value passed in by the caller. The volume beside it is worked out
             // from that level with the tank's calibration, 3000 litres times 1000, and is
             // independent of the volume in the level meter block.
             EXPECT_EQ(o.plml, 1500);
             EXPECT_EQ(o.plmv, 3000000) << "the calibration's 3000 litres";
         },
         1},
        {"identifier entry", 85, 0, [](WritersTest&, TRudEventLog& l) { l.LogIDEntry(1LL << 50, 7); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TIDEntryRec>(r).id, 1LL << 50);
             EXPECT_EQ(RecordAs<TIDEntryRec>(r).pid, 7);
         }},
        {"work table", 88, 0,
         [](WritersTest& t, TRudEventLog& l) {
             // The fake station's answers are stored under the text of the query, so this string
             // has to follow the statement the writer runs. The station is shared by the whole
             // table, and the answers stay in place for the rows that come after.
             t.station.queries["select * from WorkTime"] = {TDataRow{{"PersID", 5}, {"WorkTimeMinutes", 480}},
                                                            TDataRow{{"PersID", 6}, {"WorkTimeMinutes", 30}}};
             l.LogWorkTable();
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TWorkTableRec>(r);
             // ASSERT leaves this function alone and not the whole test, because check is a
             // separate call. It protects the indexed reads below, and the loop then still
             // compares the golden frame.
             ASSERT_EQ(o.entries.size(), 2u);
             EXPECT_EQ(o.entries[0].pid, 5);
             EXPECT_EQ(o.entries[0].wkmins, 480);
             EXPECT_EQ(o.entries[1].pid, 6);
         }},
        {"workstation shift opening", 89, 0,
         [](WritersTest& t, TRudEventLog& l) {
             t.station.drawer = rtl::Currency::FromRaw(12345600);
             l.LogAuxRelayStart();
         },
         [](TDataRec& r) {
             // Money is kept in raw units of 0.0001, so raw 12345600 is read back as 1234.56. This
             // record stores the sum as a double, while the closing record below returns its cash
             // sums as currency, 1.5 being raw 15000.
             EXPECT_DOUBLE_EQ(RecordAs<TAuxRelayStartRec>(r).icr, 1234.56);
             EXPECT_EQ(RecordAs<TAuxRelayStartRec>(r).esn, "0012345");
         }},
        {"workstation shift closing", 90, 0,
         [](WritersTest& t, TRudEventLog& l) {
             t.station.queries["select * from Relay where WSID=6"] = {
                 TDataRow{{"InitialCashRemainder", 1.5}, {"CashToBank", 2.5}, {"ZReportSum", 3.5}}};
             l.LogAuxRelayEnd();
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TAuxRelayEndRec>(r);
             EXPECT_EQ(o.icr.Raw(), 15000);
             EXPECT_EQ(o.ctb.Raw(), 25000);
             EXPECT_DOUBLE_EQ(o.zrs, 3.5);
             EXPECT_EQ(o.esn, "0012345");
             // The prepared query row has no column for zrn or zrd, so the writer has to fill
             // these two from another source. The same goes for esn, which is text and must keep
             // its leading zeros.
             EXPECT_EQ(o.zrn, 7);
             EXPECT_EQ(o.zrd.Value(), 44260.5);
         }},
        {"fuel class", 107, 0, [](WritersTest& t, TRudEventLog& l) { l.LogTankFuelClassChange(t.tank, 1, 2); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TTankFuelClassChangeRec>(r).ofc, 1);
             EXPECT_EQ(RecordAs<TTankFuelClassChangeRec>(r).nfc, 2);
         }},
        {"tank state", 109, 0, [](WritersTest&, TRudEventLog& l) { l.LogTankStateChanged(1, 2, 3); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TTankStateChangedRec>(r).tn, 1);
             EXPECT_EQ(RecordAs<TTankStateChangedRec>(r).ts, 2);
             EXPECT_EQ(RecordAs<TTankStateChangedRec>(r).ws, 3);
         }},
        {"valve state", 110, 0, [](WritersTest&, TRudEventLog& l) { l.LogValveStateChanged(4, 5, 6); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TValveStateChangedRec>(r).vn, 4);
             EXPECT_EQ(RecordAs<TValveStateChangedRec>(r).vs, 5);
             EXPECT_EQ(RecordAs<TValveStateChangedRec>(r).ws, 6);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The counter and the record list live in the fixture and would otherwise add up from row
        // to row. Clearing them before write ties the refresh count, and the demand for exactly
        // one record, to the current row alone.
        tank.refreshes = 0;
        client.records.clear();
        row.write(*this, *log);
        ASSERT_EQ(client.records.size(), 1u);
        const auto rec = ReadOneRecord(client.records.back(), row.type, row.egid);
        ASSERT_NE(rec, nullptr);
        // Byte 8 of the frame is the stored type; an overflow output is
        // stored as 1 like every output and only reads back as 25.
        ASSERT_GT(client.records.back().size(), 8u);
        // The cast is needed because char may be signed, which would make a type above 127 compare
        // as negative. A storedType of 0 means that the stored and the parsed type agree; for the
        // overflow output the byte must be 1 while the parsed type is 25.
        EXPECT_EQ(static_cast<std::uint8_t>(client.records.back()[8]), row.storedType != 0 ? row.storedType : row.type);
        EXPECT_EQ(rec->WSID(), 6);
        EXPECT_EQ(tank.refreshes, row.refreshes) << "the gauge is re-read only where the record asks";
        row.check(*rec);
        // The golden frame is found by the row's name, so renaming a row also means renaming its
        // golden frame. This comparison covers the bytes that check does not look at.
        ExpectGoldenFrame(std::string("station/") + row.name, client.records.back());
    }
}

TEST_F(WritersTest, LevelMeterDataFollowsTheGauge)
{
    struct LmRow {
        const char* name;
        std::function<void(FakeTank&)> setup;
        std::uint8_t flags;
        std::uint32_t volume;
    };
    // The volume depends on the level. With hasLevel off the volume bit goes too, and in the last
    // row the flags are 0 although hasVolume was never switched off. With a calibration table its
    // volume replaces the gauge's, 2468800 instead of 5000250, and the flags do not tell the two
    // apart.
    const std::vector<LmRow> rows = {
        {"everything", [](FakeTank&) {}, 0x1F, 5000250},
        {"calibration table gives the volume", [](FakeTank& t) { t.hasGrad = true; }, 0x1F, 2468800},
        {"no level: no volume either", [](FakeTank& t) { t.hasLevel = false; }, 0x1C, 0},
        {"level without volume", [](FakeTank& t) { t.hasVolume = false; }, 0x1D, 0},
        {"nothing", [](FakeTank& t) { t.hasLevel = t.hasWater = t.hasTemp = t.hasDensity = false; }, 0, 0},
    };
    for (const LmRow& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTank fresh;
        row.setup(fresh);
        // Assigned into the fixture's tank and not used directly, because the pump and the
        // forecourt hold that tank's address. Starting from a new FakeTank keeps the switches of
        // one row from reaching the next; it also drops the figures from SetUp, which the checks
        // here do not use.
        tank = fresh;
        client.records.clear();
        log->LogLmLinkRestored(tank);
        auto rec = Last();
        // A reference into the parsed record, valid as long as rec lives, which is to the end of
        // this pass.
        const TLmDataRec& lm = *RecordAs<TLmLinkRestoredRec>(*rec).lmData;
        EXPECT_EQ(lm.flags, row.flags);
        EXPECT_EQ(lm.volume, row.volume);
    }
}

TEST_F(WritersTest, PumpCountersListOnlyMarkedPumps)
{
    log->LogPumpCounters(true);
    EXPECT_TRUE(client.records.empty()) << "no marked pump, no record";
    FakePump second;
    second.number = 4;
    // Both pumps must carry this mark to be listed. Only this one has a pending counter, so its
    // entry shows 4900 as hwc, while the fixture's pump shows -1.
    second.startRequested = true;
    second.counter = 5000;
    second.pending = 4900;
    pump.startRequested = true;
    forecourt.pumps = {&pump, &second};
    log->LogPumpCounters(true);
    auto rec = Last();
    auto& o = RecordAs<TPumpCountersRec>(*rec);
    ASSERT_EQ(o.entries.size(), 2u);
    EXPECT_EQ(o.entries[0]->pn, 3);
    EXPECT_EQ(o.entries[0]->ctr, 100000);
    EXPECT_EQ(o.entries[0]->hwc, -1) << "no counter read from the pump";
    EXPECT_EQ(o.entries[0]->ccr, 7);
    EXPECT_EQ(o.entries[1]->hwc, 4900);
    EXPECT_EQ(o.reqType, TPumpCountersRec::kManual);
    // The data starts at byte 11 of the frame, and the first four bytes are the count, 2, lowest
    // byte first. The explicit length 4 is essential: without it the string would end at the first
    // zero byte and hold a single character.
    EXPECT_EQ(client.records.back().substr(11, 4), std::string("\x02\x00\x00\x00", 4)) << "the count leads the data";
    ExpectGoldenFrame("station/pump counters", client.records.back());
}

TEST_F(WritersTest, ShiftOpeningAndClosing)
{
    station.relay = {{"RelayID", 70}, {"FirstOpID", 1}, {"SecondOpID", 2}, {"ThirdOpID", 3}, {"RelayOrder", 9}};
    // Stored under the tank number, as the pump figures below are under the pump number. The same
    // row serves both records: opening reads the Initial columns and closing the Final ones. There
    // is no InitialTemperature column, so the opening record must show -200.
    station.tankStat[1] = {{"InitialLevel", 1500.6}, {"InitialBookWeight", 740.5}, {"InventarizedVolume", 2.5},
                           {"InitialWaterLevel", 4.4}, {"InitialDensity", 0.74}, {"FinalLevel", 1400.2},
                           {"FinalRemainder", 900.25}, {"Density", 0.745}, {"FinalWaterLevel", 5},
                           {"FinalBookWeight", 600.5}, {"FinalTemperature", 14.5}};
    station.pumpStat[3] = {{"InitialCounter", 100.5}, {"FinalCounter", 200.25}};
    station.drawer = rtl::Currency::FromRaw(50000);
    station.cashInfo.money.finalCash = rtl::Currency::FromRaw(70000);
    station.cashInfo.zrs = rtl::Currency::FromRaw(80000);
    // The counter read from the pump is copied as it is, 123 in both records, with no factor of
    // 1000. Without a reading the field would be -1, as in the pump counters test.
    pump.pending = 123;

    log->LogRelayStart();
    ExpectGoldenFrame("station/shift opening", client.records.back());
    {
        auto rec = Last();
        auto& o = RecordAs<TRelayStartRec>(*rec);
        EXPECT_EQ(o.rid, 70);
        EXPECT_EQ(o.op3, 3);
        EXPECT_EQ(o.icr.Raw(), 50000);
        ASSERT_EQ(o.products.size(), 1u);
        EXPECT_EQ(o.products[0]->prc.Raw(), 452500);
        ASSERT_EQ(o.tanks.size(), 1u);
        // Levels are rounded to whole numbers: 1500.6 gives 1501 and the water level of 4.4 gives
        // 4. Volumes are scaled instead, so InventarizedVolume 2.5 becomes 2500, while weights and
        // densities stay doubles.
        EXPECT_EQ(o.tanks[0]->ilv, 1501);
        EXPECT_EQ(o.tanks[0]->irm, 1000500);
        EXPECT_EQ(o.tanks[0]->rrm, 10000);
        ExpectFullLm(*o.tanks[0]->lmData);
        EXPECT_EQ(o.tanks[0]->ibr, 999000);
        EXPECT_DOUBLE_EQ(o.tanks[0]->ibw, 740.5);
        EXPECT_EQ(o.tanks[0]->inv, 2500);
        EXPECT_EQ(o.tanks[0]->initialWaterLevel, 4);
        EXPECT_DOUBLE_EQ(o.tanks[0]->initialTemperature, -200);
        EXPECT_DOUBLE_EQ(o.tanks[0]->initialDensity, 0.74);
        EXPECT_EQ(o.tanks[0]->fc, 4);
        ASSERT_EQ(o.pumps.size(), 1u);
        // The opening counter does not come from the InitialCounter column, which would give
        // 100500. The closing record below does use that column, together with FinalCounter: 100.5
        // and 200.25 become 100500 and 200250.
        EXPECT_EQ(o.pumps[0]->ict, 90000);
        EXPECT_TRUE(o.pumps[0]->on);
        EXPECT_EQ(o.pumps[0]->hwc, 123);
        EXPECT_EQ(o.pumps[0]->hwcc, 7);
        EXPECT_EQ(o.pumps[0]->sn, 31);
        EXPECT_EQ(o.rn, 9);
        EXPECT_EQ(o.esn, "0012345");
    }
    log->LogRelayEnd();
    ExpectGoldenFrame("station/shift closing", client.records.back());
    {
        auto rec = Last();
        auto& o = RecordAs<TRelayEndRec>(*rec);
        EXPECT_EQ(o.rid, 70);
        EXPECT_EQ(o.fcr.Raw(), 70000);
        EXPECT_EQ(o.zrs.Raw(), 80000);
        ASSERT_EQ(o.tanks.size(), 1u);
        const TTankEndRec& t = *o.tanks[0];
        // Taken from the tank's incomings of 5 alone. The outgoings of 1 are not subtracted, or
        // the value would be 4000.
        EXPECT_EQ(t.inp, 5000);
        EXPECT_EQ(t.output.sum.Raw(), 123450000);
        EXPECT_EQ(t.output.volume, 12345u);
        EXPECT_EQ(t.output.cashless, 2000u);
        EXPECT_EQ(t.flv, 1400);
        EXPECT_EQ(t.fwl, 5);
        EXPECT_EQ(t.frm, 900250);
        EXPECT_FLOAT_EQ(static_cast<float>(t.fdn), 0.745f);
        EXPECT_DOUBLE_EQ(t.adn, 0.745);
        EXPECT_DOUBLE_EQ(t.fbw, 600.5);
        EXPECT_DOUBLE_EQ(t.finalTemperature, 14.5);
        EXPECT_EQ(t.pplvol, 321);
        EXPECT_DOUBLE_EQ(t.finalWaterVolume, 10) << "the calibration's volume of the final water level";
        EXPECT_TRUE(t.dmi);
        ASSERT_EQ(o.pumps.size(), 1u);
        EXPECT_EQ(o.pumps[0]->ict, 100500);
        EXPECT_EQ(o.pumps[0]->fct, 200250);
        EXPECT_EQ(o.pumps[0]->ovcst.Raw(), 10000);
        EXPECT_EQ(o.pumps[0]->hwc, 123);
        EXPECT_EQ(o.pumps[0]->sn, 31);
        EXPECT_EQ(o.rn, 9);
        EXPECT_EQ(o.zrn, 7);
    }
}

TEST_F(WritersTest, StationStateInBothForms)
{
    // No shift has been set in the fake station yet, so the record must say that it has no shift
    // data. The product and tank lists are filled all the same, and the station's state can be
    // logged between shifts.
    log->LogRudState();
    ExpectGoldenFrame("station/state without a shift", client.records.back());
    {
        auto rec = Last();
        auto& o = RecordAs<TRudStateRec>(*rec);
        EXPECT_FALSE(o.hasRelayData) << "no shift open";
        ASSERT_EQ(o.products.size(), 1u);
        ASSERT_EQ(o.tanks.size(), 1u);
        ExpectFullLm(*o.tanks[0]->lmData);
    }
    station.relay = {{"RelayID", 70}, {"StartTime", rtl::TDateTime(44260.25)}, {"RelayOrder", 3}};
    station.inProgress = false;
    station.relay.Set("EndTime", rtl::TDateTime(44260.75));
    station.cashState.ccash = rtl::Currency::FromRaw(1);
    station.cashState.fcr = rtl::Currency::FromRaw(4);
    // The second form gives the record back as a stream and does not go through the link client,
    // so this half of the test reads the stream and not client.records.
    auto stream = log->RudStateToStream();
    ASSERT_GT(stream->Size(), 0);
    ExpectGoldenFrame("station/state of a closed shift",
                      std::string(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size())));
    // The stream is parsed without being rewound first, so RudStateToStream has to return it
    // positioned at its start. The golden comparison above reads the memory block directly and
    // does not depend on the position.
    auto rec = TDataRec::EmitCompleteRecordFrom(*stream, kCurrentStreamVersion);
    auto& o = RecordAs<TRudStateRec>(*rec);
    EXPECT_TRUE(o.hasRelayData);
    EXPECT_FALSE(o.rip);
    EXPECT_EQ(o.rid, 70);
    EXPECT_EQ(o.stm.Value(), 44260.25);
    EXPECT_EQ(o.etm.Value(), 44260.75);
    EXPECT_EQ(o.ccash.Raw(), 1);
    EXPECT_EQ(o.fcr.Raw(), 4);
    ASSERT_EQ(o.tanks.size(), 1u);
    // The current remainder and the tank's capacity are scaled like the other volumes: 1000.5
    // becomes 1000500 and 50000 becomes 50000000.
    EXPECT_EQ(o.tanks[0]->erm, 1000500);
    EXPECT_EQ(o.tanks[0]->mvl, 50000000);
    EXPECT_EQ(o.tanks[0]->fc, 4);
    ASSERT_EQ(o.pumps.size(), 1u);
    EXPECT_EQ(o.pumps[0]->ict, 90000);
    EXPECT_EQ(o.pumps[0]->sn, 31);
    EXPECT_EQ(o.rn, 3);
}

TEST_F(WritersTest, ProgramInformationLines)
{
    TProgramInfo info;
    info.versionText = "1.2.3.4";
    info.programCrc = 0xABCDEF;
    info.commandLine = "forecourt -Log";
    info.currencyDecimals = 2;
    // This path and dataDir are the same, and the expected text has a single line for the two of
    // them.
    info.programDir = "/opt/azs/";
    info.dataDir = "/opt/azs/";
    info.tempDir = "/tmp/a/";
    info.dbDir = "/opt/azs/db/";
    info.computerName = "azs1";
    info.userName = "oper";
    // The words are printed in hexadecimal with at least seven digits: 1 becomes 0000001, while
    // 0x10000100 needs eight digits and is printed in full.
    info.optionWords = {1, 0x10000100, 0, 0, 0, 0, 0, 0xFFFFFFF};
    FakeShop shop;
    // A static function that works from the values it is given, so the lines can be compared
    // exactly. No operating system version was set in info, and the expected line says that it
    // could not be obtained.
    const auto lines = TRudEventLog::ProgramInfoLines(info, true, false, &shop);
    const std::vector<std::string> expected = {
        "Версия программы: 1.2.3.4, crc: ABCDEF",
        "Командная строка: forecourt -Log",
        "Знаков после запятой в денежной единице:2",
        "Каталог выполняемых файлов и данных: /opt/azs/",
        "Временный каталог: /tmp/a/",
        "Каталог БД: /opt/azs/db/",
        "Имя компьютера: azs1",
        "Версия ОС: не удалось получить",
        "Пользователь: oper (АДМИНИСТРАТОР)",
        "Режим оболочки: нет",
        "Флаги: 0000001, 10000100, 0000000, 0000000, 0000000, 0000000, 0000000, FFFFFFF",
    };
    // Compares the whole list, so a line added, dropped or moved fails the test as much as a
    // changed one. Spacing counts too: there is no space before the number of decimals.
    EXPECT_EQ(lines, expected);
    log->LogProgramInfo();
    auto rec = Last();
    EXPECT_EQ(rec->RecType(), 42);
    // LogProgramInfo takes no arguments and gathers the details itself, so the text can differ
    // between machines and builds. The test therefore looks for the label of the version line and
    // compares no golden frame.
    EXPECT_NE(RecordAs<TApplicationInfoRec>(*rec).msg.find("Версия программы: "), std::string::npos);
}

}  // namespace
}  // namespace data
