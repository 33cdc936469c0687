// The payment type rules of the station: which category a payment type id
// falls in, whether its sale goes on a fiscal receipt or at zero price,
// whether it is read from a card, whether a proportional discount may apply
// and the name of a coupon payment.
//
// The rules compose the id ranges with the station's options, its coupon
// kinds and two questions only other modules can answer (does a card
// terminal claim the id, does a client account give credit receipts);
// those come through IPaymentTypeSources, which answers "no" by default.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "data/events/payment_types.h"
#include "devices/terminals/shared/coupons.h"

namespace station {

inline constexpr int kPayCategoryTechnological = 0;
inline constexpr int kPayCategoryCash = 1;
inline constexpr int kPayCategoryNonCash = 2;
inline constexpr int kPayCategoryCard = 4;
inline constexpr int kPayCategoryCreditReceipts = 5;

// The range tests of a payment type id are the event records' own.
using data::InCashPaymentDomain;
using data::IsCashPaymentType;
using data::IsCouponPaymentType;
using data::IsListPaymentType;
using data::IsTechPaymentType;

// What the card reader manager and the client accounts answer.
class IPaymentTypeSources {
public:
    virtual ~IPaymentTypeSources() = default;
    // The card terminal (-1: any) takes the id as one of its payment types.
    virtual bool IsTermPaymentType(std::int32_t terminal, std::int32_t id) { return false; }
    // The list account of the id exists, has a client, and that client
    // gets credit receipts.
    virtual bool AccountUsesCreditReceipts(std::int32_t id) { return false; }
    // The card payment types the card reader manager offers for the flag.
    virtual int CountCardPaymentsAll(std::int32_t flag) { return 0; }
    // The card reader manager's name of a card payment type; empty: none.
    virtual std::string CardPaymentName(std::int32_t id) { return {}; }
};

class TData;
// The sources of the running workstation: its card manager's terminals and
// its account book.
std::unique_ptr<IPaymentTypeSources> MakeStationPaymentSources(TData& data);

using TCouponKindMap = std::map<std::int32_t, std::unique_ptr<terminals::TCouponRec>>;

// The rules over the coupon kinds and the sources (both may change while
// the rules live; neither is owned).
class TPaymentRules {
public:
    TPaymentRules(const TCouponKindMap& coupons, IPaymentTypeSources*& sources)
        : coupons_(coupons), sources_(sources)
    {
    }
    int GetPaymentCategory(std::int32_t id, std::int32_t terminal) const;
    // ecrNonCashReceipts: the fiscal register has capability 0x10.
    bool IsFiscalPaymentType(std::int32_t id, std::int32_t terminal, bool ecrNonCashReceipts) const;
    bool IsNonFiscalPaymentType(std::int32_t id, std::int32_t terminal) const;
    bool IsCardPaymentWithCard(std::int32_t id, std::int32_t terminal) const;
    bool IsProportionalDiscountAllowed(std::int32_t id, std::int32_t terminal) const;
    // The id may be used now: the cash kinds (cash, cash with discount,
    // LNR) and statement accounts always, a coupon id when its coupon kind
    // exists, any other id when a card terminal (-1: any) takes it.
    bool IsPaymentTypeAllowed(std::int32_t id, std::int32_t terminal) const;
    // A card terminal (-1: any) takes the card payment id.
    bool IsTermPaymentType(std::int32_t id, std::int32_t terminal) const;
    int CountCardPaymentTypes() const;
    std::string GetCouponPaymentName(std::int32_t id) const;
    const terminals::TCouponRec* CouponKind(std::int32_t id) const;

private:
    IPaymentTypeSources& Sources() const;
    const TCouponKindMap& coupons_;
    IPaymentTypeSources*& sources_;
};

}  // namespace station
