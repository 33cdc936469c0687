/*
 * Runs a pump inside a small test station and checks that its sales, counter, tank, controller
 * requests, reservation and job data stay in step with the forecourt around it. A sale enters
 * through RegisterSale and spreads from the pump's totals to its tank, its product and the shift
 * totals; UnregisterSale takes it back. Controller state is written into the fake controller's
 * status, and once the controller is attached a change is followed by UpdateStatus so that the
 * pump takes it over. Table tests build a new station for each row, so no totals carry over. A
 * DialogRecorder has to exist before the call whose message box it should catch, and keeps it as
 * "text|title".
 */
#include <gtest/gtest.h>

#include "devices/pumps/tests/forecourt_test_support.h"
#include "platform/rtl/exceptions.h"

using namespace pumps;
using namespace pumps::testing;

// Each row books 10 l for 500 under one payment kind and lists where the volume must appear.
// Overflow booked as cash shows in both Realization and OverflowAmount, yet the full realization
// stays 10, so the overflow is a part of the cash volume and not an addition to it.
TEST(PumpTest, SaleRunsThroughPumpTankAndProduct)
{
    struct Row {
        const char* name;
        std::int32_t kind;
        double pumpCash, pumpCashless, measurer, overflow, cashlessOverflow;
        double tankRemainder, productRemainder;
        // Cash uses key 0 as a real entry, so 0 could not mark "none". A coupon keeps its own
        // number, 5, while list account 0x20000005 is gathered under 0x20000000 without its low
        // part.
        std::int32_t productKey;  // 1: no realization entry
        double shiftCash, shiftCashless, shiftMeasurer;
    } rows[] = {
        {"cash", 0, 10, 0, 0, 0, 0, 990, -10, 0, 10, 0, 0},
        {"overflow booked as cash", -1, 10, 0, 0, 10, 0, 990, -10, 0, 10, 0, 0},
        {"coupon", 5, 0, 10, 0, 0, 0, 990, -10, 5, 0, 10, 0},
        {"list account", 0x20000005, 0, 10, 0, 0, 0, 990, -10, 0x20000000, 0, 10, 0},
        {"measurer output touches the measurer total only", kPayMeasurer, 0, 0, 10, 0, 0, 1000, 0, 1, 0, 0, 10},
        {"cashless overflow", kPayCashlessOverflow, 0, 0, 0, 10, 10, 1000, 0, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        TPump* pump = st.Simple();
        TTank* tank = st.fc.tanks.Find(1);
        TProductState* product = st.fc.products.Find(1);
        // Only the tank gets a starting stock. The product starts at 0, so the same sale leaves
        // 990 in the tank and -10 on the product.
        tank->Remainder = 1000;
        pump->RegisterSale(Sale(10, 500, r.kind), 1);
        EXPECT_EQ(pump->Realization, r.pumpCash);
        EXPECT_EQ(pump->CashlessRealization, r.pumpCashless);
        EXPECT_EQ(pump->MeasurerOutput, r.measurer);
        EXPECT_EQ(pump->OverflowAmount, r.overflow);
        EXPECT_EQ(pump->CashlessOverflowAmount, r.cashlessOverflow);
        EXPECT_EQ(pump->TotalMl, 10000);
        EXPECT_EQ(pump->GetFullRealization(), 10);
        EXPECT_EQ(tank->Remainder, r.tankRemainder);
        EXPECT_EQ(product->Remainder, r.productRemainder);
        if (r.productKey == 1) {
            EXPECT_EQ(product->RealizationMap().Count(), 0u);
        } else {
            ASSERT_NE(product->RealizationMap().Find(r.productKey), nullptr);
            EXPECT_EQ(product->RealizationMap().Find(r.productKey)->volume, 10);
        }
        EXPECT_EQ(pump->Shift.cashVolume, r.shiftCash);
        EXPECT_EQ(pump->Shift.cashlessVolume, r.shiftCashless);
        EXPECT_EQ(pump->Shift.measurerVolume, r.shiftMeasurer);
        // Taking back the same sale must restore every total. The product's entry for the payment
        // kind has to disappear as well, not remain with a volume of zero.
        pump->UnregisterSale(Sale(10, 500, r.kind), 1);
        EXPECT_EQ(pump->TotalMl, 0);
        EXPECT_EQ(pump->GetFullRealization(), 0);
        EXPECT_EQ(tank->Remainder, 1000);
        EXPECT_EQ(product->RealizationMap().Count(), 0u);
        EXPECT_FALSE(HasShiftTotals(*pump));
    }
}

// The shift records carry the cash and the cashless volume apart and their
// readers add the two: a volume that held both counted the cashless twice.
TEST(PumpTest, ShiftFiguresKeepTheCashAndTheCashlessVolumeApart)
{
    Station st;
    TPump* pump = st.Simple();
    pump->RegisterSale(Sale(4, 200, 0), 1);
    pump->RegisterSale(Sale(3, 150, 0x20000005), 1);
    // Pump, tank and product each build their own figures, so the split is checked at all three
    // levels.
    const data::TOutputFigures figures[] = {pump->Figures().output, st.fc.tanks.Find(1)->Figures().output,
                                            st.fc.products.Find(1)->Figures().output};
    for (const data::TOutputFigures& f : figures) {
        // Of the 7 l sold, volume holds only the 4 l paid in cash and cashless the other 3 l. The
        // money is not split: 200 + 150 = 350.
        EXPECT_EQ(f.volume, 4);
        EXPECT_EQ(f.cashless, 3);
        EXPECT_EQ(f.sum, rtl::Currency::FromInt(350));
    }
}

TEST(PumpTest, ReplayStopsAtThePumpAndOtherWorkstationsSkipTheShift)
{
    Station st;
    TPump* pump = st.Simple();
    // While sales are replayed the pump books the sale, but its tank and product stay untouched.
    // The shift volume of 4 checked further down shows that the replayed sale still counts for the
    // shift.
    st.fc.replayingSales = true;
    pump->RegisterSale(Sale(4, 200, 0), 1);
    st.fc.replayingSales = false;
    EXPECT_EQ(pump->Realization, 4);
    EXPECT_EQ(st.fc.tanks.Find(1)->Realization, 0);
    EXPECT_EQ(st.fc.products.Find(1)->Realization, 0);

    // The second argument is the workstation. This sale reaches the tank, which now shows 3, but
    // the shift volume stays at 4 instead of rising to 7.
    pump->RegisterSale(Sale(3, 150, 0), 2);
    EXPECT_EQ(pump->Shift.cashVolume, 4) << "a sale of workstation 2 is not in this shift's totals";
    EXPECT_EQ(st.fc.tanks.Find(1)->Realization, 3);
}

TEST(PumpTest, ShiftTotalsAtFullPrice)
{
    Station st;
    TPump* pump = st.Simple();
    // The customer pays 480 for 10 l whose full price is 50 each, so the shift must keep 480 as
    // the money taken and 10 * 50 = 500 as the full-price value. Kind -3 counts as cash and also
    // as special cash volume.
    TSaleRecord sale = Sale(10, 480, -3);
    sale.fullPrice = 50;
    pump->RegisterSale(sale, 1);
    EXPECT_EQ(pump->Shift.cashMoney, Currency::FromInt(480));
    EXPECT_EQ(pump->Shift.cashMoneyFullPrice, Currency::FromInt(500));
    EXPECT_EQ(pump->Shift.specialCashVolume, 10);
    EXPECT_TRUE(HasShiftTotals(*pump));
    // The reset clears the pump's running total in millilitres together with the shift totals.
    pump->ResetRealization();
    EXPECT_FALSE(HasShiftTotals(*pump));
    EXPECT_EQ(pump->TotalMl, 0);
}

// Pins the stored layout byte by byte, because a changed order or width would make saved data
// unreadable. Currency is stored as a 64-bit count of ten-thousandths, so 100 becomes 1000000.
TEST(PumpTest, RealizationStreamBytesAndRoundTrip)
{
    Station st;
    TPump* pump = st.Simple();
    pump->RegisterSale(Sale(2, 100, -1), 1);
    pump->RegisterSale(Sale(1.5, 0, kPayMeasurer), 1);
    rtl::TMemoryStream s;
    pump->SaveRealization(s);
    ASSERT_EQ(s.Size(), 64) << "eight 8-byte items";
    s.Seek(0, rtl::SeekOrigin::Begin);
    EXPECT_EQ(s.ReadI64(), 1000000) << "RealizationCost in ten-thousandths";
    // Offset 40 is the start of the sixth item, five items of 8 bytes in. The three reads that
    // follow run through to the end at 64.
    s.Seek(40, rtl::SeekOrigin::Begin);
    EXPECT_EQ(s.ReadDouble(), 2) << "OverflowAmount";
    EXPECT_EQ(s.ReadI64(), 1000000) << "OverflowCost in ten-thousandths";
    EXPECT_EQ(s.ReadDouble(), 1.5) << "MeasurerOutput";

    // The copy has had no sales of its own, so the values compared below can only come from the
    // stream.
    TPump copy(st.fc, nullptr, 1, 9, 9, 1);
    s.Seek(0, rtl::SeekOrigin::Begin);
    copy.LoadRealization(s);
    EXPECT_EQ(copy.RealizationCost, pump->RealizationCost);
    EXPECT_EQ(copy.Realization, 2);
    EXPECT_EQ(copy.OverflowQuantity(), 2);
    EXPECT_EQ(copy.OverflowCost, Currency::FromInt(100));
    EXPECT_EQ(copy.MeasurerOutput, 1.5);
    // Addresses are compared, not values: the accessor must hand out the field itself, so that a
    // write through it reaches the pump.
    EXPECT_EQ(&copy.CashlessOverflowQuantity(), &copy.CashlessOverflowAmount);
}

// The counter is the initial value plus the volume sold, wrapped at 10 to the power of its digits
// in litres. With 5 digits, 99999 + 2 = 100001 wraps to 1 l; with 7 digits, 0 - 2 becomes 10000000
// - 2 = 9999998. The text shows whole litres, so 123.5 reads 124 while the millilitre value stays
// exact.
TEST(PumpTest, CountersWrapAtTheirDigits)
{
    struct Row {
        const char* name;
        std::int32_t digits;
        double initial, sold;
        std::int64_t counterMl;
        const char* text;
    } rows[] = {
        {"inside the range, shown rounded", 7, 100, 23.5, 123500, "0000124"},
        {"below half a litre rounds down", 7, 100, 23.4, 123400, "0000123"},
        {"7 digits wrap at 10 000 000 l", 7, 9999990, 20, 10000, "0000010"},
        {"0 digits count as 7", 0, 9999990, 20, 10000, "0000010"},
        {"a negative counter reads from the top", 7, 0, -2, 9999998000, "9999998"},
        {"5 digits", 5, 99999, 2, 1000, "00001"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        TPump* pump = st.Simple();
        pump->SetCounterDigits(r.digits);
        pump->InitialCounter = r.initial;
        // A negative volume is taken back as a positive sale that was never booked, which brings
        // the total below zero.
        if (r.sold > 0)
            pump->RegisterSale(Sale(r.sold, 0, 0), 1);
        else
            pump->UnregisterSale(Sale(-r.sold, 0, 0), 1);
        EXPECT_EQ(pump->GetCounterMl(), r.counterMl);
        EXPECT_EQ(pump->FormatCounter(), r.text);
    }
}

TEST(PumpTest, PendingCounterAndOffset)
{
    Station st;
    TPump* pump = st.Simple();
    FakeController c;
    c.status.counterState = pcsReady;
    c.status.totaliser = 5000;
    pump->SetController(&c);
    pump->SetCounterDigits(7);
    std::int64_t value = 0;
    // The offset is returned in whole litres: the target 2000 ml less the totaliser's 5000 ml is
    // -3000 ml, so -3. The pending counter is then the totaliser plus this offset, again 2000.
    EXPECT_EQ(pump->AdjustCounterOffset(2000), -3);
    ASSERT_TRUE(pump->GetPendingCounter(value, true));
    EXPECT_EQ(value, 2000);
    // The totaliser now lies below the offset: 1000 - 3000 = -2000 ml. Seven digits wrap at
    // 10000000000 ml, which gives 9999998000.
    c.status.totaliser = 1000;
    pump->UpdateStatus();
    ASSERT_TRUE(pump->GetPendingCounter(value, true));
    EXPECT_EQ(value, 9999998000) << "a negative offset stays in range";
    // While the totaliser is still being acquired there is no counter to offer, so the call
    // reports false.
    c.status.counterState = pcsAcquiring;
    pump->UpdateStatus();
    EXPECT_FALSE(pump->GetPendingCounter(value, false));
}

// The limit is on the size of the correction, with or without a sign. -2147483648 would still fit
// a signed 32-bit number, but it is refused just like +2147483648, and then neither a row nor the
// cumulative change is written.
TEST(PumpTest, CounterCorrections)
{
    struct Row {
        const char* name;
        std::int64_t ml;
        bool booked;
        double cumulative;
        const char* box;
    } rows[] = {
        {"the largest correction", 2147483647, true, 2147483.647, ""},
        {"2147483648 ml is refused", 2147483648LL, false, 0, "Слишком большая величина коррекции счетчика.|Ошибка"},
        {"-2147483648 ml is refused", -2147483648LL, false, 0, "Слишком большая величина коррекции счетчика.|Ошибка"},
        {"an ordinary one", 1500, true, 1.5, ""},
    };
    struct Rows : IPumpOutputRows {
        std::vector<std::pair<std::int32_t, std::int32_t>> booked;
        bool refuse = false;
        void WriteOutputRow(const TOutputRow& r) override
        {
            // Throws before the row is recorded, so the list holds only rows that were accepted.
            if (refuse) throw std::runtime_error("disk full");
            EXPECT_EQ(r.accountId, 0) << "no job's account on a correction";
            EXPECT_EQ(r.extra, 0) << "no job's coupons on a correction";
            booked.emplace_back(r.paymentKind, r.ml);
        }
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DialogRecorder dialogs;
        Station st;
        Rows out;
        st.fc.services.outputRows = &out;
        TPump* pump = st.Simple();
        pump->BookCounterCorrection(0, r.ml);
        EXPECT_EQ(out.booked.size(), r.booked ? 1u : 0u);
        EXPECT_DOUBLE_EQ(st.data.pumpStat[1].AsFloat("CumulativeCounterChange"), r.cumulative);
        if (*r.box) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0], r.box);
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
        }
    }
    {
        SCOPED_TRACE("a negative correction without cash in the drawer");
        DialogRecorder dialogs;
        Station st;
        Rows out;
        st.fc.services.outputRows = &out;
        TPump* pump = st.Simple();
        // One unit short of the 100.00 that has to be paid back. The correction must stop before
        // any row is written; exactly 100, set below, is enough.
        st.data.shiftCash = Currency::FromInt(99);
        EXPECT_THROW(pump->CorrectCounter(true, -2000), rtl::EAbort) << "2 l at 50.00 need 100.00";
        EXPECT_TRUE(out.booked.empty());
        st.data.shiftCash = Currency::FromInt(100);
        pump->Job.AccountId = 55;  // a job that runs meanwhile
        pump->Job.CouponCount = 3;
        const std::int64_t counter = pump->GetCounterMl();
        // Both corrections move the counter, -2000 + 300 = -1700 ml, but only the first enters the
        // cumulative change, which therefore stands at -2 l. The expected counter is wrapped
        // because it may fall below zero.
        pump->CorrectCounter(true, -2000);
        pump->CorrectCounterNoCash(300);
        EXPECT_EQ(out.booked, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, -2000}, {kPayMeasurer, 300}}));
        EXPECT_DOUBLE_EQ(st.data.pumpStat[1].AsFloat("CumulativeCounterChange"), -2) << "measurer kinds not counted";
        EXPECT_EQ(pump->GetCounterMl(), pump->WrapCounter(counter - 1700)) << "the counter follows its corrections";

        SCOPED_TRACE("a refused row books nothing of the correction");
        // The failure of the row has to come before the counter and the statistics change. It ends
        // in a message box and does not reach the caller as an exception.
        out.refuse = true;
        pump->CorrectCounter(false, 1000);
        EXPECT_EQ(out.booked.size(), 2u);
        EXPECT_DOUBLE_EQ(st.data.pumpStat[1].AsFloat("CumulativeCounterChange"), -2);
        EXPECT_EQ(pump->GetCounterMl(), pump->WrapCounter(counter - 1700));
        EXPECT_EQ(dialogs.shown.back(), "disk full.|Ошибка");
    }
}

