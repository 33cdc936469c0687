// Device diagnostics records and their text.
#include "devices/station/fiscal/device_diagnostics.h"

#include <array>

#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace devices {

namespace {

// Turns device problem records into text lines for display. Both name tables are indexed by the
// enum's numeric value, so their order must match the enums: dtFuelingPoint is 3 and gives "ТРК".
// Add collects the records in arrival order, and ToStrings later reads them without changing them.
constexpr std::array<std::string_view, 3> kLevelNames{"Не задано", "Требует внимания", "Требует вмешательства"};
constexpr std::array<std::string_view, 5> kTypeNames{"Не установлено", "ККТ", "Купюроприемник", "ТРК", "Уровнемер"};

template <std::size_t N>
std::string_view NameAt(const std::array<std::string_view, N>& names, std::size_t index)
{
    // A value outside the table, such as one cast from a stray number, yields an empty name
    // instead of reading past the array.
    return index < N ? names[index] : std::string_view();
}

}  // namespace

std::string_view SignificanceLevelName(TDiagnosticSignificanceLevel level)
{
    return NameAt(kLevelNames, static_cast<std::size_t>(level));
}

std::string_view DeviceTypeName(TDeviceType type)
{
    return NameAt(kTypeNames, static_cast<std::size_t>(type));
}

TDeviceDiagnosticsRecord::TDeviceDiagnosticsRecord(TDeviceType srcType, std::string srcName, std::string srcId)
    : SrcType(srcType), SrcID(std::move(srcId)), SrcName(std::move(srcName))
{
}

void TDeviceDiagnosticsList::Add(std::unique_ptr<TDeviceDiagnosticsRecord> record)
{
    // Null is dropped here because At and ToStrings dereference the entries without checking.
    if (record)
        records_.push_back(std::move(record));
}

void TDeviceDiagnosticsList::ToStrings(std::vector<std::string>& lines) const
{
    for (const auto& r : records_) {
        lines.push_back("Проблема: " + rtl::text::Lower(r->Description));
        lines.push_back(" Важность проблемы: " + rtl::text::Lower(SignificanceLevelName(r->SignificanceLevel)));
        lines.push_back(" Источник: " + std::string(DeviceTypeName(r->SrcType)) + " (" + r->SrcID + ")");
        lines.push_back(" Наименование источника: " + r->SrcName);
        lines.push_back(" Время: " + rtl::DateTimeToStr(r->Time));
        // A record takes five to seven lines, so a reader cannot step through the output by a
        // fixed count.
        if (!r->Recommendations.empty())
            lines.push_back(" Рекомендации: " + rtl::text::Lower(r->Recommendations));
        if (!r->Extra.empty())
            lines.push_back(" Дополнительная информация: " + r->Extra);
    }
}

}  // namespace devices
