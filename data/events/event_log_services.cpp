// Rows and list look-ups of the event log's neighbour interfaces.
#include "data/events/event_log_services.h"

#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {
const rtl::Variant kEmpty;
}

void TDataRow::Set(std::string_view name, rtl::Variant value)
{
    for (auto& field : fields_) {
        if (rtl::text::SameText(field.first, name)) {
            field.second = std::move(value);
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::move(value));
}

const rtl::Variant& TDataRow::Field(std::string_view name) const
{
    for (const auto& field : fields_) {
        if (rtl::text::SameText(field.first, name))
            return field.second;
    }
    return kEmpty;
}

bool TDataRow::Has(std::string_view name) const
{
    for (const auto& field : fields_) {
        if (rtl::text::SameText(field.first, name))
            return true;
    }
    return false;
}

bool TDataRow::IsEmpty(std::string_view name) const
{
    const rtl::Variant& v = Field(name);
    return v.IsEmpty() || v.IsNull();
}

double TDataRow::AsFloat(std::string_view name) const
{
    return IsEmpty(name) ? 0.0 : rtl::VarToDouble(Field(name));
}

std::int32_t TDataRow::AsInt(std::string_view name) const
{
    return IsEmpty(name) ? 0 : rtl::VarToInt(Field(name));
}

IEventPump* IForecourtModel::FindPump(int number)
{
    for (IEventPump* pump : Pumps()) {
        if (pump->Number() == number)
            return pump;
    }
    return nullptr;
}

IEventTank* IForecourtModel::FindTank(int number)
{
    for (IEventTank* tank : Tanks()) {
        if (tank->Number() == number)
            return tank;
    }
    return nullptr;
}

}  // namespace data
