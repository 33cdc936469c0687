// The keys of the two LON drivers as their controllers take them, and the
// keys that refuse a controller rather than guess.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/drivers/lon/sb_lon_controller.h"
#include "devices/pumps/drivers/lon/tokheim_lon_controller.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_types.h"

namespace pumps::lon {
namespace {

PumpControllerDesc Desc()
{
    PumpControllerDesc desc;
    desc.number = 1;
    desc.fuelingPoint = 5;
    desc.address = 11;
    desc.nozzle = 1;
    return desc;
}

std::unique_ptr<TPumpDriver> Driver(int type, const std::string& params)
{
    ClearPumpDriverRegistry();
    RegisterPumpDrivers(kDriverInWorkstation);
    return CreatePumpDriver(type, nullptr, params);
}

TEST(LonParamsTest, SchedtBachmannKeys)
{
    struct Case {
        const char* params;
        double factor;
        std::uint32_t caps;
        bool perFp;
        bool keep;
        int closeAfter;
    };
    const Case cases[] = {
        {"", 1.0, 0x2231, true, false, 0},
        {"pf:0,5;dm", 0.5, 0x2031, true, false, 0},
        {"pf:0.01;nd;cpt:0", 0.01, 0x0231, false, true, 0},
        {"cpt:1;rpc", 1.0, 0x2231, true, false, 1},
        {"rpc:2;fix1", 1.0, 0x2231, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        auto d = Driver(34, c.params);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetMaxDose().ToInt32(), 999990);
        auto* ctl = dynamic_cast<TSBLonPumpController*>(d->CreateController(Desc()));
        ASSERT_NE(ctl, nullptr);
        EXPECT_DOUBLE_EQ(ctl->PriceFactor, c.factor);
        EXPECT_EQ(ctl->Capabilities, c.caps);
        EXPECT_EQ(ctl->FmPerFp, c.perFp);
        EXPECT_EQ(ctl->KeepPrevTransactions, c.keep);
        EXPECT_EQ(ctl->CloseAfterOutput, c.closeAfter);
        EXPECT_EQ(ctl->DspDriver->IgnoreFpStateReports, std::string(c.params).find("fix1") != std::string::npos);
        d->RemoveController(ctl);
    }
}

TEST(LonParamsTest, TokheimKeys)
{
    struct Case {
        const char* params;
        double factor;
        std::uint32_t caps;
        std::int32_t fillUp;
        int allowed;
        bool hasFm;
        int fmCount;
        bool keep;
        std::int64_t product;
        int mode;
    };
    const Case cases[] = {
        {"", 1.0, 0x30, 999990, -1, false, 0, false, 0, 1},
        {"am;pf:0.1", 0.1, 0x230, 999990, -1, false, 0, false, 0, 1},
        {"pm:10;pd:1000;pf:7", 0.01, 0x30, 999990, -1, false, 0, false, 0, 1},
        {"pd:0", 1.0, 0x30, 999990, -1, false, 0, false, 0, 1},
        {"an:03;ud:50000", 1.0, 0x30, 50000, 0x03, false, 0, false, 0, 1},
        {"an:zz;sfm;dct", 1.0, 0x30, 999990, 0xFF, true, 8, true, 0, 1},
        {"sfm:4;pi:3;fm:2", 1.0, 0x30, 999990, -1, true, 4, false, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        auto d = Driver(35, c.params);
        ASSERT_NE(d, nullptr);
        auto* ctl = dynamic_cast<TTokheimLonPumpController*>(d->CreateController(Desc()));
        ASSERT_NE(ctl, nullptr);
        EXPECT_DOUBLE_EQ(ctl->PriceFactor, c.factor);
        EXPECT_EQ(ctl->Capabilities, c.caps);
        EXPECT_EQ(ctl->FillUpVolume, c.fillUp);
        EXPECT_EQ(ctl->AllowedNozzles, c.allowed);
        EXPECT_EQ(ctl->HasFmCount, c.hasFm);
        EXPECT_EQ(ctl->FmCount, c.fmCount);
        EXPECT_EQ(ctl->KeepTransactions, c.keep);
        EXPECT_EQ(ctl->PriceProduct, c.product);
        EXPECT_EQ(ctl->PriceMode, c.mode);
        EXPECT_FALSE(ctl->DspDriver->IgnoreFpStateReports);
        d->RemoveController(ctl);
    }
}

// A factor or fill-up volume that is no number refuses the controller with
// the warning as its error; no prices go out scaled by a guess.
TEST(LonParamsTest, KeysThatAreNoNumberRefuseTheController)
{
    struct Case {
        int type;
        const char* params;
        const char* error;
    };
    const Case cases[] = {
        {34, "pf:abc", "5.11: Неверно задано значение параметра 'pf'"},
        {34, "pf:", "5.11: Неверно задано значение параметра 'pf'"},
        {35, "pf:1.2.3", "5.11: Неверно задано значение параметра 'pf'"},
        {35, "ud:1.5", "5.11: Неверно задано значение параметра 'ud'"},
        {35, "ud:x;pm:10", "5.11: Неверно задано значение параметра 'ud'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        auto d = Driver(c.type, c.params);
        ASSERT_NE(d, nullptr);
        try {
            d->CreateController(Desc());
            ADD_FAILURE() << "created";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_TRUE(d->Controllers().empty());
    }
    auto d = Driver(35, "pf:x;pm:2");
    EXPECT_NE(d->CreateController(Desc()), nullptr) << "pm replaces pf, whatever pf says";
}

}  // namespace
}  // namespace pumps::lon