TEST(PumpTest, TankBindingAndSwitching)
{
    DialogRecorder dialogs;
    Station st;
    // Tanks 1 and 2 hold the same product and tank 3 another one at price 60, so one switch keeps
    // the price and the other changes it.
    st.Product(1);
    st.Product(2, 60);
    st.Tank(1, 1);
    st.Tank(2, 1);
    st.Tank(3, 2);
    TPump* pump = st.Pump(1, 1);
    FakeController c;
    pump->SetController(&c);
    try {
        // An unknown tank must be refused before the binding changes, so the pump is still on tank
        // 1 afterwards.
        pump->SetTankNo(9);
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Не найден резервуар №9 для ТРК №1");
    }
    EXPECT_EQ(pump->TankNo(), 1);

    // With the pump delivering fuel, a real change of tank is refused with a message and EAbort,
    // whereas asking for the current tank returns before that check.
    c.status.state = psOutput;
    pump->UpdateStatus();
    pump->SwitchTank(1);
    EXPECT_TRUE(dialogs.shown.empty()) << "the same tank does nothing, even while fuelling";
    EXPECT_TRUE(st.data.writes.empty());
    EXPECT_THROW(pump->SwitchTank(2), rtl::EAbort);
    EXPECT_EQ(dialogs.shown.back(), "Переключение резервуара на ТРК №1 в данный момент невозможно.|Ошибка");
    EXPECT_EQ(pump->TankNo(), 1);

    c.status.state = psIdle;
    pump->UpdateStatus();
    // Puts the pump on tank 1's list of connected pumps, so that the switch has an entry to move
    // from one tank to the other.
    pump->AttachToTank();
    pump->SwitchTank(2);
    EXPECT_EQ(pump->TankNo(), 2);
    EXPECT_EQ(st.data.pumpStat[1].AsInt("TankNo"), 2);
    EXPECT_TRUE(c.requests.empty()) << "same product: no price sent";
    EXPECT_TRUE(st.fc.tanks.Find(1)->ConnectedPumps().empty());
    EXPECT_EQ(st.fc.tanks.Find(2)->ConnectedPumps().size(), 1u);
    pump->SwitchTank(3);
    EXPECT_EQ(c.requests, (std::vector<std::uint8_t>{prSetPrice})) << "a new product sends its price";
    EXPECT_EQ(pump->GetPrice(), Currency::FromInt(60));
}

