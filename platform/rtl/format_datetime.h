// Date and time to text and back by Delphi's patterns (FormatDateTime:
// d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm c t tt
// ddddd dddddd / : and quoted text), with DefaultFormatSettings() unless a
// FormatSettings is passed.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"

namespace rtl {

std::string FormatDateTime(std::string_view pattern, TDateTime t);
std::string FormatDateTime(std::string_view pattern, TDateTime t, const FormatSettings& settings);
std::string DateToStr(TDateTime t);      // short date
std::string TimeToStr(TDateTime t);      // long time
std::string DateTimeToStr(TDateTime t);  // short date, then long time unless midnight

// Text in the short date / long time form -> value; EConvertError
// "'%s' is not a valid date" (time, date and time) on failure.
bool TryStrToDate(std::string_view s, TDateTime& out);
bool TryStrToTime(std::string_view s, TDateTime& out);
bool TryStrToDateTime(std::string_view s, TDateTime& out);
TDateTime StrToDate(std::string_view s);
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s);

}  // namespace rtl
