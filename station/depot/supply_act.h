// The act of acceptance of petroleum products by quantity for a rail
// supply: the supply with its tank cars, the names the printout needs and
// the built-in layout, prepared as a page model for the report preview.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "data/report/prepared_report.h"
#include "station/depot/fws_records.h"

namespace depot {

class TTankCarCalibration;

// The built-in layout's name.
inline constexpr const char* kRailSupplyActLayout = "RailSupplyAct";

struct TSupplyActContext {
    // The station configuration's organisation and station names.
    std::string organizationName, stationName;
    // The tank car types; none: the type numbers are printed.
    const TTankCarCalibration* calibration = nullptr;
};

// One tank car's result columns as the act prints them; empty cells are
// absent values.
struct TActCarResult {
    std::optional<std::int32_t> TotalDeficit, AllowedDeficit, Excess;
};
TActCarResult ActCarResult(const TFuelSupplyDetail& car);

class TPsdReports {
public:
    explicit TPsdReports(TSupplyActContext context) : context_(std::move(context)) {}

    // The supply with its details; the header's product is the first
    // detail's. Raises "Поставка не найдена" for an unknown ID.
    std::unique_ptr<TFuelSupply> LoadSupply(std::int32_t id, std::int32_t& productCode) const;
    // The act of the supply as pages.
    std::unique_ptr<report::TPreparedReport> PrepareSupplyAct(std::int32_t id) const;

private:
    TSupplyActContext context_;
};

}  // namespace depot
