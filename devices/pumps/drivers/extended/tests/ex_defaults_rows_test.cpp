// The drivers on the extended controller as the driver table makes them:
// each type's defaults row (dose values and option flags), its maximum
// dose without mxd and its line defaults. PK-Electronics reads none of the
// common keys, so a parameter text that moves every other driver leaves
// its row as it is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/drivers/extended/ex_pump_controller.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::extended {
namespace {

// A scripted port that opens nothing.
class QuietPort : public pumps::testing::ScriptPort {
public:
    // Only the number is kept, so a test can open the driver without a device and then read the
    // line settings back from the port. -1 means Open was not called.
    void Open(std::int32_t number) override { opened = number; }
    int opened = -1;
};

// The result points into the table itself, so it is valid only as long as the table lives. A code
// without a row gives nullptr.
const PumpDriverRow* RowOf(int code)
{
    for (const auto& row : PumpDriverTable())
        if (row.code == code) return &row;
    return nullptr;
}

TEST(ExDefaultsRowsTest, EachTypeHasItsRowMaximumAndLine)
{
    // maxDose is the controller's limit and driverMax the driver's own answer without mxd. They
    // can differ: type 56 has 9999990 against 999000.
    struct Case {
        int type;
        std::int32_t quantum, minDose, minRest, maxDose;
        std::uint32_t flags;
        std::int64_t driverMax;
        int baud;
        std::uint8_t parity;  // kParityMark: the port's own is kept
    };
    const Case cases[] = {
        {56, 10, 1000, 1000, 9999990, 0x71, 999000, 9600, core::kParityOdd},
        {57, 10, 1000, 1000, 9999990, 0x2031, 9999990, 9600, core::kParityNone},
        {58, 10, 1000, 1000, 999990, 0x221, 999990, 4800, core::kParityMark},
        {59, 10, 1000, 1000, 999990, 0x221, 999990, 9600, core::kParityEven},
        {60, 10, 1000, 1000, 9999990, 0x2211, 9999990, 9600, core::kParityNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const PumpDriverRow* row = RowOf(c.type);
        ASSERT_NE(row, nullptr);
        QuietPort port;
        // COM numbers run from 96 to 100 here and from 116 to 120 in the next test, so no two of
        // these ports share one.
        port.SetComNumber(40 + c.type);
        // The port starts with settings that differ from the expected ones, 1200 baud, seven data
        // bits and two stop bits, so the checks after Open prove that the driver set them. Mark
        // parity is the exception: type 58 has to leave it as it was.
        port.SetBaudRate(1200);
        port.SetDataBits(7);
        port.SetParity(core::kParityMark);
        port.SetStopBits(core::kStopBitsTwo);
        auto driver = row->driverClass->create(&port, "");
        ASSERT_NE(driver, nullptr);
        PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        // The cast gives null if the row creates a controller outside the extended family, and the
        // assert stops before the fields are read.
        auto* t = dynamic_cast<TExPumpControllerLocal*>(driver->CreateController(desc));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->DoseQuantum, c.quantum);
        EXPECT_EQ(t->MinDose, c.minDose);
        EXPECT_EQ(t->MinRestDose, c.minRest);
        EXPECT_EQ(t->MaxDose, c.maxDose);
        EXPECT_EQ(t->Capabilities, c.flags);
        EXPECT_EQ(t->GetMaxDose().Count(), c.maxDose);
        EXPECT_EQ(driver->GetMaxDose().Count(), c.driverMax);
        driver->Open(3);
        EXPECT_EQ(port.opened, 3);
        EXPECT_EQ(port.BaudRate(), c.baud);
        EXPECT_EQ(port.DataBits(), 8);
        EXPECT_EQ(port.Parity(), c.parity);
        EXPECT_EQ(port.StopBits(), core::kStopBitsOne);
    }
}

TEST(ExDefaultsRowsTest, CommonKeysMoveEveryRowButPkElectronics)
{
    const struct {
        int type;
        bool keysRead;
    } cases[] = {{56, true}, {57, true}, {58, true}, {59, true}, {60, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        QuietPort port;
        port.SetComNumber(60 + c.type);
        // Each value differs from every row's default (quantum 10, minimum 1000, maximum 9999990
        // or 999990), so a key that was read always shows.
        auto driver = RowOf(c.type)->driverClass->create(&port, "dq:1000;msd:5000;mxd:40000;sc;in");
        PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        auto* t = dynamic_cast<TExPumpControllerLocal*>(driver->CreateController(desc));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->DoseQuantum, c.keysRead ? 1000 : 10);
        EXPECT_EQ(t->MinDose, c.keysRead ? 5000 : 1000);
        EXPECT_EQ(t->MaxDose, c.keysRead ? 40000 : 9999990);
        // Bit 0x0001, the fractions, is set in all five rows and dq:1000 clears it. A cleared bit
        // therefore means the keys were read; type 60 keeps it.
        EXPECT_EQ((t->Capabilities & 0x0001u) == 0, c.keysRead);
        EXPECT_EQ(t->InverseNozzle, c.keysRead);
    }
}

}  // namespace
}  // namespace pumps::extended