TEST(PumpTest, ControllerViewAndRequests)
{
    Station st;
    TPump* pump = st.Simple();
    st.fc.tanks.Find(1)->ManualDensity = 0.75;
    FakeController c;
    c.SetPrice(Currency::FromInt(50));
    // Setting up the fake's price may leave a request in its list. Clearing it makes sure that the
    // checks below see only what the pump posts.
    c.requests.clear();
    pump->SetController(&c);
    pump->SetCtlPrice(Currency::FromInt(50));
    EXPECT_TRUE(c.requests.empty()) << "the controller's own price posts nothing";
    pump->SetCtlPrice(Currency::FromDouble(50.1));
    EXPECT_EQ(c.requests, (std::vector<std::uint8_t>{prSetPrice}));

    c.status.state = psOutput;
    // With this capability bit the controller's figure is taken as a mass, so the volume is 750 /
    // 0.75 = 1000. The raw figure is kept beside the converted one.
    c.status.capabilities = 0x00002;
    c.status.dispensed = 750;
    pump->UpdateStatus();
    EXPECT_EQ(pump->GetOutputSoFar(), 1000) << "a mass of 750 at density 0.75";
    EXPECT_TRUE(pump->DensityApplied);
    EXPECT_EQ(pump->RawOutput, 750);
    EXPECT_EQ(pump->LastOutput, 1000);

    c.requests.clear();
    // Without the pause capability, Pause falls back to a stop request. With it, the same call
    // posts a real pause, and the list below shows the two in that order.
    c.status.capabilities = 0;
    pump->UpdateStatus();
    pump->Pause();
    c.status.capabilities = kCapPause;
    pump->UpdateStatus();
    pump->Pause();
    EXPECT_EQ(c.requests, (std::vector<std::uint8_t>{prStop, prPause}));
    EXPECT_TRUE(pump->OperatorStop);
}

