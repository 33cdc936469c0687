// The process-wide regional settings. The defaults live in the struct's
// member initialisers so that a fresh copy (tests) and the global set agree;
// start-up switches such as "-cd0" change the global set before any thread
// starts.
#include "platform/rtl/format_settings.h"

namespace rtl {

FormatSettings& DefaultFormatSettings()
{
    static FormatSettings settings;
    return settings;
}

FormatSettings RussianFormatSettings() { return FormatSettings{}; }

}  // namespace rtl
