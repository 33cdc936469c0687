// The price labels of ware revaluations: the wares whose revaluation was
// activated within a day or a chosen period are read from the shop store
// and handed to the labels report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "platform/rtl/datetime.h"

namespace station {

enum class TLabelsChoice {
    today,      // "По переоценкам на сегодня"
    yesterday,  // "По переоценкам за вчера"
    period,     // "По переоценкам за период"
};

// A half-open range [from, to).
struct TLabelsRange {
    rtl::TDateTime from;
    rtl::TDateTime to;
};

// The first and last day the operator chose in "Выбор периода".
struct TChosenDays {
    rtl::TDateTime first;
    rtl::TDateTime last;
};

// The range of a choice: whole days; a chosen period includes its last day.
// nullopt when the operator cancelled the period.
std::optional<TLabelsRange> LabelsRange(TLabelsChoice choice, rtl::TDateTime now,
                                        const std::function<std::optional<TChosenDays>()>& askPeriod);

// The shop store's select of revalued wares between two date literals.
std::string RevaluedWaresSql(const std::string& fromLiteral, const std::string& toLiteral);

struct TPriceLabelsServices {
    data::IShopStorage* shop = nullptr;
    // The shop store's date-time literal (its own format).
    std::function<std::string(rtl::TDateTime)> dateLiteral;
    // The labels report over the ware codes.
    std::function<void(const std::vector<std::int32_t>&)> showLabels;
    // An error box: text and caption.
    std::function<void(const std::string&, const std::string&)> error;
};

inline constexpr const char* kNoRevaluationsText = "Переоценки не найдены";
inline constexpr const char* kShopNotInitialisedText = "Модуль работы с товарами не проинициализирован";

// The menu command: the codes of the revalued wares go to the labels
// report; none gives "Переоценки не найдены". The codes shown (empty when
// nothing was shown).
std::vector<std::int32_t> ShowRevaluationLabels(TLabelsChoice choice, rtl::TDateTime now,
                                                const std::function<std::optional<TChosenDays>()>& askPeriod,
                                                const TPriceLabelsServices& services);

}  // namespace station