// The display byte starts at 1 here and the flags add to it: 0x0040 adds 2, 0x0080 adds 4. For
// 0x0480 that makes 1 + 4 + 0x20 = 0x25. Where two flags compete, as in 0x00C0 or 0x0300, the
// higher one alone counts.
TEST(PumpTest, StatusQueries)
{
    struct Row {
        const char* name;
        std::uint16_t flags;
        std::uint8_t display;
        std::uint8_t nozzle;
    } rows[] = {
        {"nothing set", 0, 1, nsDown},
        {"nozzle lifted", 0x0001, 1, nsUp},
        {"nozzle must go down wins", 0x0003, 1, nsMustDown},
        {"indicator 0x0040", 0x0040, 3, nsDown},
        {"indicator 0x0080 wins over 0x0040", 0x00C0, 5, nsDown},
        {"0x0100 adds 8", 0x0100, 9, nsDown},
        {"0x0200 adds 0x10 instead", 0x0300, 0x11, nsDown},
        {"0x0400 adds 0x20", 0x0480, 0x25, nsDown},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        TPump* pump = st.Simple();
        FakeController c;
        c.status.flags = r.flags;
        pump->SetController(&c);
        // Converted to int because an unsigned char would be printed as a character if the check
        // failed.
        EXPECT_EQ(int(MakeStatusFlags(pump->Status())), int(r.display));
        EXPECT_EQ(int(pump->GetNozzleState()), int(r.nozzle));
    }
}

