// The IFSF pump driver and controller base: addresses mapped onto fuelling
// points and nozzles, dispenser drivers shared per node and freed with
// their last controller, the transaction group byte, the lifted nozzle and
// the totaliser read.
#include "devices/pumps/ifsf_pump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "devices/pumps/lon_adapter.h"

namespace pumps {
namespace {

// Adds only a class record, a dose limit and a plain controller; the behaviour under test comes
// from the base classes.
class TestIfsfDriver : public TIFSFPumpDriver {
public:
    using TIFSFPumpDriver::TIFSFPumpDriver;
    // Defined after CreateTestDriver, whose address it stores, while that function in turn needs
    // this class to be complete.
    static const PumpDriverClass kClass;
    const PumpDriverClass& Class() const override { return kClass; }
    Millilitres GetMaxDose() override { return Millilitres(999990); }
    std::unique_ptr<TIfsfPumpController> NewController(const PumpControllerDesc&) override
    {
        // The description is not used here. The controller gets its side and address afterwards,
        // within CreateController.
        return std::make_unique<TIfsfPumpController>(this);
    }
};

std::unique_ptr<TPumpDriver> CreateTestDriver(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TestIfsfDriver>(port, params);
}
const PumpDriverClass TestIfsfDriver::kClass{"TestIfsfDriver", &CreateTestDriver};

// The cast holds because NewController builds this very type. The pointer is borrowed: a
// controller ends through RemoveController or with its driver, and the tests never delete it.
TIfsfPumpController* Make(TIFSFPumpDriver& d, int side, int address)
{
    PumpControllerDesc desc;
    desc.number = address;
    desc.fuelingPoint = side;
    desc.address = address;
    return static_cast<TIfsfPumpController*>(d.CreateController(desc));
}

TEST(IfsfPumpTest, AddressesAndIdentities)
{
    struct Row {
        int side;
        int address;
        int fp;
        int nozzle;
        int mask;
        const char* ident;
        int nozzleAddress3;
    };
    // The tens digit of the address is the fuelling point and the units digit the nozzle. The mask
    // is bit nozzle - 1, so 48 gives point 4, nozzle 8 and mask 0x80, while nozzle 0 has an empty
    // mask. NozzleAddress(3) keeps the tens digit: 43.
    const Row rows[] = {
        {5, 23, 2, 3, 0x04, "5.2.3", 23},
        {6, 11, 1, 1, 0x01, "6.1.1", 13},
        {7, 48, 4, 8, 0x80, "7.4.8", 43},
        {8, 40, 4, 0, 0x00, "8.4.0", 43},
    };
    TestIfsfDriver d(nullptr, "");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ident);
        TIfsfPumpController* c = Make(d, r.side, r.address);
        EXPECT_EQ(c->GetFpNumber(), r.fp);
        EXPECT_EQ(c->GetNozzleNumber(), r.nozzle);
        EXPECT_EQ(c->NozzleMask(), r.mask);
        EXPECT_EQ(c->GetIdent(), r.ident);
        EXPECT_EQ(c->NozzleAddress(3), r.nozzleAddress3);
        EXPECT_EQ(c->GetFpState(), 254) << "not yet seen";
        c->SetFpState(2);
        EXPECT_EQ(c->GetFpState(), 2);
    }
    TIfsfPumpController loose(&d);
    EXPECT_EQ(loose.GetIdent(), "??.0.0");
    EXPECT_EQ(loose.GetFpState(), 254);
}

TEST(IfsfPumpTest, DispenserDriversPerNode)
{
    TestIfsfDriver d(nullptr, "dtn:2");
    // The first two share node 5 although they sit on fuelling points 1 and 2; the third is on
    // node 6. The node, together with the adapter, selects the dispenser driver, not the fuelling
    // point.
    TIfsfPumpController* a = Make(d, 5, 11);
    TIfsfPumpController* b = Make(d, 5, 23);
    TIfsfPumpController* c = Make(d, 6, 11);
    EXPECT_EQ(a->DspDriver, b->DspDriver) << "one node, one dispenser driver";
    EXPECT_NE(a->DspDriver, c->DspDriver);
    EXPECT_EQ(FindDspDriver(5, d.Adapter), a->DspDriver);
    EXPECT_EQ(a->DspDriver->Controllers.size(), 2u);
    EXPECT_EQ(DbAddressToHex(a->DspDriver->TrDb(1, 0)->Address), "21 20 00 02");
    // After this call the first pointer must not be used again, so the next check goes through the
    // second controller.
    d.RemoveController(a);
    EXPECT_EQ(FindDspDriver(5, d.Adapter), b->DspDriver) << "still used by the other nozzle";
    d.RemoveController(b);
    EXPECT_EQ(FindDspDriver(5, d.Adapter), nullptr) << "freed with its last controller";
    EXPECT_NE(FindDspDriver(6, d.Adapter), nullptr);

    // A bad dtn passes the constructor and shows only when a controller is created. The failed
    // creation must leave no dispenser driver registered for node 9.
    TestIfsfDriver bad(nullptr, "dtn:x");
    PumpControllerDesc desc;
    desc.fuelingPoint = 9;
    desc.address = 11;
    EXPECT_THROW(bad.CreateController(desc), core::EDriverError) << "dtn must be a whole number";
    EXPECT_EQ(FindDspDriver(9, bad.Adapter), nullptr);
}

