// The tanks' fuel classes on a demo station: the rows, the checks against
// the product's classes, and what saving changes; the pump error's range.
#include <gtest/gtest.h>

#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "station/data/desk_row.h"
#include "station/logistics/tank_settings.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

// Row 0 stands for tank 1, so the values set on the tank before Load are the ones the row starts
// with. The rows are a working copy: the tank itself is looked at after Save, where a cleared
// class becomes 0 in memory but NULL in tankstat.
TEST(TankSettings, FuelClassesAreCheckedAndSaved)
{
    pumppanel::testing::DemoRun run;
    run.Start("tank_fuel_classes");
    pumps::TTank& tank = *run.data->Forecourt().tanks.Find(1);
    tank.ProductState()->FuelClasses = {4, 5};
    tank.FuelClass = 4;
    logistics::TTankFuelClasses classes(*run.data);
    classes.Load();
    ASSERT_EQ(classes.Rows().size(), 3u);
    EXPECT_EQ(classes.Rows()[0].fuelClass, 4);
    EXPECT_FALSE(classes.Rows()[1].fuelClass) << "a tank without a class shows none";

    struct Case {
        std::optional<std::int32_t> fuelClass;
        std::string message;
    };
    // The product has the classes 4 and 5. So -1 is refused as a value, 6 as a class this product
    // lacks, 5 passes, and no class at all passes too. An empty message means the row is accepted.
    const Case cases[] = {
        {-1, "Неправильное значение класса топлива"},
        {6, "У нефтепродукта " + tank.ProductState()->ProductName + " нет класса 6"},
        {5, ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        classes.Rows()[0].fuelClass = c.fuelClass;
        EXPECT_EQ(classes.CheckRow(0), c.message);
    }
    classes.Rows()[0].fuelClass.reset();
    classes.Rows()[0].suffix = "Евро";
    int bad = 0;
    EXPECT_EQ(classes.Save(bad), "");
    EXPECT_EQ(tank.FuelClass, 0) << "a cleared class is 0";
    EXPECT_EQ(tank.ProductNameSuffix, "Евро");
    const db::TDeskRows stat = run.db->Query("SELECT FuelClass FROM tankstat WHERE TankNo = 1");
    EXPECT_TRUE(station::TRowView(stat, 0).IsNull("FuelClass"));
    run.Stop();
}

// Both ends belong to the range: 20 and -20 pass, and a hundredth beyond either is refused.
TEST(TankSettings, PumpErrorRange)
{
    EXPECT_TRUE(logistics::PumpErrorAccepted(20));
    EXPECT_TRUE(logistics::PumpErrorAccepted(-20));
    EXPECT_FALSE(logistics::PumpErrorAccepted(20.01));
    EXPECT_FALSE(logistics::PumpErrorAccepted(-20.01));
}

TEST(TankSettings, PumpErrorsAreStoredWithinTheirRange)
{
    pumppanel::testing::DemoRun run;
    run.Start("pump_errors");
    logistics::TPumpErrors errors(*run.data);
    errors.Load();
    ASSERT_FALSE(errors.Rows().empty());
    EXPECT_FALSE(errors.Rows()[0].productName.empty());
    std::string message;
    // A percentage above 20 must be refused with the message for the operator. The same row is
    // then posted with -20, the lowest value taken, and read back from the pumps table to show
    // that Post reached the database.
    errors.Rows()[0].percent = 20.5;
    EXPECT_FALSE(errors.Post(0, message));
    EXPECT_EQ(message, "Неправильное значение относительной погрешности ТРК (должно быть в пределах 20%)");
    errors.Rows()[0].percent = -20;
    EXPECT_TRUE(errors.Post(0, message));
    const db::TDeskRows stored =
        run.db->Query("SELECT RelativeErrorCoefficient FROM pumps WHERE PumpNo = ?", {errors.Rows()[0].pumpNo});
    EXPECT_DOUBLE_EQ(station::TRowView(stored, 0).FloatOr("RelativeErrorCoefficient", 0), -20);
    run.Stop();
}

TEST(TankSettings, DensityFactorChangesCountToSixDecimals)
{
    struct Case {
        double current, wanted;
        bool changed;
    };
    // Values are compared as they stand to six decimals: 0.7450004 is 0.745000 there and equals
    // 0.745, while 0.745001 differs in the last decimal that counts.
    const Case cases[] = {
        {0.745, 0.745, false},
        {0.745, 0.7450004, false},  // the seventh decimal only
        {0.745, 0.745001, true},
        {0, 0.5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logistics::DensityFactorChanged(c.current, c.wanted), c.changed) << c.current << " " << c.wanted;
}

TEST(TankSettings, DensityFactorsAreCheckedAndSent)
{
    pumppanel::testing::DemoRun run;
    run.Start("density_factors");
    logistics::TPumpDensityFactors factors(*run.data);
    factors.Load();
    EXPECT_TRUE(factors.Rows().empty()) << "no demo pump takes a density factor";

    pumps::TPump& pump = *run.data->Forecourt().pumps.Items().front();
    const double current = pump.Status().densityFactor;
    // Load gave no rows, so two are put in by hand for the same pump: one with a negative factor,
    // which is refused, and one with no factor, which is passed over.
    factors.Rows().push_back({pump.ID(), 1, "", -0.1});
    factors.Rows().push_back({pump.ID(), 1, "", std::nullopt});
    // Starting from -1 lets the check for 0 below prove that Save itself named the refused row.
    int bad = -1;
    std::vector<std::int32_t> sent;
    EXPECT_EQ(factors.Save(bad, &sent), "Неправильная величина фактора плотности");
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(sent.empty()) << "a refused row sends nothing";

    factors.Rows()[0].factor = current + 0.0000001;
    EXPECT_EQ(factors.Save(bad, &sent), "");
    EXPECT_TRUE(sent.empty()) << "the seventh decimal is no change; an empty row sends nothing";
    // A change of 0.01 is well above the sixth decimal, so the pump is sent its factor. Its number
    // appears once although two rows name it, because the second row is empty.
    factors.Rows()[0].factor = current + 0.01;
    EXPECT_EQ(factors.Save(bad, &sent), "");
    EXPECT_EQ(sent, std::vector<std::int32_t>{pump.ID()});
    run.Stop();
}

}  // namespace
