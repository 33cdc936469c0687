/*
 * Points the process-wide database adapter, the default memory table provider and the workstation
 * number's report variable at one station connection, and takes the first two back on destruction.
 */
#include "data/modules/workstation_globals.h"

#include "data/report/program_values.h"
#include "platform/rtl/variant.h"

namespace data {

void PublishWorkstationNumber(std::uint8_t wsid)
{
    report::SetProgramReportVariable(kWsidReportVariable, rtl::Variant(static_cast<std::int32_t>(wsid)));
}

TWorkstationGlobals::TWorkstationGlobals(db::IDeskConnection& connection, std::uint8_t wsid)
    : adapter_(std::make_unique<TRudDbAdapter>(connection)), previous_(GlobalDbAdapter())
{
    SetGlobalDbAdapter(adapter_.get());
    provider_.SetDefault(true);
    PublishWorkstationNumber(wsid);
}

TWorkstationGlobals::~TWorkstationGlobals()
{
    provider_.SetDefault(false);
    // An adapter that someone set later stays in place.
    if (GlobalDbAdapter() == adapter_.get())
        SetGlobalDbAdapter(previous_);
}

}  // namespace data
