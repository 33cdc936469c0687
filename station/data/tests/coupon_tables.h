// The coupon kind tables of the station store (coupons, CouponSeries,
// CouponDiscounts) for the tests that load coupon kinds.
#pragma once

#include "platform/db/desk_connection.h"

namespace stationtest {

inline void CreateCouponTables(db::IDeskConnection& db)
{
    // A store made from the station schema has these tables already; the
    // tests' rows leave columns to these defaults.
    db.Exec("DROP TABLE IF EXISTS coupons");
    db.Exec("CREATE TABLE coupons (ID INTEGER, Name CHAR(40), IsCard BOOLEAN, IsHidden BOOLEAN, "
            "DontPrintChecks BOOLEAN, UseCreditRPT BOOLEAN, Nominals CHAR(100), InLiters BOOLEAN DEFAULT 1, "
            "InputByMask BOOLEAN DEFAULT 0, AdvText CHAR(40) DEFAULT '', EcrSection INTEGER DEFAULT 0, "
            "DontSearchInGivenCoupons BOOLEAN DEFAULT 0, ImManualInput BOOLEAN DEFAULT 0, "
            "NumberingBySeries BOOLEAN DEFAULT 0, InputMask CHAR(20) DEFAULT '')");
    db.Exec("DROP TABLE IF EXISTS CouponSeries");
    db.Exec("CREATE TABLE CouponSeries (CouponCode INTEGER, SeriesID INTEGER, ProductCode INTEGER, "
            "Series CHAR(10), Nominal INTEGER)");
    db.Exec("DROP TABLE IF EXISTS CouponDiscounts");
    db.Exec("CREATE TABLE CouponDiscounts (CouponCode INTEGER, ProductCode INTEGER, DiscountType INTEGER, "
            "DiscountValue FLOAT)");
}

}  // namespace stationtest
