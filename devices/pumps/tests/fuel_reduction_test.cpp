// Reduction to 15 °C: hand-worked values, the inverse pair, the invalid
// arguments that answer 0 and the unsupported product types.
#include "devices/pumps/fuel_reduction.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"

namespace pumps {
namespace {

TEST(FuelReduction, WorkedValues)
{
    struct Case {
        const char* name;
        double (*fn)(double);
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {"gasoline density 0.75 at 15", [](double) { return DensityAtTemperature(1, 0.75, 15); }, 0.74995, 5e-6},
        {"gasoline density 0.75 at 25", [](double) { return DensityAtTemperature(1, 0.75, 25); }, 0.74100, 5e-5},
        {"gasoline 0.741 at 25 to 15", [](double) { return DensityAt15(1, 0.741, 25); }, 0.75, 1e-4},
        {"gasoline 1000 l at 25", [](double) { return ReducedVolume(1, 0.75, 25, 1000); }, 987.99, 0.01},
        {"diesel 0.84 at 15", [](double) { return DensityAtTemperature(2, 0.84, 15); }, 0.8399297, 1e-6},
        {"diesel 1000 l at -10",
         [](double) { return ReducedVolume(2, 0.84, -10, 1000); },
         1000 * (-10 * (0.0021519 * 0.84 - 0.0026492) + (-0.0317248 * 0.84 + 1.0391885)), 1e-9},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.fn(0), c.expected, c.tolerance) << c.name;
}

TEST(FuelReduction, DensityFunctionsAreInverse)
{
    for (int type : {1, 2})
        for (double t : {-79.0, -20.0, 0.0, 15.0, 37.5, 79.9}) {
            const double at = DensityAtTemperature(type, 0.8, t);
            EXPECT_NEAR(DensityAt15(type, at, t), 0.8, 1e-12) << "type " << type << " t " << t;
        }
}

TEST(FuelReduction, InvalidArgumentsGiveZeroWithoutRaising)
{
    struct Case {
        const char* name;
        int type;
        double density;
        double t;
    };
    const Case cases[] = {
        {"t = 80", 1, 0.75, 80},     {"t = -80", 1, 0.75, -80},    {"density 0", 1, 0, 20},
        {"negative density", 2, -0.8, 20}, {"type 0 with t 80", 0, 0.75, 80}, {"type 3 with density 0", 3, 0, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DensityAt15(c.type, c.density, c.t), 0) << c.name;
        EXPECT_EQ(DensityAtTemperature(c.type, c.density, c.t), 0) << c.name;
        EXPECT_EQ(ReducedVolume(c.type, c.density, c.t, 1000), 0) << c.name;
    }
}

TEST(FuelReduction, UnsupportedTypesRaise)
{
    EXPECT_TRUE(IsReducibleProductType(1));
    EXPECT_TRUE(IsReducibleProductType(2));
    for (int type : {0, 3, -1}) {
        EXPECT_FALSE(IsReducibleProductType(type)) << type;
        const std::string text = "Неподдерживаемый для вычисления приведенного объема тип НП: " + std::to_string(type);
        for (int fn = 0; fn < 3; ++fn) {
            try {
                if (fn == 0) DensityAt15(type, 0.75, 20);
                if (fn == 1) DensityAtTemperature(type, 0.75, 20);
                if (fn == 2) ReducedVolume(type, 0.75, 20, 100);
                ADD_FAILURE() << "type " << type << " function " << fn << " did not raise";
            } catch (const rtl::Exception& e) {
                EXPECT_EQ(std::string(e.what()), text);
            }
        }
    }
}

}  // namespace
}  // namespace pumps
