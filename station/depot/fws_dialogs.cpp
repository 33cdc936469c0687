/*
 * Holds the choices behind the loading dialogs, so that the widgets only show texts and pass
 * values in. The start choice and the measurement sheet work alike: they are built from loading
 * data, changed by the user, and checked in Accept, which raises or returns the result. The
 * remaining functions translate an order kind and join problem lines.
 */
#include "station/depot/fws_dialogs.h"

#include <algorithm>
#include <numeric>

#include "data/db/db_adapter.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/fws_records.h"

namespace depot {

using rtl::Variant;

// Text and number are sorted as pairs, so items_ and numbers_ stay parallel and chosen indexes
// both. The order is that of text: dispensers 2 and 10 are listed as ТРК10, ТРК2.
TFwsStartChoice::TFwsStartChoice(const TLoadingStart& start, const std::vector<std::int32_t>& pumps)
    : volume(start.maxVolume), start_(start)
{
    std::vector<std::pair<std::string, std::int32_t>> named;
    for (std::int32_t p : pumps) named.emplace_back("ТРК" + std::to_string(p), p);
    std::sort(named.begin(), named.end());
    for (const auto& [text, number] : named) {
        items_.push_back(text);
        numbers_.push_back(number);
    }
}

std::string TFwsStartChoice::Prompt() const
{
    return "Объем (" + std::to_string(start_.minVolume) + "-" + std::to_string(start_.maxVolume) + "л):";
}

bool TFwsStartChoice::OkEnabled() const
{
    return chosen >= 0 && chosen < static_cast<int>(numbers_.size()) && volume >= start_.minVolume &&
           volume <= start_.maxVolume;
}

// Repeats the index check of OkEnabled but raises, so a caller that skipped OkEnabled cannot read
// past numbers_.
std::int32_t TFwsStartChoice::Accept() const
{
    if (chosen < 0 || chosen >= static_cast<int>(numbers_.size())) throw rtl::Exception("Неправильный номер ТРК");
    TFwsLoading::CheckStartVolume(start_, volume);
    return numbers_[static_cast<std::size_t>(chosen)];
}

// Copies the values out of the order; later edits change the rows here and not the order.
TFwsMeasureSheet::TFwsMeasureSheet(const TFws& order)
{
    for (int i = 0; i < order.Details().Count(); ++i) {
        const TFwsDetail& d = *order.Details().Section(i);
        if (d.Volume.IsNull() || d.Volume.IsEmpty() || rtl::VarToDouble(d.Volume) <= 0) continue;
        TMeasureRow row;
        row.sectionId = d.SectionID;
        row.sectionNumber = d.SectionNumber();
        row.trailer = d.IsTrailer();
        Variant v;
        data::dbx::SelectValueFmt("select ProductName from products where ProductCode = %d", v, {d.ProductCode});
        row.productName = v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
        row.density = d.Density;
        row.temperature = d.Temperature;
        rows_.push_back(std::move(row));
    }
}

// An unknown row raises through at() before edited_ is set. Any accepted call counts as an edit,
// even with the same value.
void TFwsMeasureSheet::SetDensity(std::size_t row, const Variant& v)
{
    rows_.at(row).density = v;
    edited_ = true;
}

void TFwsMeasureSheet::SetTemperature(std::size_t row, const Variant& v)
{
    rows_.at(row).temperature = v;
    edited_ = true;
}

// The first row without a positive density raises, so no partial list is returned. Temperature is
// not checked and passes on as it is, even Null.
std::vector<TSectionMeasure> TFwsMeasureSheet::Accept() const
{
    std::vector<TSectionMeasure> measures;
    for (const TMeasureRow& r : rows_) {
        if (r.density.IsNull() || r.density.IsEmpty() || rtl::VarToDouble(r.density) <= 0)
            throw rtl::Exception(std::string("Не введена плотность секции ") + (r.trailer ? "прицепа" : "бензовоза") +
                                 "№" + std::to_string(r.sectionNumber));
        measures.push_back({r.sectionId, r.density, r.temperature});
    }
    return measures;
}

// The position in this list is the item number that FwsOrderKindOf decodes, so both must change
// together.
const std::vector<std::string>& FwsOrderKindItems()
{
    static const std::vector<std::string> items{"На отгрузку с хранения", "На реализацию", "На перекладку"};
    return items;
}

// Item 0 gives fromHold alone, 1 neither flag, 2 both. Any other number, such as -1 for no choice,
// gives neither.
TFwsOrderKind FwsOrderKindOf(int item) { return {item == 0 || item == 2, item == 2}; }

std::string FwsStartQuestion(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& line : problems) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

}  // namespace depot
