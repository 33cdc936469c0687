// What the running program offers every template beside the sources and
// values its caller gives: named values (the warehouse's "IsMainStore")
// and named data sets (its station configuration row "frxdsRudCfg"). A
// template reads them like its caller's; the caller's own of the same name
// come first. A data set is made afresh for each report from its factory,
// so a report reads the rows as they are when it runs and two reports
// never share a cursor.
//
// The program sets them at its start-up; nothing is offered by default.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/report/report_data.h"
#include "platform/rtl/variant.h"

namespace report {

using TProgramSourceFactory = std::function<std::shared_ptr<IReportData>()>;

// Sets the value of the name (compared ignoring case).
void SetProgramReportVariable(const std::string& name, const rtl::Variant& value);
std::optional<rtl::Variant> ProgramReportVariable(std::string_view name);
// Sets the factory of the named data set; an empty one takes it back.
void SetProgramReportSource(const std::string& name, TProgramSourceFactory factory);
// A new data set of that name, nullptr when the program offers none (or
// its factory failed).
std::shared_ptr<IReportData> MakeProgramReportSource(std::string_view name);
// Takes every value and data set back.
void ClearProgramReportValues();

}  // namespace report
