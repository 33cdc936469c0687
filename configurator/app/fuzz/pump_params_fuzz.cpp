// A pump's parameter string comes from the station database, which an
// office package or another program may have written: every pump frame
// takes any string apart without failing, a save either stores or refuses
// with its message, and from the second save on the string stays as it is.
// (The first save may still change what it read: a ground module the list
// does not know is shown as none and left out, and a missing module reads
// as Гранит 2Г, as the driver reads it.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "configurator/app/device_params.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the pump type, the rest is the string.
    configurator::TPumpContext context;
    context.type = data[0] % 64;
    context.pumpNo = 1;
    context.nozzle = 1;
    const std::string params(reinterpret_cast<const char*>(data) + 1, size - 1);
    configurator::TAddParamsLogic logic = configurator::TAddParamsLogic::ForPump(context);
    logic.Load(params);
    std::string saved;
    try {
        saved = logic.GetParams();
    } catch (const rtl::Exception&) {
        return 0;  // a value the frame refuses to store
    }
    auto resave = [&context](const std::string& text) {
        configurator::TAddParamsLogic again = configurator::TAddParamsLogic::ForPump(context);
        again.Load(text);
        return again.GetParams();
    };
    const std::string second = resave(saved);
    if (resave(second) != second)
        __builtin_trap();
    return 0;
}
