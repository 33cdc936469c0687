// A pump's parameter string comes from the station database, which an
// office package or another program may have written: every pump frame
// takes any string apart without failing, a save either stores or refuses
// with its message, and saving again and again comes to rest. Each take
// reads a key and removes its first occurrence only, the rest of the text
// staying as free text, so a key written n times loses one copy a save
// (b;b;b, then b;b, then b): the string settles within as many saves as it
// has items, never later. (The first save may also change what it read: a
// ground module the list does not know is shown as none and left out, and
// a missing module reads as Гранит 2Г, as the driver reads it.)
#include <algorithm>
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
    // Every save removes at most one copy of each key, so a text of n items
    // is stable after n + 1 saves at the most.
    const std::size_t items = static_cast<std::size_t>(std::count(saved.begin(), saved.end(), ';')) + 1;
    std::string current = saved;
    for (std::size_t round = 0;; ++round) {
        std::string next;
        try {
            next = resave(current);
        } catch (const rtl::Exception&) {
            return 0;  // a later copy of a key holds a value the frame refuses
        }
        if (next == current)
            break;
        if (round > items)
            __builtin_trap();
        current = next;
    }
    return 0;
}
