// FormatDateTime patterns and the text -> date/time readers with the Russian
// settings, including Delphi's quirks ("m" after "h" is minutes, nested
// formats one level deep, quoted text copied as it stands).
#include "platform/rtl/format_datetime.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace rtl {
namespace {

struct PatternRow {
    const char* name;
    const char* pattern;
    TDateTime value;
    const char* expected;
};

// The fields are picked to tell tokens apart: each of 9, 7, 3 and 45 changes when padded, so h and
// hh or z and zzz give different text, and month 3 differs from minute 7, which shows how an m was
// read.
const TDateTime kMorning = EncodeDateTime(2024, 3, 5, 9, 7, 3, 45);   // a Tuesday
// Hour 21 reads as 9 on a 12-hour clock, so the am/pm rows can tell which clock was used.
const TDateTime kEvening = EncodeDateTime(2024, 3, 5, 21, 7, 3, 45);
// With a time of zero, the c pattern must leave out both the time and the blank before it.
const TDateTime kMidnight = EncodeDate(2024, 3, 5);
// Hour 0 must be shown as 12 on a 12-hour clock; 0:30 becomes 12:30 am.
const TDateTime kHalfPastMidnight = EncodeDateTime(2024, 3, 5, 0, 30, 0, 0);

// Some tokens depend on others. An m means minutes after an h, but a date token in between turns
// it back into the month: "hh:mm" gives 09:07, "hh dd mm" gives 09 05 03. An am/pm marker changes
// hours that stand before it, so the formatter has to know of it before it writes the h: 21:07
// with "h:nn am/pm" gives 9:07 pm. The same letters in quotes are plain text and leave the hour at
// 21.
const PatternRow kPatterns[] = {
    {"d", "d", kMorning, "5"},
    {"dd", "dd", kMorning, "05"},
    {"ddd is the short day name", "ddd", kMorning, "Вт"},
    {"dddd is the long day name", "dddd", kMorning, "вторник"},
    {"ddddd is the short date", "ddddd", kMorning, "05.03.2024"},
    {"dddddd is the long date", "dddddd", kMorning, "5 Март 2024 г."},
    {"m", "m", kMorning, "3"},
    {"mm", "mm", kMorning, "03"},
    {"mmm is the short month name", "mmm", kMorning, "мар"},
    {"mmmm is the long month name", "mmmm", kMorning, "Март"},
    {"five m are the long name too", "mmmmm", kMorning, "Март"},
    {"y is two digits", "y", kMorning, "24"},
    {"yy", "yy", kMorning, "24"},
    {"yyy is four digits", "yyy", kMorning, "2024"},
    {"yyyy", "yyyy", kMorning, "2024"},
    {"yy of year 2000", "yy", EncodeDate(2000, 1, 1), "00"},
    {"yyyy of year 5", "yyyy", EncodeDate(5, 6, 7), "0005"},
    {"h", "h", kMorning, "9"},
    {"hh", "hh", kMorning, "09"},
    {"hhh is capped at two digits", "hhh", kMorning, "09"},
    {"n", "n", kMorning, "7"},
    {"nn", "nn", kMorning, "07"},
    {"s", "s", kMorning, "3"},
    {"ss", "ss", kMorning, "03"},
    {"z", "z", kMorning, "45"},
    {"zzz", "zzz", kMorning, "045"},
    {"zzzz is capped at three digits", "zzzz", kMorning, "045"},
    {"m after hh is minutes", "hh:mm", kMorning, "09:07"},
    {"m after h is minutes", "h:m", kMorning, "9:7"},
    {"m after a date token is the month", "yyyy-mm-dd", kMorning, "2024-03-05"},
    {"m after h and a date token is the month", "hh dd mm", kMorning, "09 05 03"},
    {"slash is the date separator", "dd/mm/yy", kMorning, "05.03.24"},
    {"colon is the time separator", "hh:nn:ss", kEvening, "21:07:03"},
    {"full stamp", "dd.mm.yyyy hh:nn:ss.zzz", kMorning, "05.03.2024 09:07:03.045"},
    {"am/pm in the evening", "h:nn am/pm", kEvening, "9:07 pm"},
    {"AM/PM keeps the pattern's case", "h:nn AM/PM", kEvening, "9:07 PM"},
    {"am/pm in the morning", "h:nn am/pm", kMorning, "9:07 am"},
    {"a/p", "hh a/p", kEvening, "09 p"},
    {"A/P in the morning", "hh A/P", kMorning, "09 A"},
    {"midnight hour is 12 on a 12-hour clock", "h:nn am/pm", kHalfPastMidnight, "12:30 am"},
    {"noon stays 12", "h am/pm", EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), "12 pm"},
    {"quoted am/pm does not switch to 12 hours", "hh 'am/pm'", kEvening, "21 am/pm"},
    {"ampm uses the settings' empty strings", "hh ampm", kEvening, "09 "},
    {"aaa is the short day name", "aaa", kMorning, "Вт"},
    {"aaaa is the long day name", "aaaa", kMorning, "вторник"},
    {"lone a is copied", "a", kMorning, "a"},
    {"c is short date and long time", "c", kMorning, "05.03.2024 9:07:03"},
    {"c at midnight leaves out the time", "c", kMidnight, "05.03.2024"},
    {"empty pattern is c", "", kMorning, "05.03.2024 9:07:03"},
    {"t is the short time", "t", kMorning, "9:07"},
    {"tt is the long time", "tt", kEvening, "21:07:03"},
    {"double-quoted text", "\"year\" yyyy", kMorning, "year 2024"},
    {"single-quoted text", "yyyy 'г.'", kMorning, "2024 г."},
    {"quoted pattern letters are copied", "'dd mm' dd", kMorning, "dd mm 05"},
    {"double quote inside single quotes", "'a\"b'", kMorning, "a\"b"},
    {"unterminated quote runs to the end", "dd \"tail", kMorning, "05 tail"},
    {"unknown letters are copied", "x Q dd", kMorning, "x Q 05"},
    {"Cyrillic text outside quotes is copied", "dd мес", kMorning, "05 мес"},
    {"upper-case tokens", "DD.MM.YYYY HH:NN:SS", kMorning, "05.03.2024 09:07:03"},
    {"negative date, time forwards from midnight", "dd.mm.yyyy hh:nn", TDateTime(-1.25),
     "29.12.1899 06:00"},
    {"leap day", "dd mmmm yyyy", EncodeDate(2024, 2, 29), "29 Февраль 2024"},
    {"Sunday", "dddd", EncodeDate(2024, 3, 3), "воскресенье"},
};

