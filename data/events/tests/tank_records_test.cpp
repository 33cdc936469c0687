// Tank, product and level-meter records: every type at the current version
// and at each version boundary, with the defaults of older versions, the
// XML form with hostile texts, and data that cannot be a record.
#include "data/events/tank_records.h"

#include <gtest/gtest.h>

#include "record_fields.h"

namespace data {
namespace {

using testing::RecordAs;
using testing::Bytes;
using testing::Head;

// These are the attributes that lm(1234, 7) in the stored data must come back as. Change the call
// and this text together.
constexpr const char* kLm = " lml=\"1234\" lmw=\"7\"";
// Every XML special and two control characters.
constexpr const char* kTankHostile = "<&\"'\x01\x1F>";
// Matches kTankHostile character by character. The two control characters are expected as decimal
// character references, 0x01 as 1 and 0x1F as 31.
constexpr const char* kTankHostileXml = "&lt;&amp;&quot;&apos;&#1;&#31;&gt;";

rtl::Variant DoseOf(TDataRec& rec)
{
    // Starts out empty, so a record that has no dose to give leaves IsEmpty() true, as the
    // restored-link row expects.
    rtl::Variant dose;
    rec.DozeInfo(dose);
    return dose;
}

// Data of type 40 as version v stored it. Later additions follow the level-meter part in version
// order, so DeleteInput(30) ends after the document quantity 4900 and holds neither document
// weight nor book figures. A new field belongs at the end under its own version condition.
std::string DeleteInput(int v)
{
    Bytes x;
    x.i(12).b(2).b(95).b(0).i(5000).lm(1234, 7);
    x.when(v >= 13, [](Bytes& y) { y.i(4900); });
    x.when(v >= 31, [](Bytes& y) { y.d(3.75); });
    x.when(v >= 60, [](Bytes& y) { y.i(4950).d(3.8); });
    return x.data;
}

// Data of type 11 as version v stored it. Nearly every number is different, so a field read out of
// place shows up as another field's value.
std::string EndInput(int v, const std::string& dn = "D-1", const std::string& wb = "WB",
                     const std::string& skipped = "")
{
    Bytes x;
    // The three f() values have exact binary float forms, so they compare equal as doubles after
    // loading. The document says 10000 and the measured quantity is 9990, which lets the checks
    // tell the two apart.
    x.i(13).b(2).b(95).b(1).i(3).s(dn).i(10000).f(0.75f).f(15.5f).f(7500.75f).i(9990).i(4).lm(1234, 7);
    // Two texts that appear in no expected output. The reader still has to step over both,
    // whatever their length, or the driver and car numbers behind them are misread.
    x.when(v >= 4, [&](Bytes& y) { y.s(skipped).s(skipped); });
    // The driver (21) is stored before the car (22), while the XML prints car first.
    x.when(v >= 7, [](Bytes& y) { y.i(21).i(22); });
    // A whole day number: 44260 is printed as 05-03-2021 at midnight.
    x.when(v >= 28, [](Bytes& y) { y.i(44260); });
    // Money is stored in ten-thousandths, so 512300 stands for 51.2300.
    x.when(v >= 33, [](Bytes& y) { y.c(512300); });
    x.when(v >= 34, [](Bytes& y) { y.i(5).d(0.751).d(7600.5).d(0.25).d(15.25).d(0.7525); });
    x.when(v >= 54, [](Bytes& y) { y.d(10.5); });
    x.when(v >= 65, [&](Bytes& y) { y.i(6).i(8).s(wb); });
    x.when(v >= 90, [](Bytes& y) { y.i(3); });
    x.when(v >= 124, [](Bytes& y) { y.i(1); });
    x.when(v >= 126, [](Bytes& y) { y.i(9); });
    return x.data;
}

// Expected values of the fields that depend on the version. Below version 34, bm, ttt and dtt take
// the document's weight, temperature and density; below 54, bv takes the document quantity divided
// by 1000, 10000 giving 10.0.
struct EpiFields {
    std::int32_t drv, dd;
    std::int64_t dpr;
    std::int32_t act;
    double amd, bm, pdev, ttt, dtt, bv;
    std::int32_t tc;
    const char* wb;
    std::int32_t fc, fb, fsid;
};

// Builds the check for one version of the input-ended record. The expectations are captured by
// value because the returned function outlives the parameter; wb is copied as a pointer only, so
// pass a literal.
auto CheckEpi(EpiFields e)
{
    return [e](TDataRec& rec) {
        auto& r = RecordAs<TEndProductInputOrOutputRec>(rec);
        EXPECT_EQ(r.dn, "D-1");
        EXPECT_EQ(r.ams, 4);
        EXPECT_EQ(r.drv, e.drv);
        // Driver and car arrive together at version 7, so a zero driver means that the car is
        // missing too.
        EXPECT_EQ(r.car, e.drv == 0 ? 0 : 22);
        EXPECT_EQ(r.dd, e.dd);
        EXPECT_EQ(r.dpr.Raw(), e.dpr);
        EXPECT_EQ(r.act, e.act);
        EXPECT_DOUBLE_EQ(r.amd, e.amd);
        EXPECT_DOUBLE_EQ(r.bm, e.bm);
        EXPECT_DOUBLE_EQ(r.pdev, e.pdev);
        EXPECT_DOUBLE_EQ(r.ttt, e.ttt);
        EXPECT_DOUBLE_EQ(r.dtt, e.dtt);
        EXPECT_DOUBLE_EQ(r.bv, e.bv);
        EXPECT_EQ(r.tc, e.tc);
        EXPECT_EQ(r.wb, e.wb);
        EXPECT_EQ(r.fc, e.fc);
        EXPECT_EQ(r.fb, e.fb);
        EXPECT_EQ(r.fsid, e.fsid);
        // The dose comes from the document quantity in every version: 10000 / 1000 = 10.0. The
        // measured 9990 would give 9.99, and the book volume of newer versions 10.5.
        EXPECT_DOUBLE_EQ(DoseOf(rec).FloatValue(), 10.0);
    };
}

// Data of type 66 as version v stored it. Version 49 adds the temperature before, 57 the id and
// the water volume, and 110 the level-meter mark.
std::string MeasuringEntry(int v)
{
    Bytes x;
    x.b(2).b(95).d(5000.5).d(0.75).i(1500).d(5100.25).d(0.7525).d(15.25).i(30).lm(1234, 7);
    x.when(v >= 49, [](Bytes& y) { y.d(14.5); });
    x.when(v >= 57, [](Bytes& y) { y.i(77).d(12.5); });
    x.when(v >= 110, [](Bytes& y) { y.b(1); });
    return x.data;
}

// Rows with an empty XML text state their expectations in the check function instead, mostly the
// defaults just below a version boundary.
TEST(TankRecords, EveryTypeAndVersion)
{
    // The part common to versions 48 and 140. It stops before bylm, whose value differs between
    // them.
    const std::string measured = " orm=\"5000.5000\" odn=\"0.7500\" lvl=\"1500\" rm=\"5100.2500\" dn=\"0.7525\""
                                 " tmp=\"15.25\" wl=\"30\"";
    // Mask 0x02 announces a volume and nothing else, so neither lml nor lmw is expected. The dose
    // is 5000000 / 1000 = 5000.0.
    const std::string volumeLm = Bytes().b(2).b(95).b(0x02).i(5000000).data;
    // The low digits of the expected number repeat the tank, 0x10002 for tank 2, or the product in
    // the price change, 0x2005F for 95. The tank and valve state rows expect 0x40000 although they
    // carry numbers of their own.
    testing::RunRecordCases({
        {"input started", 9, 140, Bytes().i(11).b(2).b(95).b(1).lm(1234, 7).data,
         Head("spi", 140) + " tn=\"2\" pc=\"95\" ord=\"11\" isinp=\"1\"" + kLm + "/>\r\n", 0x10002, nullptr},
        {"return cancelled", 10, 140, Bytes().i(11).b(2).b(95).b(0).b(0).data,
         Head("cpi", 140) + " tn=\"2\" pc=\"95\" ord=\"11\" isinp=\"0\"/>\r\n", 0x10002, nullptr},
        {"input deleted, current version", 40, 140, DeleteInput(140),
         Head("dpi", 140) +
             " tn=\"2\" pc=\"95\" ord=\"12\" isinp=\"0\" qty=\"5000\" docqty=\"4900\" docwgt=\"3.7500\" bqty=\"4950\""
             " bmass=\"3.8000\"" + kLm + "/>\r\n",
         0x10002, nullptr},
        {"input deleted 12: no document figures", 40, 12, DeleteInput(12),
         Head("dpi", 12) +
             " tn=\"2\" pc=\"95\" ord=\"12\" isinp=\"0\" qty=\"5000\" docqty=\"0\" docwgt=\"0.0000\" bqty=\"0\""
             " bmass=\"0.0000\"" + kLm + "/>\r\n",
         0x10002, nullptr},
        {"input deleted 30: book quantity from the document", 40, 30, DeleteInput(30), "", 0x10002,
         [](TDataRec& rec) {
             auto& r = RecordAs<TDeleteProductInputOrOutputRec>(rec);
             // Version 30 stores a document quantity but no document weight yet, so the book
             // quantity is copied from 4900 while the book mass stays 0.
             EXPECT_EQ(r.bqty, 4900);
             EXPECT_DOUBLE_EQ(r.bmass, 0);
         }},
        {"input deleted 59: book figures from the document", 40, 59, DeleteInput(59), "", 0x10002,
         [](TDataRec& rec) {
             auto& r = RecordAs<TDeleteProductInputOrOutputRec>(rec);
             EXPECT_EQ(r.bqty, 4900);
             EXPECT_DOUBLE_EQ(r.bmass, 3.75);
         }},
        {"input ended, current version", 11, 140, EndInput(140),
         Head("epi", 140) +
             " tn=\"2\" pc=\"95\" ord=\"13\" isinp=\"1\" prv=\"3\" dn=\"D-1\" dd=\"05-03-2021 00:00:00.000\""
             " dqt=\"10000\" ddn=\"0.7500\" dtm=\"15.50\" dwt=\"7500\" qty=\"9990\" ams=\"4\" car=\"22\" drv=\"21\""
             " dpr=\"51.2300\" act=\"5\" amd=\"0.7510\" bm=\"7600.5000\" pdev=\"0.2500\" ttt=\"15.25\" dtt=\"0.7525\""
             " bv=\"10.5000\" tc=\"6\" sn=\"8\" wb=\"WB\" fc=\"3\" fb=\"1\" fsid=\"9\"" + kLm + "/>\r\n",
         0x10002, CheckEpi({21, 44260, 512300, 5, 0.751, 7600.5, 0.25, 15.25, 0.7525, 10.5, 6, "WB", 3, 1, 9})},
        {"input ended 3: no skipped texts, no driver", 11, 3, EndInput(3), "", 0x10002,
         CheckEpi({0, 0, 0, -1, 0, 7500.75, 0, 15.5, 0.75, 10.0, 0, "", 0, 0, 0})},
        {"input ended 7: long skipped texts", 11, 7, EndInput(7, "D-1", "WB", std::string(300, 'x')), "", 0x10002,
         CheckEpi({21, 0, 0, -1, 0, 7500.75, 0, 15.5, 0.75, 10.0, 0, "", 0, 0, 0})},
        {"input ended 33: document figures stand in", 11, 33, EndInput(33), "", 0x10002,
         CheckEpi({21, 44260, 512300, -1, 0, 7500.75, 0, 15.5, 0.75, 10.0, 0, "", 0, 0, 0})},
        {"input ended 53: book volume from the document", 11, 53, EndInput(53), "", 0x10002,
         CheckEpi({21, 44260, 512300, 5, 0.751, 7600.5, 0.25, 15.25, 0.7525, 10.0, 0, "", 0, 0, 0})},
        {"input ended 89", 11, 89, EndInput(89), "", 0x10002,
         CheckEpi({21, 44260, 512300, 5, 0.751, 7600.5, 0.25, 15.25, 0.7525, 10.5, 6, "WB", 0, 0, 0})},
        {"input ended 125", 11, 125, EndInput(125), "", 0x10002,
         CheckEpi({21, 44260, 512300, 5, 0.751, 7600.5, 0.25, 15.25, 0.7525, 10.5, 6, "WB", 3, 1, 0})},
        {"input ended with hostile texts", 11, 140, EndInput(140, kTankHostile, kTankHostile), "", 0x10002,
         [](TDataRec& rec) {
             std::string xml;
             rec.PrintToXml(xml);
             // The leading space keeps the search from matching inside ddn, and the closing quote
             // with a space after it proves that nothing follows the escaped text.
             EXPECT_NE(xml.find(std::string(" dn=\"") + kTankHostileXml + "\" "), std::string::npos) << xml;
             EXPECT_NE(xml.find(std::string(" wb=\"") + kTankHostileXml + "\" "), std::string::npos) << xml;
         }},
        {"price change", 16, 140, Bytes().b(95).c(500000).c(515000).data,
         Head("pc", 140) + " pc=\"95\" opr=\"50.0000\" npr=\"51.5000\"/>\r\n", 0x2005F, nullptr},
        {"reserve remainder change", 23, 140, Bytes().b(2).i(100000).data,
         Head("trc", 140) + " tn=\"2\" rrm=\"100000\"/>\r\n", 0x10002, nullptr},
        {"level-meter link lost", 29, 140, Bytes().b(2).b(95).data, Head("lll", 140) + " tn=\"2\" pc=\"95\"/>\r\n",
         0x10002, nullptr},
        {"level-meter link restored: no volume, no dose", 30, 140, Bytes().b(2).b(95).lm(1234, 7).data,
         Head("llr", 140) + " tn=\"2\" pc=\"95\"" + kLm + "/>\r\n", 0x10002,
         [](TDataRec& rec) { EXPECT_TRUE(DoseOf(rec).IsEmpty()); }},
        {"level unstable: dose of the level-meter volume", 31, 140, volumeLm,
         Head("llu", 140) + " tn=\"2\" pc=\"95\" lmv=\"5000000\"/>\r\n", 0x10002,
         [](TDataRec& rec) { EXPECT_DOUBLE_EQ(DoseOf(rec).FloatValue(), 5000.0); }},
        {"level stable", 32, 140, Bytes().b(2).b(95).b(0).data, Head("lls", 140) + " tn=\"2\" pc=\"95\"/>\r\n",
         0x10002, nullptr},
        {"level-meter measurement", 78, 140, Bytes().b(2).b(95).lm(1234, 7).i(1200).i(4999000).data,
         Head("lmm", 140) + " tn=\"2\" pc=\"95\"" + kLm + " plml=\"1200\" plmv=\"4999000\"/>\r\n", 0x10002,
         nullptr},
        {"level-meter measurement 96: no calibration figures", 78, 96, Bytes().b(2).b(95).lm(1234, 7).data,
         Head("lmm", 96) + " tn=\"2\" pc=\"95\"" + kLm + "/>\r\n", 0x10002, nullptr},
        {"measuring entry, current version", 66, 140, MeasuringEntry(140),
         Head("tme", 140) + " tn=\"2\" pc=\"95\" mrid=\"77\"" + measured + " bylm=\"1\"" + kLm +
             " otm=\"14.5000\"/>\r\n",
         0x10002, [](TDataRec& rec) { EXPECT_DOUBLE_EQ(RecordAs<TTankMeasuringEntryRec>(rec).waterVolume, 12.5); }},
        {"measuring entry 48: no temperature before, no id", 66, 48, MeasuringEntry(48),
         Head("tme", 48) + " tn=\"2\" pc=\"95\" mrid=\"-1\"" + measured + " bylm=\"0\"" + kLm + "/>\r\n", 0x10002,
         [](TDataRec& rec) { EXPECT_DOUBLE_EQ(RecordAs<TTankMeasuringEntryRec>(rec).otm, -200); }},
        {"measuring entry 56", 66, 56, MeasuringEntry(56), "", 0x10002,
         [](TDataRec& rec) {
             auto& r = RecordAs<TTankMeasuringEntryRec>(rec);
             EXPECT_DOUBLE_EQ(r.otm, 14.5);
             // The id and the water volume start at version 57, so at 56 the id must be -1, not 0.
             EXPECT_EQ(r.mrid, -1);
             EXPECT_DOUBLE_EQ(r.waterVolume, 0);
         }},
        {"measuring entry 109: not from the level meter", 66, 109, MeasuringEntry(109), "", 0x10002,
         [](TDataRec& rec) {
             auto& r = RecordAs<TTankMeasuringEntryRec>(rec);
             EXPECT_EQ(r.mrid, 77);
             EXPECT_FALSE(r.bylm);
         }},
        {"measuring entry deleted", 87, 140, Bytes().i(77).data, Head("dtm", 140) + " mrid=\"77\"/>\r\n", 0x40000,
         nullptr},
        {"fuel class change", 107, 140, Bytes().b(2).b(95).i(1).i(2).data,
         Head("tfcc", 140) + " tn=\"2\" pc=\"95\" ofc=\"1\" nfc=\"2\"/>\r\n", 0x10002, nullptr},
        {"tank state", 109, 140, Bytes().i(2).i(1).i(0).data, Head("tsc", 140) + " tn=\"2\" ts=\"1\" ws=\"0\"/>\r\n",
         0x40000, nullptr},
        {"valve state", 110, 140, Bytes().i(3).i(1).i(5).data, Head("vsc", 140) + " vn=\"3\" vs=\"1\" ws=\"5\"/>\r\n",
         0x40000, nullptr},
    });
}

// Each row breaks off or lies about a length, so that reading on would run past the end of the
// data.
TEST(TankRecords, DamagedData)
{
    Bytes hugeText;
    // The text claims 0x7FFFFFFF characters but only three follow, so the length has to be checked
    // against what is left.
    hugeText.i(13).b(2).b(95).b(1).i(3).i(0x7FFFFFFF).raw("abc");
    Bytes negativeText;
    // The data ends right after 10000. Even if the count of -1 is taken as an empty text, the
    // density and all later fields are missing.
    negativeText.i(13).b(2).b(95).b(1).i(3).i(-1).i(10000);
    testing::RunDamagedCases({
        {"document number longer than the data", 11, 140, hugeText.data},
        {"negative text count leaves the rest short", 11, 140, negativeText.data},
        {"level-meter volume cut", 31, 140, Bytes().b(2).b(95).b(0x02).w(1).data},
        {"old record without length, cut", 16, 3, Bytes().b(95).c(1).data},
    });
}

TEST(TankRecords, CyrillicTextsTravelAs1251)
{
    auto rec = testing::ReadFrame(testing::Frame(11, EndInput(140, "Накл №5"), 0, 1));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(RecordAs<TEndProductInputOrOutputRec>(*rec).dn, "Накл №5");
    rtl::TMemoryStream out;
    rec->PrintToXml(out);
    // The stream must hold the text in code page 1251, one byte per character. The literal is
    // split before 5 because a hex escape would otherwise take that digit in as well.
    EXPECT_NE(out.Data().find("dn=\"\xCD\xE0\xEA\xEB \xB9" "5\""), std::string::npos);
}

}  // namespace
}  // namespace data
