// Fuzz target for recognising typed and scanned coupon numbers: the input is
// an input mask, a newline, a series text, a newline and the scanned text.
// MatchNumber must answer without raising, and a match must be consistent
// with the mask: the number non-negative and the series one of the kind's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "devices/terminals/shared/coupons.h"

namespace {

// Serves the kind's series from memory.
class TSeriesStore final : public data::TDbAdapter {
public:
    explicit TSeriesStore(std::string series) : series_(std::move(series)) {}
    std::unique_ptr<data::TArrayRecordSet> OpenRecordSet(std::string_view sql) override
    {
        if (sql.find("CouponSeries") != std::string_view::npos)
            return std::make_unique<data::TArrayRecordSet>(
                data::TStringDynArray{"SeriesID", "ProductCode", "Series", "Nominal"},
                data::TRecordSetRows{{rtl::Variant(7), rtl::Variant(95), rtl::Variant(series_), rtl::Variant(10)}});
        return std::make_unique<data::TArrayRecordSet>(
            data::TStringDynArray{"ProductCode", "DiscountType", "DiscountValue"}, data::TRecordSetRows{});
    }

private:
    std::string series_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    if (first == std::string::npos) return 0;
    const std::size_t second = input.find('\n', first + 1);
    if (second == std::string::npos) return 0;
    TSeriesStore store(input.substr(first + 1, second - first - 1));
    data::TArrayRecordSet row(
        {"ID", "Name", "IsCard", "InLiters", "InputByMask", "IsHidden", "AdvText", "EcrSection", "DontPrintChecks",
         "DontSearchInGivenCoupons", "UseCreditRPT", "ImManualInput", "NumberingBySeries", "InputMask", "Nominals"},
        {{rtl::Variant(1), rtl::Variant("k"), rtl::Variant(false), rtl::Variant(true), rtl::Variant(true),
          rtl::Variant(false), rtl::Variant(""), rtl::Variant(0), rtl::Variant(false), rtl::Variant(false),
          rtl::Variant(false), rtl::Variant(false), rtl::Variant(false), rtl::Variant(input.substr(0, first)),
          rtl::Variant("")}});
    row.SetCurPosition(0);
    std::unique_ptr<terminals::TCouponRec> kind;
    try {
        kind = std::make_unique<terminals::TCouponRec>(row, store);
    } catch (const std::exception&) {
        return 0;  // a mask or series that is no valid text
    }
    const std::string text = input.substr(second + 1);
    for (bool whole : {false, true}) {
        std::int32_t number = -5;
        terminals::TCouponSeries series;
        if (kind->MatchNumber(text, whole, number, series)) {
            if (number < 0 || series.SeriesID != 7) __builtin_trap();
        }
    }
    return 0;
}