TEST(FormatDateTime, PatternTable)
{
    for (const PatternRow& row : kPatterns) {
        SCOPED_TRACE(row.name);
        // No settings are passed, so the expected names, separators and default formats are the
        // Russian ones.
        EXPECT_EQ(FormatDateTime(row.pattern, row.value), row.expected);
    }
}

TEST(FormatDateTime, OtherSettings)
{
    // fs is a copy, so the changes below do not reach the settings that other tests use.
    FormatSettings fs = RussianFormatSettings();
    // In a pattern / and : are placeholders and not literal characters. With these two values
    // "dd/mm/yyyy hh:nn" keeps its slashes, while the colon comes out as a dash.
    fs.dateSeparator = "/";
    fs.timeSeparator = "-";
    // The ampm token takes its text from these two fields, whereas am/pm and a/p copy the letters
    // written in the pattern.
    fs.timeAMString = "AM";
    fs.timePMString = "PM";
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", kMorning, fs), "05/03/2024 09-07");
    EXPECT_EQ(FormatDateTime("h ampm", kEvening, fs), "9 PM");
    EXPECT_EQ(FormatDateTime("h ampm", kMorning, fs), "9 AM");

    // A short date format that names itself stops one level down instead
    // of recursing: the inner c adds only its blank.
    fs.shortDateFormat = "c";
    fs.longTimeFormat = "hh";
    // The first blank comes from the inner c, the second from the outer one, and 09 from the outer
    // long time. Had the inner c been expanded as well, 09 would appear twice.
    EXPECT_EQ(FormatDateTime("c", kMorning, fs), "  09");
}