TEST(PumpTest, ReservationOwners)
{
    Station st;
    st.fc.site.wsid = 2;
    TPump* pump = st.Simple();
    FakeController c;
    pump->SetController(&c);
    // A free pump belongs to this workstation only while a shift is open here; opening the shift
    // below turns the same pump into an orphan it may take.
    EXPECT_FALSE(pump->IsMine()) << "nobody holds it and no shift is open";
    st.fc.site.shiftOpen = true;
    EXPECT_TRUE(pump->IsOrphanHere());
    EXPECT_TRUE(pump->Capture(false));
    EXPECT_TRUE(pump->IsCapturedByMe());
    pump->ReleaseCapture();
    // A reservation for a client is released with the same number. It has to be gone before the
    // next owner is tried.
    EXPECT_TRUE(pump->CaptureFor(7));
    EXPECT_TRUE(pump->IsCapturedBy(7));
    EXPECT_FALSE(pump->IsCapturedByOther()) << "a terminal client is no workstation";
    pump->ReleaseFor(7);
    // Owner 3 differs from this workstation's number 2, so the pump counts as held elsewhere and
    // the capture fails with a message, not an exception.
    c.status.owner = 3;
    pump->UpdateStatus();
    EXPECT_TRUE(pump->IsCapturedByOther());
    DialogRecorder dialogs;
    EXPECT_FALSE(pump->Capture(true));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "ТРК занята на другом рабочем месте.|Ошибка");
}

