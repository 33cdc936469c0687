// The report functions' forecourt properties and calibration volumes over a
// small forecourt model, as a template reads them.
#include "station/evview/station_report_services.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/tests/forecourt_test_support.h"
#include "platform/rtl/variant_convert.h"

namespace {

using station::ev::ForecourtProperty;
using station::ev::ForecourtTankTableVolume;
using station::ev::TModelObjectKind;

// One lookup and the text it should give. Values of different types are compared as text, which is
// why the numbers are written with a decimal comma.
struct TForecourtCase {
    const char* name;
    TModelObjectKind kind;
    std::int32_t id;
    const char* prop;
    std::string expected;  // "absent" for no such object
};

TEST(StationReportServices, ForecourtPropertiesByKindAndNumber)
{
    pumps::testing::Station st;
    st.Product(92, 52.5);
    pumps::TTank* one = st.Tank(1, 92);
    // Number 2 is left out on purpose: a lookup by place in the list instead of by tank number
    // would find a tank for 2.
    pumps::TTank* three = st.Tank(3, 92);
    one->PipelineVolume = 120;
    one->WeightedAverageDensity = 0.74;
    three->WeightedAverageDensity = 0.76;
    // Pump 2 stands on tank 1, so mixing up the pump's number and its tank's number fails both
    // pump cases.
    st.Pump(2, 1);
    // TSUM: adds a property over the product's tanks, here 0.74 + 0.76 = 1.5. A missing object
    // gives no value at all, while an unknown property of an existing object gives a marker text,
    // so a template can tell the two apart.
    const TForecourtCase cases[] = {
        {"tank by number", TModelObjectKind::Tank, 1, "WeightedAverageDensity", "0,74"},
        {"another tank", TModelObjectKind::Tank, 3, "WeightedAverageDensity", "0,76"},
        {"no such tank", TModelObjectKind::Tank, 2, "WeightedAverageDensity", "absent"},
        {"pump by identifier", TModelObjectKind::Pump, 2, "TankNo", "1"},
        {"no such pump", TModelObjectKind::Pump, 1, "TankNo", "absent"},
        {"product price", TModelObjectKind::Product, 92, "Price", "52,5"},
        {"sum over the product's tanks", TModelObjectKind::Product, 92, "TSUM:WeightedAverageDensity", "1,5"},
        {"no such product", TModelObjectKind::Product, 95, "Price", "absent"},
        {"a name the model does not know", TModelObjectKind::Tank, 1, "NoSuchProperty", "<UNKNOWN PROP:NoSuchProperty>"},
    };
    for (const TForecourtCase& c : cases) {
        const auto v = ForecourtProperty(st.fc, c.kind, c.id, c.prop);
        EXPECT_EQ(v ? rtl::VarToStr(*v) : std::string("absent"), c.expected) << c.name;
    }
}

TEST(StationReportServices, TankTableVolumeOnlyForATankWithATable)
{
    pumps::testing::Station st;
    st.Product(92);
    // Two points are enough to show interpolation: level 500 is halfway from 0 to 1000, so the
    // volume is half of 10 000.
    st.Tank(1, 92)->SetGradTable({{0, 0}, {1000, 10000}});
    st.Tank(2, 92);
    double litres = -1;
    EXPECT_TRUE(ForecourtTankTableVolume(st.fc, 1, 500, litres));
    EXPECT_DOUBLE_EQ(litres, 5000);
    // Set back to -1 because the successful call wrote 5000. The last check then shows that
    // neither failed call touches the output.
    litres = -1;
    EXPECT_FALSE(ForecourtTankTableVolume(st.fc, 2, 500, litres)) << "no table";
    EXPECT_FALSE(ForecourtTankTableVolume(st.fc, 7, 500, litres)) << "no such tank";
    EXPECT_EQ(litres, -1);
}

}  // namespace