TEST(FormatDateTime, ShortcutsUseTheRussianSettings)
{
    EXPECT_EQ(DateToStr(kMorning), "05.03.2024");
    // The long time has no leading zero on the hour, while the date pads day and month.
    EXPECT_EQ(TimeToStr(kMorning), "9:07:03");
    EXPECT_EQ(DateTimeToStr(kEvening), "05.03.2024 21:07:03");
    // At midnight the text is a bare date, so the reader has to accept a date without a time.
    EXPECT_EQ(DateTimeToStr(kMidnight), "05.03.2024");
}

// Shared by the three reader tables. expected counts just where ok is true; the failing rows leave
// it empty.
struct ReadRow {
    const char* name;
    const char* text;
    bool ok;
    TDateTime expected;
};

TEST(StrToDate, Table)
{
    // A date without a year takes the current one, so the expected value for "05.03" has to be
    // worked out at run time.
    const int thisYear = DecodeDate(Now()).year;
    // The numbers are taken in the order of the short date format, so "2024.03.05" fails with 2024
    // in the day's place. The length of the year matters too: 24 is read as 2024 and 99 as 1999,
    // four digits are taken as written, five are refused. Whatever is left after the date, even a
    // valid time, makes the whole text invalid.
    const ReadRow rows[] = {
        {"full date", "05.03.2024", true, EncodeDate(2024, 3, 5)},
        {"single digits", "5.3.2024", true, EncodeDate(2024, 3, 5)},
        {"blanks around", "  05.03.2024  ", true, EncodeDate(2024, 3, 5)},
        {"blanks around the separators", "05 . 03 . 2024", true, EncodeDate(2024, 3, 5)},
        {"trailing separator", "05.03.2024.", true, EncodeDate(2024, 3, 5)},
        {"two-digit year in this century", "05.03.24", true, EncodeDate(2024, 3, 5)},
        {"two-digit year in the last century", "31.12.99", true, EncodeDate(1999, 12, 31)},
        {"no year is this year", "05.03", true, EncodeDate(thisYear, 3, 5)},
        {"leap day", "29.02.2024", true, EncodeDate(2024, 2, 29)},
        {"leap day of 2000", "29.02.2000", true, EncodeDate(2000, 2, 29)},
        {"before the origin", "29.12.1899", true, TDateTime(-1)},
        {"first day of the calendar", "01.01.0001", true, EncodeDate(1, 1, 1)},
        {"empty", "", false, {}},
        {"blank", "   ", false, {}},
        {"letters", "abc", false, {}},
        {"one number", "05", false, {}},
        {"dash separators", "05-03-2024", false, {}},
        {"slash separators", "05/03/2024", false, {}},
        {"day 32", "32.01.2024", false, {}},
        {"29 February of a common year", "29.02.2023", false, {}},
        {"29 February 1900", "29.02.1900", false, {}},
        {"month 13", "05.13.2024", false, {}},
        {"day 0", "00.03.2024", false, {}},
        {"year 0", "05.03.0000", false, {}},
        {"trailing text", "05.03.2024x", false, {}},
        {"trailing time", "05.03.2024 10:00", false, {}},
        {"missing month", "05..2024", false, {}},
        {"five-digit year", "05.03.20245", false, {}},
        {"year first in a day-first format", "2024.03.05", false, {}},
        {"minus sign", "05.03.-2024", false, {}},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A start value that no row expects shows whether the reader wrote to t. With a default
        // value, an untouched result could not be told from one that had been reset.
        TDateTime t(12345);
        EXPECT_EQ(TryStrToDate(row.text, t), row.ok);
        if (row.ok) {
            EXPECT_EQ(t, row.expected);
            // The raising form must agree with the Try form on both outcomes: the same value on
            // success, EConvertError on failure.
            EXPECT_EQ(StrToDate(row.text), row.expected);
        } else {
            EXPECT_EQ(t.Value(), 12345);  // left alone on failure
            EXPECT_THROW(StrToDate(row.text), EConvertError);
        }
    }
}

