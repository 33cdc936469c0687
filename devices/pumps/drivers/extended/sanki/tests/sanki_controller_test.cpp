// The SANKI controller's own keys: the code bytes of the three kinds of
// dose, read as hexadecimal after the common keys.
#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/drivers/extended/sanki/sanki_controller.h"

namespace pumps::sanki {
namespace {

// Each row builds a driver of its own, because the parameter text is handed over in the
// constructor. pi sets all three codes and ppi or api then replaces its own: "pi:51;ppi:4a;api:7F"
// ends as 0x51, 0x4A, 0x7F. 0x123 does not fit a byte, so "ppi:123" counts as a bad value just
// like "zz".
TEST(SankiControllerTest, DoseCodeKeys)
{
    struct Case {
        const char* what;
        const char* params;
        std::uint8_t preset, postpay, amount;
    };
    const Case cases[] = {
        {"defaults", "", 0x50, 0x50, 0x50},
        {"pi carries the other two", "pi:51", 0x51, 0x51, 0x51},
        {"each its own", "pi:51;ppi:4a;api:7F", 0x51, 0x4A, 0x7F},
        {"a bad value keeps its default", "pi:zz;ppi:123", 0x50, 0x50, 0x50},
    };
    for (const Case& c : cases) {
        TSankiPumpDriver driver(nullptr, c.params);
        PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        auto* t = static_cast<TSankiPumpController*>(driver.CreateController(desc));
        EXPECT_EQ(t->PresetCode, c.preset) << c.what;
        EXPECT_EQ(t->PostpayCode, c.postpay) << c.what;
        EXPECT_EQ(t->AmountCode, c.amount) << c.what;
        // The flags are the same in every row: the code keys must not touch them.
        EXPECT_EQ(t->Capabilities, 0x2031u) << c.what;
        // Sides is indexed from zero, so entry 0 belongs to nozzle 1.
        EXPECT_EQ(t->Connection()->Sides[0], 1) << c.what;
    }
}

}  // namespace
}  // namespace pumps::sanki
