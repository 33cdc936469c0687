#include "platform/rtl/format_settings.h"

namespace rtl {

FormatSettings& DefaultFormatSettings()
{
    static FormatSettings settings;
    return settings;
}

FormatSettings RussianFormatSettings() { return FormatSettings{}; }

}  // namespace rtl