TEST(PumpTest, PropertiesByName)
{
    Station st;
    TPump* pump = st.Simple();
    // Gives the statistics row a column that the pump itself does not know. The lookup tries such
    // names there, and a name found nowhere comes back as a marker text instead of an exception.
    // Upper and lower case make no difference, as PRICE shows.
    st.data.pumpStat[1] = TDataRow{{"Extra", 2.5}};
    EXPECT_EQ(pump->GetPropertyValue("SideNumber").IntValue(), 1);
    EXPECT_EQ(pump->GetPropertyValue("PRICE").CurrencyValue(), Currency::FromInt(50));
    EXPECT_EQ(pump->GetPropertyValue("Extra").FloatValue(), 2.5);
    EXPECT_EQ(pump->GetPropertyValue("Nonsense").StrValue(), "<UNKNOWN PROP:Nonsense>");
    EXPECT_EQ(pump->GetProductName(), "АИ-1");
    EXPECT_EQ(pump->GetTitle(), "TРК 1/АИ-1");
    // Without a fuelling point this pump has no product to name, so the request raises an
    // exception, and it must not create fuelling point 5 either.
    TPump bare(st.fc, nullptr, 5, 5, 5, 1);
    try {
        bare.GetProductName();
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "GetProductName is not implemented");
    }
    EXPECT_TRUE(st.fc.fuelingPoints.Find(5) == nullptr) << "a pump without a fuelling point joins none";
}

