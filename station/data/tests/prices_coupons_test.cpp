/*
 * Calls operations of the station data layer and compares their answers with what they leave
 * behind: table rows, event records, message boxes and the coupon file. The tests share the
 * AccountStore fixture, which gives them the data object through D(), the connection db_, the
 * boxes shown and the station folder. A test first prepares its rows or locks, then calls the
 * operation and checks the answer together with the side effects. The tank and coupon tests also
 * hold a resource themselves, to see what a failed attempt leaves.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "station/data/exclusive_file.h"
#include "station/data/tests/account_fixture.h"

namespace {

using accounttest::AccountStore;
using rtl::Currency;

TEST_F(AccountStore, PaymentTypeNames)
{
    // 42 is 0x2A, the low part of the id 0x2000002A below, so that row finds this account and its
    // long name shows the number.
    AddAccount(42, 0, 0, 0);
    struct Case {
        const char* name;
        std::int32_t id;
        const char* shortName;  // nullptr: no name
        const char* longName;
        const char* reportName;
    } cases[] = {
        {"Cash", 0, "Наличные", "Наличные", "Физ. лицо (Нал)"},
        {"CashWithDiscount", -3, "Нал со скидкой", "Нал со скидкой", "Физ. лицо (Нал со скидкой)"},
        {"Overflow", -1, "ПЕРЕЛИВ", "ПЕРЕЛИВ", "ПЕРЕЛИВ"},
        {"CashlessOverflow", 0x10001, "ПЕРЕЛИВ", "ПЕРЕЛИВ", "ПЕРЕЛИВ"},
        {"Measurer", 0x10000, "Мерник", "Мерник", "Мерник"},
        {"ListAccount", 0x2000002A, "По ведомости", "Счет №42", "ООО <Ромашка>"},
        {"Sk", 0x40000007, "СК №7", "СК №7", "СК №7"},
        {"PetrolPlus", 0x50000001, "Petrol+", "Petrol+", "Petrol+"},
        {"UnnamedCardPayment", 0x50000002, "По карте", "По карте", "По карте"},
        {"HighestIdHasNoName", 0x7FFFFFFF, nullptr, nullptr, nullptr},
        {"BelowTheCodesHasNoName", -4, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preset text shows whether a call wrote anything: for an id without a name it has to
        // stay as it was. It is set again before each call, so that one result cannot pass for the
        // next.
        std::string text = "как было";
        EXPECT_EQ(D().GetPaymentTypeName(c.id, false, text), c.shortName != nullptr);
        EXPECT_EQ(text, c.shortName ? c.shortName : "как было");
        text = "как было";
        D().GetPaymentTypeName(c.id, true, text);
        EXPECT_EQ(text, c.longName ? c.longName : "как было");
        text = "как было";
        D().GetPaymentTypeReportName(c.id, 1, text);
        EXPECT_EQ(text, c.reportName ? c.reportName : "как было");
    }
}

TEST_F(AccountStore, PricesSentOnlyWhenChanged)
{
    // The price already loaded is written back to the table, so product 92 gives no difference,
    // and the later change of 95 has to be the only one reported.
    const Currency before = D().Forecourt().products.Find(92)->GetPrice();
    db_->Exec("UPDATE prodstat SET Price = ? WHERE ProductCode = 92", {before.ToDouble()});
    EXPECT_TRUE(D().LoadProductPrices().empty()) << "an unchanged price sends nothing";
    db_->Exec("UPDATE prodstat SET Price = 61.5 WHERE ProductCode = 95");
    EXPECT_EQ(D().LoadProductPrices(), (std::vector<std::int32_t>{95}));
    EXPECT_EQ(D().Forecourt().products.Find(95)->GetPrice(), Currency::FromDouble(61.5));
    EXPECT_EQ(Records(int(data::RecordType::ProductPriceChange)).size(), 1u);
}

TEST_F(AccountStore, TankLockRollsBackWhenAPumpIsBusy)
{
    std::vector<pumps::TPump*> pumpsOfTank;
    for (pumps::TPump* p : D().Forecourt().pumps.Items())
        if (p->TankNo() == 1)
            pumpsOfTank.push_back(p);
    ASSERT_GE(pumpsOfTank.size(), 2u);
    // Number 5 takes the second pump, so the first one is free to be captured before the lock
    // fails. The checks that follow cover what has to be undone: that pump, the tank and its
    // delivery mark.
    ASSERT_TRUE(pumpsOfTank[1]->CaptureFor(5)) << "taken by another workstation";
    EXPECT_FALSE(D().LockTankForDelivery(1, true));
    EXPECT_EQ(boxes_.Last(),
              "Не все ТРК, подключенные к резервуару №1 находятся в свободном состоянии. Прием НП невозможен.");
    EXPECT_FALSE(pumpsOfTank[0]->IsCapturedByMe()) << "the first pump released again";
    EXPECT_FALSE(D().Forecourt().tanks.Find(1)->IsCaptured());
    EXPECT_FALSE(D().Forecourt().tanks.Find(1)->FuelDeliveryInProgress);
    // The same number has to release the pump. The lock then succeeds, which shows that the failed
    // attempt left nothing held.
    pumpsOfTank[1]->ReleaseFor(5);
    EXPECT_TRUE(D().LockTankForDelivery(1, true));
    EXPECT_TRUE(D().Forecourt().tanks.Find(1)->FuelDeliveryInProgress);
    D().UnlockTankAfterDelivery(1);
    EXPECT_FALSE(D().Forecourt().tanks.Find(1)->IsCaptured());
}

// -1 asks for a new number: an empty table gives 1 and 1, and a stored MsrID of 4 gives 5. An id
// passed as 3 is kept, although the table already holds the record id 9.
TEST_F(AccountStore, FirstMeasurementIds)
{
    db_->Exec("DELETE FROM \"TankMeasurements\"");
    std::int32_t msr = -1, rec = -1;
    D().NewMeasurementIds(msr, rec);
    EXPECT_EQ(msr, 1);
    EXPECT_EQ(rec, 1);
    db_->Exec("INSERT INTO \"TankMeasurements\" (MsrID, MsrRecID, TankNo) VALUES (4, 9, 1)");
    msr = -1;
    rec = 3;
    D().NewMeasurementIds(msr, rec);
    EXPECT_EQ(msr, 5);
    EXPECT_EQ(rec, 3) << "a given id stays";
}

// The bytes of the last coupon differ within the number and within the series, so a wrong byte or
// field order would show in the file.
terminals::TCouponNumbersRecord ThreeCoupons()
{
    terminals::TCouponNumbersRecord coupons;
    coupons.Add(1001, 7);
    coupons.Add(1002, 7);
    coupons.Add(0x01020304, 0x0102);
    return coupons;
}

TEST_F(AccountStore, RedeemedCouponsAreAppendedAsSixByteRecords)
{
    core::EnableProgOpt(0x20010000);  // check redeemed coupons
    D().RegisterUsedCoupons(3, ThreeCoupons());
    const std::string bytes = FileText(station_.StationFolder + "UsedCoupons.dat");
    // Three records of 6 bytes make 18, and the third starts at 12: series 0x0102 as 02 01, then
    // number 0x01020304 as 04 03 02 01.
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(bytes.substr(12), std::string("\x02\x01\x04\x03\x02\x01", 6)) << "little-endian series and number";
    EXPECT_EQ(Num("SELECT COUNT(*) FROM UsedCoupons"), 3);
    EXPECT_EQ(Records(int(data::RecordType::CouponUsed)).size(), 3u);
}

TEST_F(AccountStore, ALockedCouponFileLosesNoCoupon)
{
    core::EnableProgOpt(0x20010000);
    const std::string path = station_.StationFolder + "UsedCoupons.dat";
    const int holder = ::open(path.c_str(), O_RDWR | O_CREAT, 0664);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so the lock taken here holds off a second
    // open of the same file even within this process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int waited = 0;
    // The replaced wait only adds up the milliseconds, so the ten seconds of attempts pass without
    // sleeping. The lambda refers to the local waited, so the previous wait has to be put back
    // before the test returns.
    auto previous = station::SetRetryWait([&](int ms) { waited += ms; });
    D().RegisterUsedCoupons(3, ThreeCoupons());
    station::SetRetryWait(previous);
    ::close(holder);
    EXPECT_GE(waited, 9900) << "tried for ten seconds";
    EXPECT_EQ(FileText(path).size(), 0u);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM UsedCoupons"), 3) << "the table rows are written";
    EXPECT_EQ(Records(int(data::RecordType::CouponUsed)).size(), 3u);
    EXPECT_NE(boxes_.Last().find("UsedCoupons.dat"), std::string::npos) << "the failure is shown";
}

}  // namespace
