// The process-wide regional settings: Russian by default and never read from
// the C locale, so that a station formats numbers and dates the same way on
// every computer. Texts are UTF-8; separators are one character each.
#pragma once

#include <array>
#include <string>

namespace rtl {

struct FormatSettings {
    std::string decimalSeparator = ",";
    std::string thousandSeparator = "\u00A0";  // no-break space, as the Russian locale
    std::string dateSeparator = ".";
    std::string timeSeparator = ":";
    std::string listSeparator = ";";
    std::string currencyString = "р.";
    // Delphi's CurrencyFormat 0..3 and NegCurrFormat 0..15.
    int currencyFormat = 3;     // "1 р."
    int negCurrFormat = 8;      // "-1 р."
    int currencyDecimals = 2;
    std::string shortDateFormat = "dd.MM.yyyy";
    std::string longDateFormat = "d MMMM yyyy 'г.'";
    std::string shortTimeFormat = "h:mm";
    std::string longTimeFormat = "h:mm:ss";
    std::string timeAMString;
    std::string timePMString;
    int twoDigitYearCenturyWindow = 50;
    std::array<std::string, 12> shortMonthNames{"янв", "фев", "мар", "апр", "май", "июн",
                                                "июл", "авг", "сен", "окт", "ноя", "дек"};
    std::array<std::string, 12> longMonthNames{"Январь", "Февраль", "Март",     "Апрель",
                                               "Май",    "Июнь",    "Июль",     "Август",
                                               "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    std::array<std::string, 7> shortDayNames{"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
    std::array<std::string, 7> longDayNames{"воскресенье", "понедельник", "вторник", "среда",
                                            "четверг",     "пятница",     "суббота"};
};

// The one process-wide set. Changing it is a start-up step (the "-cd0"
// switch, tests); it is not guarded against concurrent writers.
FormatSettings& DefaultFormatSettings();
// A fresh Russian set, for tests that change the global one and restore it.
FormatSettings RussianFormatSettings();

}  // namespace rtl