TEST(IfsfPumpTest, DriverEndFreesItsDispenserDrivers)
{
    // Kept outside the block so that the same key can be looked up once the driver is gone. The
    // test itself never dereferences it.
    const TPcltaDriver* adapter = nullptr;
    {
        TestIfsfDriver d(nullptr, "");
        Make(d, 12, 11);
        adapter = d.Adapter;
        ASSERT_NE(FindDspDriver(12, adapter), nullptr);
    }
    EXPECT_EQ(FindDspDriver(12, adapter), nullptr);
}

TEST(IfsfPumpTest, LiftedNozzle)
{
    struct Row {
        int state;  // -1: not valid
        int address;
        int lifted;
    };
    // The state is a bit mask and the lowest set bit wins: 0x06 has bits 1 and 2 set, so nozzle 2
    // is lifted and the address is 10 + 2 = 12. The last row sits on fuelling point 2 while the
    // report goes to point 1, so it sees nothing.
    const Row rows[] = {{0x06, 11, 12}, {0x01, 11, 11}, {0x80, 11, 18}, {0x00, 11, 0}, {-1, 11, 0}, {0x06, 21, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        // A new driver for each row keeps the report of one row from reaching the next, the one
        // without a report above all.
        TestIfsfDriver d(nullptr, "");
        TIfsfPumpController* c = Make(d, 20, r.address);
        if (r.state >= 0) {
            const std::uint8_t v = static_cast<std::uint8_t>(r.state);
            // Element 21 is 0x15, the Log_Noz_State of the frame dumps.
            c->DspDriver->FpDb(1)->StoreReport(21, &v, 1);
        }
        EXPECT_EQ(c->GetLiftedNozzle(), r.lifted);
    }
}

TEST(IfsfPumpTest, TotaliserRead)
{
    TestIfsfDriver d(nullptr, "");
    TIfsfPumpController* c = Make(d, 21, 12);
    c->CounterState = pcsAcquiring;
    // Reading takes two calls: this one only marks the element as asked for and leaves the state
    // at acquiring; a call after the answer has been stored picks up the value.
    c->CounterRead();
    TDeviceDb* nozzle = c->DspDriver->NozzleDb(1, 2);
    ASSERT_NE(nozzle, nullptr);
    EXPECT_EQ(DbAddressToHex(nozzle->Address), "21 12");
    EXPECT_NE(nozzle->GetFlags(20) & kDbReadPending, 0u) << "asked for";
    EXPECT_EQ(c->CounterState, pcsAcquiring);
    TIfsfValue total;
    total.Real = 1.5;
    const auto wire = EncodeIfsfValue(total, idtLongVolume);
    nozzle->StoreAnswer(20, wire.data(), static_cast<int>(wire.size()));
    c->CounterRead();
    EXPECT_EQ(c->CounterState, pcsReady);
    // The wire value 1.5 is scaled by 1000 into the whole number 1500.
    EXPECT_EQ(c->Totaliser, 1500);
    EXPECT_FALSE(nozzle->IsValid(20)) << "the next reading asks again";

    c->CounterState = pcsAcquiring;
    // The element is invalid again and the state is back at acquiring, so only the missing link
    // holds back a new request.
    c->DspDriver->LinkFlags = 0;
    c->CounterRead();
    EXPECT_EQ(nozzle->GetFlags(20) & kDbReadPending, 0u) << "nothing asked without the link";
}

TEST(IfsfPumpTest, OpeningAnAdapterOfAnUnknownClassFails)
{
    TestIfsfDriver d(nullptr, "drv:NONE;dev:LON9");
    try {
        d.Open(0);
        ADD_FAILURE() << "a plain adapter cannot open";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_NE(std::string(e.what()).find("(неверно задан тип драйвера)"), std::string::npos) << e.what();
    }
    // The adapter outlives the failed opening. Only its name came from the parameters; address 2.1
    // and the one-byte domain 1 are defaults.
    ASSERT_NE(d.Adapter, nullptr);
    EXPECT_EQ(d.Adapter->DeviceName, "LON9");
    EXPECT_EQ(d.Adapter->Subnet, 2);
    EXPECT_EQ(d.Adapter->Node, 1);
    EXPECT_EQ(d.Adapter->DomainLength, 1);
    EXPECT_EQ(d.Adapter->DomainId[0], 1);
}

}  // namespace
}  // namespace pumps