TEST(StrToDate, ErrorMessagesQuoteTheText)
{
    const struct {
        const char* name;
        // Default arguments are not part of a function pointer's type, so this table compiles just
        // while each reader can be called as a function of one string_view.
        TDateTime (*convert)(std::string_view);
        const char* text;
        // The message quotes the complete input, not the part that failed: for "05.03.2024 x" the
        // valid date is quoted along with the x.
        const char* message;
    } rows[] = {
        {"date", StrToDate, "31.02.2024", "'31.02.2024' is not a valid date"},
        {"time", StrToTime, "25:00", "'25:00' is not a valid time"},
        {"date and time", StrToDateTime, "05.03.2024 x", "'05.03.2024 x' is not a valid date and time"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.convert(row.text);
            // ADD_FAILURE lets the remaining rows run; FAIL would return from the test here.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST(StrToDate, YearFirstAndMonthFirstFormats)
{
    FormatSettings ymd = RussianFormatSettings();
    ymd.shortDateFormat = "yyyy-mm-dd";
    // The separator has to be changed along with the format, because the reader matches it against
    // the text: the Russian settings refuse "05-03-2024".
    ymd.dateSeparator = "-";
    TDateTime t;
    ASSERT_TRUE(TryStrToDate("2024-03-05", t, ymd));
    EXPECT_EQ(t, EncodeDate(2024, 3, 5));

    FormatSettings mdy = RussianFormatSettings();
    // The capital M is read as the month just like a small one, and single letters still accept a
    // four-digit year with one-digit day and month.
    mdy.shortDateFormat = "M/d/yyyy";
    mdy.dateSeparator = "/";
    ASSERT_TRUE(TryStrToDate("3/5/2024", t, mdy));
    EXPECT_EQ(t, EncodeDate(2024, 3, 5));
    // 13 stands in the month's place and is refused. The reader does not try the day-first order
    // instead, which would have given 13 May.
    EXPECT_FALSE(TryStrToDate("13/5/2024", t, mdy));
}

TEST(StrToTime, Table)
{
    // Digits after the comma are a decimal fraction of a second and not a count of milliseconds:
    // ",5" is 500 ms, ",25" is 250 ms and ",999" is 999 ms. A separator promises another field, so
    // "10:" and "10:00:" fail although "10" and "10:00" are accepted.
    const ReadRow rows[] = {
        {"hours and minutes", "10:00", true, EncodeTime(10, 0, 0, 0)},
        {"long time", "9:07:03", true, EncodeTime(9, 7, 3, 0)},
        {"hours only", "10", true, EncodeTime(10, 0, 0, 0)},
        {"blanks around", " 23:59:59 ", true, EncodeTime(23, 59, 59, 0)},
        {"three-digit fraction", "23:59:59,999", true, EncodeTime(23, 59, 59, 999)},
        {"one-digit fraction is tenths", "10:00:00,5", true, EncodeTime(10, 0, 0, 500)},
        {"two-digit fraction is hundredths", "10:00:00,25", true, EncodeTime(10, 0, 0, 250)},
        {"midnight", "0:00", true, TDateTime(0)},
        {"hour 24", "24:00", false, {}},
        {"minute 60", "10:60", false, {}},
        {"second 60", "10:00:60", false, {}},
        {"missing minutes", "10:", false, {}},
        {"missing seconds", "10:00:", false, {}},
        {"missing fraction", "10:00:00,", false, {}},
        {"point is not the decimal separator", "10:00:00.5", false, {}},
        {"letters", "abc", false, {}},
        {"trailing text", "10:00 x", false, {}},
        {"pm without pm strings in Russian", "9:07 PM", true, EncodeTime(21, 7, 0, 0)},
        {"empty", "", false, {}},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The midnight row expects 0, so t starts from another value to show that the reader
        // really stored the result.
        TDateTime t(12345);
        EXPECT_EQ(TryStrToTime(row.text, t), row.ok);
        if (row.ok) {
            EXPECT_EQ(t, row.expected);
        } else {
            EXPECT_THROW(StrToTime(row.text), EConvertError);
        }
    }
}

TEST(StrToTime, TwelveHourClock)
{
    FormatSettings fs = RussianFormatSettings();
    // The Russian table already accepts PM without these strings; here the markers also come from
    // the settings.
    fs.timeAMString = "AM";
    fs.timePMString = "PM";
    const struct {
        const char* name;
        const char* text;
        bool ok;
        // The expected hour is on the 24-hour clock. Failing rows hold zeros that are never
        // compared.
        int hour, minute;
    } rows[] = {
        {"pm after", "9:07 PM", true, 21, 7},
        {"pm before", "PM 9:07", true, 21, 7},
        {"lower case", "9:07 pm", true, 21, 7},
        {"12 am is midnight", "12:00 AM", true, 0, 0},
        {"12 pm is noon", "12:00 PM", true, 12, 0},
        {"hour 13 with pm", "13:00 PM", false, 0, 0},
        {"hour 0 with am", "0:00 AM", false, 0, 0},
    };
    // A marker narrows the hour to 1 to 12, so 13:00 PM and 0:00 AM fail although 0:00 is valid
    // without one. 12 is the special case: 12 AM becomes 0 and 12 PM stays 12, while 9 PM becomes
    // 9 + 12 = 21.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TDateTime t;
        EXPECT_EQ(TryStrToTime(row.text, t, fs), row.ok);
        if (row.ok) {
            EXPECT_EQ(t, EncodeTime(row.hour, row.minute, 0, 0));
        }
    }
}

TEST(StrToDateTime, Table)
{
    // Either part may be missing: a date alone means midnight, a time alone gives a value with day
    // 0. For "29.12.1899 06:00" the day is -1 and the time 0.25, which must be joined as -1 - 0.25
    // = -1.25; adding them would give -0.75, a time on the next day.
    const ReadRow rows[] = {
        {"date and time", "05.03.2024 10:00:00", true, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0)},
        {"date and short time", "05.03.2024 9:07", true, EncodeDateTime(2024, 3, 5, 9, 7, 0, 0)},
        {"date only", "05.03.2024", true, EncodeDate(2024, 3, 5)},
        {"time only", "10:00", true, EncodeTime(10, 0, 0, 0)},
        {"before the origin", "29.12.1899 06:00", true, TDateTime(-1.25)},
        {"hour 25", "05.03.2024 25:00", false, {}},
        {"trailing text", "05.03.2024 10:00 x", false, {}},
        {"invalid date", "30.02.2024 10:00", false, {}},
        {"empty", "", false, {}},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        TDateTime t;
        // A valid date does not rescue a bad time, nor the other way round: both hour 25 and 30
        // February fail the whole text.
        EXPECT_EQ(TryStrToDateTime(row.text, t), row.ok);
        if (row.ok) {
            EXPECT_EQ(t, row.expected);
        } else {
            EXPECT_THROW(StrToDateTime(row.text), EConvertError);
        }
    }
}

TEST(StrToDateTime, ReadsWhatDateTimeToStrWrites)
{
    // The text holds whole seconds, so the values have no milliseconds that would be lost on the
    // way. They cover a time one second past midnight, a midnight written without a time, a value
    // before the origin, and year 1, whose four digits 0001 keep it from being read as a two-digit
    // year.
    const TDateTime values[] = {
        EncodeDateTime(2024, 3, 5, 21, 7, 3, 0), EncodeDateTime(2024, 2, 29, 0, 0, 1, 0),
        EncodeDate(2000, 2, 29), TDateTime(-1.75), EncodeDateTime(1, 1, 1, 23, 59, 59, 0),
        EncodeDateTime(9999, 12, 31, 12, 0, 0, 0),
    };
    for (const TDateTime t : values) {
        SCOPED_TRACE(DateTimeToStr(t));
        // Equality is exact, so the reader must arrive at the very same double that the encoder
        // gave.
        EXPECT_EQ(StrToDateTime(DateTimeToStr(t)), t);
    }
}

}  // namespace
}  // namespace rtl
