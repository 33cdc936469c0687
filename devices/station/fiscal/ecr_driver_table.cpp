// The register driver table. The Windows-printer driver (kind 20) joins
// with its own folder.
#include "devices/station/fiscal/ecr_driver_table.h"

#include <array>

#include "devices/station/fiscal/demo_ecr_driver.h"

namespace devices {

namespace {

TEcrDriverFactory DemoFactory()
{
    return [](core::TComChannel*, std::string_view parameters) -> std::unique_ptr<TEcrDriver> {
        return std::make_unique<TDemoEcrDriver>(parameters);
    };
}

constexpr std::array<TEcrDriverRow, 1> kRows{{
    {kDemoEcrKind, &DemoFactory, nullptr, true},
}};

}  // namespace

std::span<const TEcrDriverRow> EcrDriverTable()
{
    return kRows;
}

void RegisterEcrDrivers()
{
    for (const TEcrDriverRow& row : kRows)
        if (!FindEcrDriver(row.kind))
            RegisterEcrDriver(row.kind, row.factory(), row.createInCaller, row.ownsConnection);
}

}  // namespace devices
