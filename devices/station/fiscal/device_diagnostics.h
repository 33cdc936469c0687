// Device problems for the service screens: what is wrong, how serious it
// is, which device said so, when, and what to do. The register worker and
// the bill acceptors add records; the self-service terminal's diagnostics
// page shows the list as text (ToStrings).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"

namespace devices {

enum class TDiagnosticSignificanceLevel : std::uint8_t { dslNone, dslAttentionRequired, dslServiceRequired };
// "Не задано", "Требует внимания", "Требует вмешательства"; empty outside.
std::string_view SignificanceLevelName(TDiagnosticSignificanceLevel level);

enum class TDeviceType : std::uint8_t { dtNone, dtEcr, dtBillAcceptor, dtFuelingPoint, dtTankGauge };
// "Не установлено", "ККТ", "Купюроприемник", "ТРК", "Уровнемер"; empty outside.
std::string_view DeviceTypeName(TDeviceType type);

struct TDeviceDiagnosticsRecord {
    // The source; significance none, other fields empty, time 0.
    TDeviceDiagnosticsRecord(TDeviceType srcType, std::string srcName, std::string srcId);

    rtl::TDateTime Time;
    TDeviceType SrcType = TDeviceType::dtNone;
    std::string SrcID;  // the device's number within its type
    std::string SrcName;
    TDiagnosticSignificanceLevel SignificanceLevel = TDiagnosticSignificanceLevel::dslNone;
    std::string Description;
    std::string Recommendations;  // may be empty
    std::string Extra;            // may be empty
};

class TDeviceDiagnosticsList {
public:
    // The list owns the record from now on.
    void Add(std::unique_ptr<TDeviceDiagnosticsRecord> record);
    std::size_t Count() const { return records_.size(); }
    const TDeviceDiagnosticsRecord& At(std::size_t index) const { return *records_.at(index); }
    // Appends the text of every record, in order, as separate lines:
    //   "Проблема: <description, lower case>"
    //   " Важность проблемы: <significance, lower case>"
    //   " Источник: <device type> (<id>)"
    //   " Наименование источника: <name>"
    //   " Время: <time>"
    //   [" Рекомендации: <recommendations, lower case>"]
    //   [" Дополнительная информация: <extra>"]
    void ToStrings(std::vector<std::string>& lines) const;

private:
    std::vector<std::unique_ptr<TDeviceDiagnosticsRecord>> records_;
};

}  // namespace devices
