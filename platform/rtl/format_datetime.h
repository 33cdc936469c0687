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

// Text in the short date / long time form -> value (day, month and year in
// the order the short date format names them; a two-digit year falls in the
// settings' century window; fractions of a second after the decimal
// separator count as a fraction, ",5" being 500 ms); EConvertError
// "'%s' is not a valid date" (time, date and time) on failure.
bool TryStrToDate(std::string_view s, TDateTime& out);
bool TryStrToTime(std::string_view s, TDateTime& out);
bool TryStrToDateTime(std::string_view s, TDateTime& out);
// The same with other settings (separators, date order, am/pm markers).
bool TryStrToDate(std::string_view s, TDateTime& out, const FormatSettings& settings);
bool TryStrToTime(std::string_view s, TDateTime& out, const FormatSettings& settings);
bool TryStrToDateTime(std::string_view s, TDateTime& out, const FormatSettings& settings);
TDateTime StrToDate(std::string_view s);
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s);

}  // namespace rtl
