// What the coupon numbers entry decides, without its window: each typed or
// scanned coupon is read by its kind's mask and checked (product,
// duplicates, coupons another pump holds, redemption and validity records,
// one holder organization for all), then its face value joins the total.
// The pump view and the fuel sale journal both enter numbered coupons so.
//
// Every statement binds the coupon's numbers as parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace db {
class IDeskConnection;
}
namespace terminals {
class TCouponRec;
class TCouponNumbersRecord;
}

namespace station {

struct TCouponEntryRow {
    std::int32_t Nominal = 0;
    std::int32_t CouponNumber = 0;
    std::string Entry;   // the text as entered
    std::string Owner;   // the holder's name ("" without the redemption check)
    std::string Series;
    std::int32_t SeriesID = 0;
};

// The answer to one coupon: taken, refused with the bell only, refused
// with an error box, or refused with the large warning (a redeemed
// coupon, to be taken away).
struct TCouponEntryOutcome {
    enum TKind { Taken, Bell, Error, Warning } Kind = Taken;
    std::string Message;
};

class TCouponNumbersEntry {
public:
    struct TServices {
        // Some pump view holds the coupon for a pending fuelling.
        std::function<bool(std::int32_t kind, std::int32_t seriesId, std::int32_t number)> HeldByPump;
        // The option "Проверка погашенных номерных талонов и сроков действия".
        bool CheckRedemption = false;
        std::function<rtl::TDateTime()> Today;
    };
    // productCode 0: coupons of any product. Without the station's tables
    // (null) no redemption or validity is looked up.
    TCouponNumbersEntry(const terminals::TCouponRec& kind, std::int32_t productCode, db::IDeskConnection* station,
                        TServices services);

    // "Ввод талонов "<kind>" для ТРК <pump> / <product>".
    static std::string Caption(const std::string& kindName, std::int32_t pump, const std::string& productName);

    TCouponEntryOutcome Take(const std::string& text, bool scanned);
    // Takes the row out and its nominal off the total.
    void Remove(int row);
    const std::vector<TCouponEntryRow>& Rows() const { return rows_; }
    std::int32_t Total() const { return total_; }
    // "Талонов: n" and "Всего: nл" (litres) or the money total; "" without rows.
    std::string CountText() const;
    std::string TotalText() const;
    // The accepted coupons: the record cleared and filled, the total set;
    // false (both untouched) without rows.
    bool Fill(terminals::TCouponNumbersRecord& numbers, std::int32_t& total) const;
    // Whether a key typed into the entry field is taken (manual input).
    bool ManualInputAllowed() const;

private:
    const terminals::TCouponRec& kind_;
    std::int32_t productCode_;
    db::IDeskConnection* station_;
    TServices services_;
    std::vector<TCouponEntryRow> rows_;
    std::int32_t total_ = 0;
    // The holder of the coupons entered so far; -1 until one is found.
    std::int32_t holder_ = -1;
};

}  // namespace station
