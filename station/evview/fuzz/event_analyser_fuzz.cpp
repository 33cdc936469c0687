// Fuzz target: the event analyser over arbitrary journal bytes. Every
// registered detector runs over whatever records the walk accepts, with
// the default names, so that no record a damaged journal yields can crash
// a detector or stall the walk.
#include <cstddef>
#include <cstdint>

#include "data/db/mem_table.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_record.h"
#include "station/evview/analyser_params.h"
#include "station/evview/event_analyser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace station::ev;
    static const TEventAnalyserAndParamConfigurator params;
    data::TReadOnlyStream stream(data, static_cast<std::int64_t>(size));
    data::TSimpleEventStreamEnumeration walk(&stream, false, static_cast<std::int64_t>(size));
    TEventAnalyserEnum engine(std::make_unique<TInformationForEventAnalysisOnDBI>(), rtl::TDateTime(-1e6),
                              rtl::TDateTime(1e6));
    engine.Configure(params);
    data::TMemTable table;
    DefineWrongEventFields(table);
    engine.SetResultTable(table);
    engine.Start();
    engine.Process(walk);
    engine.Finish();
    return 0;
}