TEST(PumpTest, NeutralJob)
{
    Station st;
    TPump* pump = st.Simple();
    EXPECT_EQ(pump->Job.PaymentKind, 0);
    EXPECT_EQ(pump->Job.TerminalId, -1);
    EXPECT_EQ(pump->Job.StopReason, 1);
    ASSERT_TRUE(pump->Job.Discounts);
    EXPECT_EQ(pump->Job.Discounts->Count(), 0);
    // The first call draws the id and copies it into the four operation records, while later calls
    // return the same one. Records with differing ids could no longer be matched to one job.
    const std::int64_t id = pump->GetJobId();
    EXPECT_GT(id, 0);
    EXPECT_EQ(pump->GetJobId(), id) << "drawn once";
    for (const terminals::TOpData* op :
         {&pump->Job.OpCardData, &pump->Job.BonusOpData, &pump->Job.SavedOpData, &pump->Job.CashCardOpData})
        EXPECT_EQ(op->OperationID, id) << "every operation record of the job carries its id";
    // The neutral payment kind depends on the workplace: type 8 goes back to wholesale instead of
    // 0. Clearing also drops the job id from the operation records, so the next job cannot inherit
    // it.
    st.fc.site.workplaceType = 8;
    pump->PaymentText = "1234";
    pump->ClearJob();
    EXPECT_EQ(pump->Job.PaymentKind, kPayWholesale);
    EXPECT_EQ(pump->Job.JobId, 0);
    EXPECT_TRUE(pump->PaymentText.empty());
    EXPECT_EQ(pump->Job.OpCardData.OperationID, 0);
    EXPECT_EQ(pump->Job.SavedOpData.TermID, -1);
}

