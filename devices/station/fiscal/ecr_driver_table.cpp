// The register driver table: the demo register and the receipt printer on
// the default printer.
#include "devices/station/fiscal/ecr_driver_table.h"

#include <array>

#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/desktop_printer_driver.h"

namespace devices {

namespace {

// Ties register kinds to driver factories in a constant table and feeds its rows to the registry.
// A row holds a plain function that makes the factory, because a std::function cannot live in a
// constexpr array.
TEcrDriverFactory DemoFactory()
{
    return [](core::TComChannel*, std::string_view parameters) -> std::unique_ptr<TEcrDriver> {
        return std::make_unique<TDemoEcrDriver>(parameters);
    };
}

TEcrDriverFactory DesktopPrinterFactory()
{
    return [](core::TComChannel*, std::string_view parameters) -> std::unique_ptr<TEcrDriver> {
        return std::make_unique<TDesktopPrinterEcrDriver>(parameters);
    };
}

constexpr std::array<TEcrDriverRow, 2> kRows{{
    {kDemoEcrKind, &DemoFactory, nullptr, true},
    {kDesktopPrinterEcrKind, &DesktopPrinterFactory, nullptr, true},
}};

}  // namespace

std::span<const TEcrDriverRow> EcrDriverTable()
{
    return kRows;
}

void RegisterEcrDrivers()
{
    // The lookup comes first because RegisterEcrDriver accepts duplicates; a kind registered
    // earlier keeps its record.
    for (const TEcrDriverRow& row : kRows)
        if (!FindEcrDriver(row.kind))
            RegisterEcrDriver(row.kind, row.factory(), row.createInCaller, row.ownsConnection);
}

}  // namespace devices
