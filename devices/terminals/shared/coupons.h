// Coupon kinds and the coupon numbers of one sale.
//
// A coupon kind (TCouponRec) is one row of the station table "coupons" with
// its series ("CouponSeries") and its per-product discounts
// ("CouponDiscounts"): paper coupons of a face value in litres or money,
// numbered in series and recognised by an input mask, or coupon cards. The
// pump panel, the pump model, the coupon entry and the shop sale use a kind
// to check that an amount can be paid with its face values, to recognise
// typed or scanned numbers and to find the discount it grants.
//
// Input masks, character by character: "$" a series letter, "#" a decimal
// digit of the number, "*" anything, any other character itself. Example: with the
// mask "$$####" and a series "AB", the text "ab0123" is coupon 123 of AB.
//
// Payable amounts: a whole amount is payable when it is a sum of face
// values (each used any number of times). The check runs over a table of
// reachable sums, not by trying combinations, so 40 face values and large
// amounts cost the same few microseconds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace data {
class TDbAdapter;
class TRecordSet;
}  // namespace data

namespace terminals {

struct TCouponSeries {
    std::int32_t ProductCode = 0;
    std::uint16_t SeriesID = 0;
    std::string Series;  // upper-cased
    std::int32_t Nominal = 0;
};

struct TCouponDiscount {
    std::int32_t ProductCode = 0;  // 0 = any product
    std::int32_t DiscountType = 0;
    double DiscountValue = 0;
};

class TCouponRec {
public:
    static constexpr int kMaxNominals = 40;

    // Loads a kind from its "coupons" row, reading its series and discounts
    // through the store.
    TCouponRec(data::TRecordSet& row, data::TDbAdapter& store);

    // Recognises a typed or scanned number; wholeMask demands the text be
    // exactly as long as the mask. Never raises.
    bool MatchNumber(std::string_view text, bool wholeMask, std::int32_t& number, TCouponSeries& series) const;
    bool IsValidAmount(double amount) const;
    // The nearest payable amount above (roundUp) or below.
    double LimitAmount(bool roundUp, double amount) const;
    // The last entry for the product, else the last for product 0; false
    // with the neutral discount when there is none.
    bool FindProductDiscount(std::int32_t productCode, std::uint8_t& type, double& value) const;
    std::string GetSeriesName(std::uint16_t seriesId) const;

    std::int32_t ID = 0;
    std::string Name;
    bool InLiters = false;
    bool IsCard = false;
    bool IsHidden = false;
    std::int32_t NominalCount = 0;
    std::array<std::int32_t, kMaxNominals> Nominals{};
    std::vector<TCouponSeries> Series;
    bool InputByMask = false;
    bool ImManualInput = false;
    bool NumberingBySeries = false;
    std::string InputMask;
    std::int32_t MaskSeriesLength = 0;
    std::string AdvText;
    std::int32_t EcrSection = 0;
    bool DontPrintChecks = false;
    std::vector<TCouponDiscount> Discounts;
    bool DontSearchInGivenCoupons = false;
    bool UseCreditRPT = false;

private:
    void ParseNominals(std::string_view text);
};

// One kind per row of the station table "coupons", in the table's order.
std::vector<std::unique_ptr<TCouponRec>> LoadCouponKinds(data::TDbAdapter& store);

// Whether a whole amount is a sum of the first `count` face values, each
// used any number of times (0 is not). Face values of 0 or less pay
// nothing and are passed over.
bool IsComposableAmount(std::int64_t amount, const std::int32_t* nominals, int count);

// The coupon numbers collected for one sale, each with a tag (the users
// keep the coupon's series identifier there).
class TCouponNumbersRecord {
public:
    TCouponNumbersRecord();

    void Clear() { Count = 0; }
    void Add(std::int32_t number, std::uint32_t tag);
    // An index outside 0..Count-1 raises rtl::Exception.
    std::int32_t GetNumber(std::int32_t index) const;
    std::uint32_t GetTag(std::int32_t index) const;
    bool Contains(std::int32_t number, std::uint32_t tag) const;
    void Assign(const TCouponNumbersRecord* other);
    std::int32_t Capacity() const { return static_cast<std::int32_t>(Numbers.size()); }

    std::int32_t Count = 0;
    std::vector<std::int32_t> Numbers;
    std::vector<std::uint32_t> Tags;

private:
    void CheckIndex(std::int32_t index) const;
};

}  // namespace terminals
