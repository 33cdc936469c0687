#include <gtest/gtest.h>

#include <cstring>

#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/rtl/exceptions.h"

using namespace pumps;
using namespace pumps::testing;

namespace {

// 0 .. 1000 mm holds 0 .. 10000 l.
const std::vector<std::pair<std::int32_t, double>> kTenThousand = {{0, 0}, {1000, 10000}};

std::string Hex(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace

TEST(TankTest, FillAlarmKeepsItsHysteresis)
{
    struct Row {
        const char* name;
        double before;  // remainder that sets the previous state
        double now;
        std::uint8_t expected;
    } rows[] = {
        {"94.5 % after no alarm is the 90 % alarm", 5000, 9450, 3},
        {"94.5 % after the 95 % alarm stays at 95 %", 9600, 9450, 4},
        {"93.9 % after the 95 % alarm drops to 90 %", 9600, 9390, 3},
        {"89.5 % after the 90 % alarm stays at 90 %", 9200, 8950, 3},
        {"89.5 % after no alarm is no alarm", 5000, 8950, 0},
        {"dead + 20 after the dead alarm stays dead", 50, 120, 2},
        {"dead + 30 after the dead alarm stays dead", 50, 130, 2},
        {"dead + 31 after the dead alarm is the reserve alarm", 50, 131, 1},
        {"dead + 20 after no alarm is the reserve alarm", 5000, 120, 1},
        {"reserve + 20 after the reserve alarm stays reserve", 250, 320, 1},
        {"reserve + 31 after the reserve alarm clears", 250, 331, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        st.Product(1);
        TTank* t = st.Tank(1, 1);
        t->SetGradTable(kTenThousand);
        t->DeadRemainder = 100;
        t->ReserveRemainder = 200;
        t->Remainder = r.before;
        t->CheckLevelAlarm();
        t->Remainder = r.now;
        EXPECT_EQ(int(t->CheckLevelAlarm()), int(r.expected));
    }
}

TEST(TankTest, WithoutCalibrationTable)
{
    Station st;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    t->Remainder = 1e9;  // would be far above 95 % of any real tank
    EXPECT_FALSE(t->HasGradTable());
    EXPECT_EQ(t->MaxVolume(), 0);
    EXPECT_EQ(t->FreeVolume(), -1);
    EXPECT_EQ(t->LevelToVolume(500), 0);
    EXPECT_EQ(int(t->CheckLevelAlarm()), 4) << "1e9 * 100 / 1e8 = 1000 % counts as full";
    t->Remainder = 5000;
    EXPECT_EQ(int(t->CheckLevelAlarm()), 0);
    t->SetGradTable({});
    EXPECT_FALSE(t->HasGradTable()) << "a table without points leaves the tank without one";
}

TEST(TankTest, PipelineHasNoAlarmAndAlwaysPassesTheDose)
{
    Station st;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    t->TankType = TTankType::ttPipeline;
    t->Remainder = 0;
    t->DeadRemainder = 100;
    EXPECT_EQ(int(t->CheckLevelAlarm()), 0);
    double available = 0;
    std::int32_t code = -1;
    EXPECT_TRUE(t->CheckDose(available, true, code, 5000));
    EXPECT_EQ(code, 0);
}

TEST(TankTest, GaugeLevelRoundsTenthsFirst)
{
    struct Row {
        const char* name;
        double raw, correction;
        std::int32_t expected;
    } rows[] = {
        {"1234.44 gives 1234", 1234.44, 0, 1234},
        {"1234.46 counts as 1234.5 and gives 1235", 1234.46, 0, 1235},
        {"1234.45 ties to the even tenth 1234.4", 1234.45, 0, 1234},
        {"1234.5 gives 1235", 1234.5, 0, 1235},
        {"the correction is added before rounding", 1234.2, 0.3, 1235},
        {"a negative correction", 1234.9, -1.0, 1234},
        {"negative level rounds on its magnitude", -2.5, 0, -3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        FakeGauge gauge;
        st.fc.services.gauges = &gauge;
        st.Product(1);
        TTank* t = st.Tank(1, 1);
        t->LmCorrection = r.correction;
        t->AttachGauge();
        gauge.level = r.raw;
        double level = 0;
        ASSERT_TRUE(t->GetGaugeLevel(level));
        EXPECT_EQ(level, r.expected);
    }
}

TEST(TankTest, GaugeReadingsAndFallbacks)
{
    Station st;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    t->ManualDensity = 0.74;
    t->ManualTemperature = 12;
    double v = 0;
    EXPECT_FALSE(t->GetGaugeLevel(v)) << "no gauge channel";
    EXPECT_EQ(t->GetDensity(), 0.74);
    EXPECT_EQ(t->GetTemperature(), 12);
    EXPECT_TRUE(t->IsGaugeUsable());

    FakeGauge gauge;
    st.fc.services.gauges = &gauge;
    t->DensityCorrection = 0.01f;
    t->SetGradTable(kTenThousand);
    t->AttachGauge();
    gauge.density = 0.75;
    gauge.level = 500;
    EXPECT_NEAR(t->GetDensity(), 0.76, 1e-6);
    EXPECT_EQ(t->GetTemperature(), 12) << "the gauge has no temperature";
    EXPECT_EQ(t->ActualRemainder(), 5000) << "the level through the table wins over the book";
    EXPECT_EQ(t->FreeVolume(), 5000);
    EXPECT_EQ(t->GetFillPercent(), 50);
    gauge.state = 3;
    EXPECT_FALSE(t->IsGaugeUsable());
    EXPECT_TRUE(t->IsLevelUnstable());
}

TEST(TankTest, DoseCheckAgainstDeadAndReserveRemainders)
{
    struct Row {
        const char* name;
        double dose;
        bool interactive;
        bool lockOption;
        int answer;  // 1 yes, 2 no (0: no question expected)
        bool passes;
        std::int32_t code;
        double available;
        const char* box;
    } rows[] = {
        {"clear of both remainders", 500, true, false, 0, true, 0, 700, ""},
        {"into the reserve, not asked", 800, false, false, 0, true, 0, 900, ""},
        {"into the reserve, operator declines", 800, true, false, 2, false, 0, 900,
         "В резервуаре №1 осталось меньше резервного остатка. Начать отпуск?|Подтвердите"},
        {"into the reserve, operator agrees", 800, true, false, 1, true, 0, 900,
         "В резервуаре №1 осталось меньше резервного остатка. Начать отпуск?|Подтвердите"},
        {"dead remainder with the lock fails with 51", 950, false, true, 0, false, 51, 0, ""},
        {"dead remainder with the lock, shown", 950, true, true, 0, false, 51, 0,
         "В резервуаре останется меньше мертвого остатка. Запуск невозможен.|Ошибка"},
        {"dead remainder without the lock, not asked", 950, false, false, 0, true, 0, 0, ""},
        {"dead remainder without the lock, declined", 950, true, false, 2, false, 0, 0,
         "В резервуаре №1 осталось меньше мертвого остатка! Начать отпуск?|Подвердите"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OptionGuard lock(kOptLockPumpOnDeadTankRest, r.lockOption);
        DialogRecorder dialogs;
        if (r.answer) dialogs.answers.push_back(r.answer);
        Station st;
        st.Product(1);
        TTank* t = st.Tank(1, 1);
        t->Remainder = 1000;
        t->DeadRemainder = 100;
        t->ReserveRemainder = 200;
        double available = -1;
        std::int32_t code = -1;
        EXPECT_EQ(t->CheckDose(available, r.interactive, code, r.dose), r.passes);
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(available, r.available);
        if (*r.box) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0], r.box);
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
        }
    }
}

TEST(TankTest, SalesMoveTheRemainderUnlessTechnological)
{
    struct Row {
        const char* name;
        std::int32_t kind;
        double remainder;
        double cash, cashless, overflow;
    } rows[] = {
        {"cash", 0, 990, 10, 0, 0},
        {"coupon", 5, 990, 0, 10, 0},
        {"list account", 0x2000012A, 990, 0, 10, 0},
        {"measurer output", kPayMeasurer, 1000, 0, 0, 0},
        {"cashless overflow", kPayCashlessOverflow, 1000, 0, 0, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        st.Product(1);
        TTank* t = st.Tank(1, 1);
        t->Remainder = 1000;
        TSaleRecord sale = Sale(10, 500, r.kind, 0.75);
        sale.volume15 = 9.9;
        t->RegisterSale(sale, 1);
        EXPECT_EQ(t->Remainder, r.remainder);
        EXPECT_EQ(t->Realization, r.cash);
        EXPECT_EQ(t->CashlessRealization, r.cashless);
        EXPECT_EQ(t->CashlessOverflowAmount, r.overflow);
        EXPECT_EQ(t->AverageDensity(), 0.75);
        EXPECT_EQ(t->RealizationWeight, 7.5);
        EXPECT_EQ(t->NormalizedRealizationVolume(), 9.9);
        t->UnregisterSale(sale, 1);
        EXPECT_EQ(t->Remainder, 1000);
        EXPECT_EQ(t->AverageDensity(), 0);
        EXPECT_EQ(t->GetFullRealization(), 0);
        t->RegisterSale(sale, 1);
        t->ResetRealization();
        EXPECT_EQ(t->NormalizedRealizationVolume(), 0) << "a shift total, reset with the others";
        EXPECT_EQ(t->RealizationWeight, 0);
    }
}

TEST(TankTest, UnknownProductRaisesItsMessage)
{
    Station st;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    try {
        t->SetProductCode(7);
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Не найден НП с кодм 7 для резервуара №1");
    }
    EXPECT_EQ(t->GetProductCode(), 1) << "the old binding stays";
}

TEST(TankTest, DeliveryLock)
{
    struct FakeLink : IForecourtLink {
        std::vector<std::string> calls;
        bool CaptureTank(std::int32_t t, std::int32_t w) override
        {
            calls.push_back("capture " + std::to_string(t) + " " + std::to_string(w));
            return true;
        }
        void ReleaseTank(std::int32_t t, std::int32_t w) override
        {
            calls.push_back("release " + std::to_string(t) + " " + std::to_string(w));
        }
        void SelectPump(std::int32_t p) override { calls.push_back("select " + std::to_string(p)); }
        void StopAllPumps() override { calls.push_back("stop all"); }
    };
    {
        SCOPED_TRACE("main computer");
        Station st;
        st.Product(1);
        TTank* t = st.Tank(1, 1);
        EXPECT_TRUE(t->Capture(2));
        EXPECT_FALSE(t->Capture(3)) << "held by 2";
        t->Release(3);
        EXPECT_EQ(t->LockOwner(), 2) << "a foreign workstation's release changes nothing";
        t->Release(2);
        EXPECT_FALSE(t->IsCaptured());
    }
    {
        SCOPED_TRACE("auxiliary workstation");
        Station st;
        FakeLink link;
        st.fc.site.mainComputer = false;
        st.fc.site.wsid = 4;
        st.fc.services.link = &link;
        st.Product(1);
        TTank* t = st.Tank(1, 1);
        EXPECT_TRUE(t->Capture(4));
        t->Release(5);
        t->Release(4);
        EXPECT_EQ(link.calls, (std::vector<std::string>{"capture 1 4", "release 1 4"}));
        EXPECT_FALSE(t->IsCaptured()) << "the lock lives on the main computer";
    }
}

TEST(TankTest, MassBalanceOfTwoRows)
{
    Station st;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    t->RelativeMeasurementError = 0.5;
    st.data.measurements = {
        TDataRow{{"TankNo", 1}, {"Density", 0.75}, {"Volume", 1000.0}},
        TDataRow{{"TankNo", 2}, {"Density", 0.9}, {"Volume", 5000.0}, {"Temperature", 30.0}},
        TDataRow{{"TankNo", 1}, {"Density", 0.80}, {"Volume", 2000.0}},
    };
    t->RecalcMassBalance();
    EXPECT_DOUBLE_EQ(t->AverageMeasuredDensity, 0.775);
    EXPECT_DOUBLE_EQ(t->WeightedAverageDensity, (750.0 + 1600.0) / 3000.0);
    // Only the second row's error term counts: (2000 * 0.8 * 0.5 / 100)^2 = 64.
    EXPECT_EQ(t->AllowedMassDebalance, 9) << "sqrt(64) * 1.1 = 8.8";
    EXPECT_EQ(t->AverageMeasuredTemperature, 15) << "no temperatures";

    st.data.input[1] = {TDataRow{{"IsInput", true}, {"AllowedMassDebalance", 6.0}, {"BookVolume", 300.0}},
                        TDataRow{{"IsInput", false}, {"AllowedMassDebalance", 100.0}, {"BookVolume", 50.0}}};
    t->RecalcMassBalance();
    EXPECT_EQ(t->AllowedMassDebalance, 11) << "sqrt(64 + 36) * 1.1; outgoing documents do not count";
    t->InitialBookRemainder = 1000;
    EXPECT_EQ(t->BookRemainder(), 1250);
}

TEST(TankTest, RealizationStreamBytesAndRoundTrip)
{
    Station st;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    t->RegisterSale(Sale(2, 100, 0, 0.75), 1);
    t->RegisterSale(Sale(1, 50.5, 5), 1);
    t->Remainder = 1;
    t->InitialBookRemainder = 2;
    rtl::TMemoryStream s;
    t->SaveRealization(s);
    ASSERT_EQ(s.Size(), 40 + 4 + 9 * 8);
    s.Seek(0, rtl::SeekOrigin::Begin);
    const std::string bytes = s.ReadBytes(s.Size());
    // RealizationCost 100.0000 as 1000000 ten-thousandths; Realization 2.0;
    // CashlessRealization 1.0; CashlessRealizationCost 50.5; no overflow;
    // one density; its sum 0.75; Remainder 1.0; then zeros up to
    // InitialBookRemainder 2.0.
    EXPECT_EQ(Hex(bytes.substr(0, 44)),
              "40 42 0F 00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00 00 00 00 F0 3F "
              "00 00 00 00 00 40 49 40 00 00 00 00 00 00 00 00 01 00 00 00");
    EXPECT_EQ(Hex(bytes.substr(44, 16)), "00 00 00 00 00 00 E8 3F 00 00 00 00 00 00 F0 3F");
    EXPECT_EQ(Hex(bytes.substr(bytes.size() - 8)), "00 00 00 00 00 00 00 40");

    TTank copy(st.fc, 2);
    s.Seek(0, rtl::SeekOrigin::Begin);
    copy.LoadRealization(s);
    EXPECT_EQ(copy.RealizationCost, t->RealizationCost);
    EXPECT_EQ(copy.CashlessRealizationCost, Currency::FromDouble(50.5));
    EXPECT_EQ(copy.Realization, 2);
    EXPECT_EQ(copy.AverageDensity(), 0.75);
    EXPECT_EQ(copy.Remainder, 1);
    EXPECT_EQ(copy.InitialBookRemainder, 2);
}

TEST(TankTest, DamagedRealizationStreamLeavesTheTotals)
{
    struct Row {
        const char* name;
        std::size_t keep;
    } rows[] = {{"empty", 0},
                {"cut inside the base items", 20},
                {"cut before the density count", 40},
                {"cut inside the tank items", 60},
                {"last byte missing", 115}};
    Station st;
    st.Product(1);
    TTank* source = st.Tank(1, 1);
    source->RegisterSale(Sale(3, 150, 0, 0.8), 1);
    rtl::TMemoryStream full;
    source->SaveRealization(full);
    full.Seek(0, rtl::SeekOrigin::Begin);
    const std::string bytes = full.ReadBytes(full.Size());
    ASSERT_EQ(bytes.size(), 116u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TTank t(st.fc, 2);
        t.Remainder = 77;
        t.RegisterSale(Sale(1, 10, 5), 1);
        rtl::TMemoryStream cut(std::string_view(bytes).substr(0, r.keep));
        EXPECT_ANY_THROW(t.LoadRealization(cut));
        EXPECT_EQ(t.Remainder, 76);
        EXPECT_EQ(t.CashlessRealization, 1);
        EXPECT_EQ(t.Realization, 0);
    }
}

TEST(TankTest, InletValveFollowsTheConnectedPumps)
{
    struct Valves : IValveChannels {
        std::vector<std::string> calls;
        std::int32_t input = 0;
        bool followSwitch = true;
        void Switch(std::int32_t ch, bool on) override
        {
            calls.push_back(std::to_string(ch) + (on ? " on" : " off"));
            if (followSwitch) input = on ? 2 : 1;
        }
        std::int32_t InputState(std::int32_t) override { return input; }
    };
    FakeTime time;
    FakePacing pacing;
    Station st;
    Valves valves;
    st.fc.services.valves = &valves;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    t->SwitchChannelNumber = 7;
    t->SwitchInletChannelNumber = 8;
    TPump* a = st.Pump(1, 1);
    TPump* b = st.Pump(2, 1);
    t->ConnectPump(a, true);
    t->ConnectPump(b, true);
    t->DisconnectPump(a, true);
    t->DisconnectPump(b, true);
    EXPECT_EQ(valves.calls, (std::vector<std::string>{"7 on", "7 off"})) << "only the first and the last pump";

    DialogRecorder dialogs;
    valves.followSwitch = false;
    valves.calls.clear();
    EXPECT_THROW(t->ConnectPump(a, true), rtl::EAbort);
    EXPECT_TRUE(t->ConnectedPumps().empty()) << "the failed pump is taken back";
    EXPECT_EQ(valves.calls, (std::vector<std::string>{"7 on", "7 off"})) << "and the valve set back";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "Не удалось подключить резервуар №1.|Ошибка");
}

TEST(TankTest, MeasurementRowsEveryPeriodWhileTheLevelIsStable)
{
    FakeTime time;
    OptionGuard rows(0x70000080, true);  // a measurement row instead of level data
    Station st;
    FakeGauge gauge;
    st.fc.services.gauges = &gauge;
    st.fc.config.lmDataPeriodSeconds = 60;
    st.Product(1);
    TTank* t = st.Tank(1, 1);
    gauge.level = 812.46;
    gauge.volume = 4000;
    t->AttachGauge();  // the first tick saves a row; 812.46 mm counts as 812.5 and reads 813
    FakeTime::AdvanceMs(59000);
    t->CheckGaugeState();
    gauge.state = 0;  // no link: no rows
    FakeTime::AdvanceMs(2000);
    t->CheckGaugeState();
    gauge.state = 1;
    t->CheckGaugeState();
    FakeTime::AdvanceMs(1000);
    t->CheckGaugeState();
    using Saved = FakeForecourtData::Saved;
    EXPECT_EQ(st.data.savedMeasurements, (std::vector<Saved>{{1, 813, 4000}, {1, 813, 4000}}));
}
