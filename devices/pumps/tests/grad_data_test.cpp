#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "devices/pumps/grad_data.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

using namespace pumps;
using namespace pumps::testing;

namespace {

std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(GradDataTest, RecordAndHeaderBytes)
{
    TGradRecord r;
    r.tankNo = 3;
    r.level = 1200;
    r.previousLevel = 1300;
    r.volumeMl = 250000;
    r.density1000 = 750;
    r.time = 0;
    EXPECT_EQ(GradRecordBytes(r), Bytes({0x01, 0x03, 0x00, 0x00, 0x96, 0x44, 0x00, 0x80, 0xA2, 0x44, 0x90, 0xD0,
                                         0x03, 0x00, 0xEE, 0x02, 0,    0,    0,    0,    0,    0,    0,    0}));
    EXPECT_EQ(GradHeaderBytes(2.5), Bytes({'P', 'S', 'G', 'D', 0x01, 0, 0, 0, 0, 0, 0, 0x04, 0x40}));
}

TEST(GradDataTest, MalformedFilesAreRefused)
{
    const std::string header = GradHeaderBytes(1.0);
    TGradRecord r;
    r.tankNo = 1;
    const std::string record = GradRecordBytes(r);
    std::string badFirst = record;
    badFirst[0] = 0;
    std::string version2 = header;
    version2[4] = 2;
    struct Row {
        const char* name;
        std::string bytes;
        bool ok;
        std::size_t records;
    } rows[] = {
        {"empty", "", false, 0},
        {"short header", header.substr(0, 12), false, 0},
        {"wrong signature", "PSGX" + header.substr(4), false, 0},
        {"version 2", version2, false, 0},
        {"header only", header, true, 0},
        {"two records", header + record + record, true, 2},
        {"record cut by one byte", header + record.substr(0, 23), false, 0},
        {"record not starting with 1", header + badFirst, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto image = ParseGradFile(row.bytes);
        ASSERT_EQ(image.has_value(), row.ok);
        if (image) {
            EXPECT_EQ(image->records.size(), row.records);
        }
    }
}

TEST(GradDataTest, AppendKeepsTheHeaderOfAnExistingFile)
{
    const std::string dir = os::testing::FreshTestFolder("grad_append");
    const std::string path = dir + "/grad.dat";
    TGradRecord a;
    a.tankNo = 1;
    a.volumeMl = 10;
    TGradRecord b;
    b.tankNo = 2;
    b.volumeMl = 20;
    {
        TGradDataFile f(path);
        f.Append(a, 100.0);
        EXPECT_EQ(ReadFile(path), GradHeaderBytes(100.0) + GradRecordBytes(a)) << "flushed after every record";
    }
    {
        TGradDataFile f(path);
        f.Append(b, 200.0);
    }
    EXPECT_EQ(ReadFile(path), GradHeaderBytes(100.0) + GradRecordBytes(a) + GradRecordBytes(b));
    TGradDataFile bad(dir + "/missing/grad.dat");
    EXPECT_ANY_THROW(bad.Append(a, 1.0));
}

TEST(GradDataTest, CalibrationPointCollectedWhileFuelIsSold)
{
    FakeTime time;
    OptionGuard collect(kOptCollectCalibrationData, true);
    Station st;
    FakeGauge gauge;
    st.fc.services.gauges = &gauge;
    st.fc.config.gradFilePath = os::testing::FreshTestFolder("grad_collect") + "/grad.dat";
    st.fc.config.logCgd = true;
    LogCapture log;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    TPump* pump = st.Pump(1, 1);
    t->CollectGradData = true;
    t->MaxRealizationForCGD = 100;
    gauge.level = 1300;
    gauge.density = 0.75;
    t->AttachGauge();
    EXPECT_EQ(gauge.refreshes, 1);

    t->ProcessGaugeData(false);
    FakeTime::AdvanceMs(30000);
    t->ProcessGaugeData(false);  // not calm for a minute yet: no point
    pump->RegisterSale(Sale(50, 2500, 0), 1);
    FakeTime::AdvanceMs(31000);
    t->ProcessGaugeData(false);  // the first point: 1300 mm at 50 l
    pump->RegisterSale(Sale(60, 3000, 0), 1);
    gauge.level = 1250;
    t->ProcessGaugeData(false);  // 60 l is below the 100 l step: nothing
    pump->RegisterSale(Sale(190, 9500, 0), 1);
    gauge.level = 1200;
    t->ProcessGaugeData(false);  // 250 l since the point: a record

    auto image = ParseGradFile(ReadFile(st.fc.config.gradFilePath));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->records.size(), 1u);
    const TGradRecord& r = image->records[0];
    EXPECT_EQ(r.tankNo, 1);
    EXPECT_EQ(r.level, 1200.0f);
    EXPECT_EQ(r.previousLevel, 1300.0f);
    EXPECT_EQ(r.volumeMl, 250000);
    EXPECT_EQ(r.density1000, 750);

    gauge.state = 3;  // unstable: the previous point is forgotten
    t->CheckGaugeState();
    t->ProcessGaugeData(false);
    gauge.state = 1;
    t->CheckGaugeState();
    FakeTime::AdvanceMs(61000);
    pump->RegisterSale(Sale(500, 1, 0), 1);
    gauge.level = 1000;
    t->ProcessGaugeData(false);
    EXPECT_EQ(ParseGradFile(ReadFile(st.fc.config.gradFilePath))->records.size(), 1u)
        << "after an unstable level the next reading starts a new point";
}

// A tank whose pumps wait for its calibration points: the main computer
// tells the other workstations when a point falls due (the gauge gives no
// level while the pumps have sold more than the step since the last point)
// and when it no longer is, once for each change; another workstation,
// which takes the flag from the main computer, tells nobody.
TEST(GradDataTest, TheMainComputerTellsWhenACalibrationPointFallsDue)
{
    for (bool main : {true, false}) {
        SCOPED_TRACE(main ? "the main computer" : "another workstation");
        FakeTime time;
        OptionGuard collect(kOptCollectCalibrationData, true);
        Station st;
        st.fc.site.mainComputer = main;
        FakeGauge gauge;
        st.fc.services.gauges = &gauge;
        st.fc.config.gradFilePath = os::testing::FreshTestFolder("grad_due") + "/grad.dat";
        st.Product(1);
        TTank* t = st.Tank(1, 1);
        TPump* pump = st.Pump(1, 1);
        t->CollectGradData = true;
        t->DelayPumpStartForCGD = true;
        t->MaxRealizationForCGD = 100;
        gauge.level = 1300;
        t->AttachGauge();
        t->ProcessGaugeData(false);
        FakeTime::AdvanceMs(61000);
        pump->RegisterSale(Sale(50, 2500, 0), 1);
        t->ProcessGaugeData(false);  // the first point: 1300 mm at 50 l
        EXPECT_TRUE(st.data.calibrationDue.empty());
        gauge.level.reset();
        pump->RegisterSale(Sale(150, 7500, 0), 1);
        t->ProcessGaugeData(false);  // 150 l since the point, no level to take it at
        t->ProcessGaugeData(false);  // still due: nothing new to tell
        EXPECT_EQ(t->CalibrationPointDue(), main);
        gauge.level = 1200;
        t->ProcessGaugeData(false);  // the level is back: no longer due
        const std::vector<std::string> told = main ? std::vector<std::string>{"1 1", "1 0"} : std::vector<std::string>{};
        EXPECT_EQ(st.data.calibrationDue, told);
    }
}

TEST(GradDataTest, TableInterpolatesAsTheConfigurator)
{
    // Regression: the forecourt's table gave the first point's volume for
    // every level below it (1000 l at 0 and at 50 mm).
    const TGradTable g({{200, 3000.0}, {100, 1000.0}});
    EXPECT_EQ(g.LevelToVolume(0), 0);
    EXPECT_EQ(g.LevelToVolume(50), 500);
    EXPECT_EQ(g.LevelToVolume(150), 2000);
    EXPECT_EQ(g.LevelToVolume(250), 3000);
    EXPECT_EQ(g.VolumeToLevel(2000), 150);
    EXPECT_EQ(g.VolumeToLevel(500), 50);
    EXPECT_EQ(g.MaxVolume(), 3000);
    EXPECT_EQ(TGradTable({{100, 999.5}}).Point(0).Volume, 1000) << "fractions of a litre round half away from zero";
}