TEST(PumpTest, EcrSections)
{
    Station st;
    TPump* pump = st.Simple();
    // Kinds of zero or below use the cash section. A coupon uses its own section, 7 for coupon 5,
    // unless that is 0 as for coupon 6, which falls back to the cashless default of 2. The large
    // account kinds below get the default too.
    pump->CashEcrSection = 1;
    pump->DefaultCashlessEcrSection = 2;
    st.data.coupons[5].ecrSection = 7;
    st.data.coupons[6].ecrSection = 0;
    EXPECT_EQ(pump->GetEcrSection(-3, -1), 1);
    EXPECT_EQ(pump->GetEcrSection(0, -1), 1);
    EXPECT_EQ(pump->GetEcrSection(5, -1), 7);
    EXPECT_EQ(pump->GetEcrSection(6, -1), 2);
    EXPECT_EQ(pump->GetEcrSection(0x50000001, 1), 2) << "no section from the card manager";
    EXPECT_EQ(pump->GetEcrSection(0x20000000, -1), 2);
}

// Three nozzles stand together and the first is to be activated. psIdle counts as active, while
// psInactive and psDisabled do not, so only idle neighbours receive a deactivation. A neighbour
// owned by another workstation blocks everything: the answer is false and not even the first
// controller gets a request.
TEST(PumpTest, ActivationOnTheMainComputer)
{
    using R = std::vector<std::uint8_t>;
    struct Row {
        const char* name;
        std::uint8_t state2, state3;
        std::int32_t owner2;
        bool mainComputer;
        bool answer;
        R r1, r2, r3;
    } rows[] = {
        {"one other nozzle active: it hands over",
         psIdle,
         psInactive,
         -1,
         true,
         true,
         {prActivate},
         {prDeactivate},
         {}},
        {"two others active: both deactivated, then alone",
         psIdle,
         psIdle,
         -1,
         true,
         true,
         {prActivate},
         {prDeactivate},
         {prDeactivate}},
        {"none active: alone", psInactive, psDisabled, -1, true, true, {prActivate}, {}, {}},
        {"a nozzle held by another workstation: nothing", psIdle, psInactive, 5, true, false, {}, {}, {}},
        {"an auxiliary workstation asks the main one", psIdle, psInactive, -1, false, true, {}, {}, {}},
    };
    // Only the selection is expected to travel over the link, so it is recorded, and a request to
    // stop all pumps fails the test.
    struct Link : IForecourtLink {
        std::vector<std::int32_t> selected;
        bool CaptureTank(std::int32_t, std::int32_t) override { return false; }
        void ReleaseTank(std::int32_t, std::int32_t) override {}
        void SelectPump(std::int32_t p) override { selected.push_back(p); }
        void StopAllPumps() override { ADD_FAILURE() << "no stop asked here"; }
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Station st;
        st.fc.site.mainComputer = r.mainComputer;
        // A station is either the main computer or a client of it, so the two switches are set as
        // opposites.
        st.fc.site.linkClient = !r.mainComputer;
        Link link;
        st.fc.services.link = &link;
        st.Product(1);
        st.Tank(1, 1);
        FakeController c1, c2, c3;
        c1.status.state = psInactive;
        c2.status.state = r.state2;
        c2.status.owner = r.owner2;
        c3.status.state = r.state3;
        TPump* p1 = st.Pump(1, 1, 1, 1);
        p1->SetController(&c1);
        st.Pump(2, 1, 1, 2)->SetController(&c2);
        st.Pump(3, 1, 1, 3)->SetController(&c3);
        EXPECT_EQ(p1->Activate(1), r.answer);
        EXPECT_EQ(c1.requests, r.r1);
        EXPECT_EQ(c2.requests, r.r2);
        EXPECT_EQ(c3.requests, r.r3);
        // The auxiliary workstation passes on the pump number and answers true although its own
        // controllers received nothing. On the main computer the link must stay unused.
        EXPECT_EQ(link.selected, r.mainComputer ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{1});
    }
}
