// Client discounts by period: a discount per cashless client and fuel
// product, valid from a start date to an end date (none: open-ended), kept
// in the station table `Discounts`. The workstation's accounts window and
// the configurator's clients page edit them and check each period by the
// same rule before it is stored; a client's payment looks up the discount
// that applies on a date, also from card-terminal worker threads. It lives
// here, below both programs, and keeps the workstation's namespace its
// callers name it by.
//
// Dates always travel as bound parameters, never as text in the statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/db/db_adapter.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"

namespace station {

struct TClientDiscountRec {
    std::int32_t RecNo = 0;
    std::int32_t ClientCode = 0;
    std::int32_t ProductCode = 0;
    std::int32_t DiscountType = 0;  // 0 and 3 are percentages
    double Discount = 0;
    rtl::TDateTime StartDate;  // 0: not set
    rtl::TDateTime EndDate;    // 0: open-ended
};

// The discount of a client for a product on a date (its day); a product
// code of 0 is looked up as -1, and a product without a discount falls back
// to the discount for all products (product 0). False with type 1 and
// value 0 when none applies. Any thread may call it: the search itself runs
// in the main thread.
bool FindClientDiscount(data::TDbAdapter& station, std::int32_t clientCode, std::int32_t productCode,
                        rtl::TDateTime date, std::int32_t& discountType, double& discount);

// The discounts of one client read once, for going over many fuelings (the
// recalculation after a discount change): Find gives what
// FindClientDiscount gives for the same rows. Main thread.
class TClientDiscountList {
public:
    void Load(db::IDeskConnection& station, std::int32_t clientCode);
    bool Find(std::int32_t productCode, rtl::TDateTime date, std::int32_t& discountType, double& discount) const;

private:
    struct TFoundRowRef {
        std::int32_t type = 1;
        double value = 0;
    };
    bool Search(std::int32_t product, rtl::TDateTime day, TFoundRowRef& out) const;
    std::vector<TClientDiscountRec> rows_;
};

// The window's side of the period check: a yes/no question and an error box.
class IClientDiscountUi {
public:
    virtual ~IClientDiscountUi() = default;
    virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
};

inline constexpr const char* kEndWithoutStartError = "Ошибка: не задано начало периода действия скидки.";
inline constexpr const char* kNoPeriodError = "Ошибка: не задан период действия скидки";
inline constexpr const char* kEndBeforeStartError =
    "Ошибка: дата закрытия периода действия скидки не может быть меньше даты начала.";

// Whether the new period of a record (mode 1 a new record, 0 an edited one)
// may be stored. An edited record keeping its period and product passes. A new record without a start may start today
// when the operator agrees (then newRec.StartDate becomes today). A refused period shows its error captioned "Ошибка"
// and raises rtl::EAbort, as does a "no".
bool ConfirmClientDiscountPeriod(data::TDbAdapter& station, IClientDiscountUi& ui, int mode,
                                 const TClientDiscountRec& oldRec, TClientDiscountRec& newRec, rtl::TDateTime today);

}  // namespace station
