// FormatDateTime and the date/time text conversions, following Delphi's
// DateTimeToString, ScanDate and ScanTime so that texts written or read by
// the original stay byte-for-byte the same.
//
// A reader changing the pattern walker must keep Delphi's quirks that
// callers rely on: "m" right after an "h" token means minutes; nested
// formats (ddddd, dddddd, c, t, tt) expand only one level deep; unknown
// letters and other characters are copied as they stand; quoted text may
// hold any UTF-8. Pattern letters are ASCII, so the walker steps in bytes and
// every non-ASCII byte is copied unchanged.
#include "platform/rtl/format_datetime.h"

#include <cstdio>

#include "platform/rtl/exceptions.h"

namespace rtl {

namespace {

// Changes only the letters a to z by subtracting 32, so it depends on no locale and leaves every
// byte of a multi-byte UTF-8 character as it is. Both the pattern walker and the scanner compare
// letters through it.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Case-insensitive ASCII prefix test, as Delphi's StrLIComp(p, word, len) = 0.
bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view word)
{
    // pos must not exceed s.size(): the subtraction is unsigned and would wrap round to a huge
    // length. The test also keeps the loop below from reading past the end when the word is longer
    // than the text that is left.
    if (s.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (UpperAscii(s[pos + i]) != UpperAscii(word[i])) return false;
    return true;
}

// Walks a pattern once and gathers the text in out_. Run starts the walk, and Append handles each
// token and calls itself for tokens that stand for a whole format from the settings. Date and time
// parts are decoded on first use and kept, so nested formats share them. The settings are held by
// reference and must outlive the writer.
class DateTimeWriter {
public:
    DateTimeWriter(TDateTime t, const FormatSettings& settings) : t_(t), settings_(settings) {}

    std::string Run(std::string_view pattern)
    {
        // An empty pattern means the same as "c": the short date, then the long time unless it is
        // midnight.
        Append(pattern.empty() ? std::string_view("C") : pattern);
        // The result is moved out, so a writer serves one Run only.
        return std::move(out_);
    }

private:
    // digits is a least width filled with zeros and never cuts a number short: 7 with two digits
    // gives "07", while 12 with one digit still gives "12".
    void AppendNumber(int value, int digits)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
        out_ += buffer;
    }

    const DateParts& Date()
    {
        if (!dateDecoded_) {
            date_ = DecodeDate(t_);
            dateDecoded_ = true;
        }
        return date_;
    }

    const TimeParts& Time()
    {
        if (!timeDecoded_) {
            time_ = DecodeTime(t_);
            timeDecoded_ = true;
        }
        return time_;
    }

    // True when an am/pm marker follows before the next hour token, so that
    // "h:mm am/pm" prints 12-hour values.
    static bool AmPmFollows(std::string_view f, std::size_t pos)
    {
        bool betweenQuotes = false;
        for (std::size_t p = pos; p < f.size(); ++p) {
            const char c = f[p];
            if ((c == 'A' || c == 'a') && !betweenQuotes)
                return StartsWithNoCase(f, p, "AM/PM") || StartsWithNoCase(f, p, "A/P") ||
                       StartsWithNoCase(f, p, "AMPM");
            if (c == 'H' || c == 'h') return false;
            if (c == '\'' || c == '"') betweenQuotes = !betweenQuotes;
        }
        return false;
    }

    void Append(std::string_view f)
    {
        // The caller's pattern runs at level 1 and a format it names at level 2. A format named
        // from there is dropped, which also stops a setting that refers to itself from recursing
        // without end.
        if (level_ >= 2) return;
        ++level_;
        char lastToken = ' ';
        // Both this flag and lastToken belong to one call, so a nested format starts afresh and
        // its hours depend on its own am/pm marker alone.
        bool use12HourClock = false;
        std::size_t i = 0;
        while (i < f.size()) {
            const char starter = f[i++];
            char token = UpperAscii(starter);
            if (token >= 'A' && token <= 'Z') {
                // Only letters update lastToken, so the separator in "hh:mm" does not hide the
                // hour. The token is stored after it becomes N, so in "hh:mm mm" the first run
                // prints minutes and the second the month.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            // Length of the run of the same character, the starter included.
            auto count = [&]() {
                // i already stands one past the starter, hence the 1 added to the result. The run
                // is matched by exact case, so "Mm" counts as two runs of one.
                const std::size_t begin = i;
                while (i < f.size() && f[i] == starter) ++i;
                return static_cast<int>(i - begin + 1);
            };
            switch (token) {
            case 'Y': {
                const int n = count();
                // One or two letters print two digits, so 2005 gives "05"; three or more print the
                // year with at least four digits.
                if (n <= 2)
                    AppendNumber(Date().year % 100, 2);
                else
                    AppendNumber(Date().year, 4);
                break;
            }
            case 'M': {
                const int n = count();
                if (n <= 2)
                    AppendNumber(Date().month, n);
                else if (n == 3)
                    out_ += settings_.shortMonthNames[Date().month - 1];
                else
                    out_ += settings_.longMonthNames[Date().month - 1];
                break;
            }
            case 'D': {
                const int n = count();
                if (n <= 2)
                    AppendNumber(Date().day, n);
                else if (n == 3)
                    out_ += settings_.shortDayNames[DayOfWeek(t_) - 1];
                else if (n == 4)
                    out_ += settings_.longDayNames[DayOfWeek(t_) - 1];
                else if (n == 5)
                    Append(settings_.shortDateFormat);
                else
                    Append(settings_.longDateFormat);
                break;
            }
            case 'H': {
                const int n = count();
                // The flag is only ever set, so once a marker has been seen the later hours of
                // this pattern stay in 12-hour form too.
                if (AmPmFollows(f, i)) use12HourClock = true;
                int h = Time().hour;
                if (use12HourClock) {
                    // Hour 0 prints as 12 and 15 as 3, while 12 itself stays 12 for noon.
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                // Longer runs are capped at two digits, so "hhh" prints the same as "hh"; minutes
                // and seconds follow the same rule.
                AppendNumber(h, n > 2 ? 2 : n);
                break;
            }
            case 'N': {
                const int n = count();
                AppendNumber(Time().minute, n > 2 ? 2 : n);
                break;
            }
            case 'S': {
                const int n = count();
                AppendNumber(Time().second, n > 2 ? 2 : n);
                break;
            }
            case 'Z': {
                const int n = count();
                // The milliseconds are printed as a plain number, not as a fraction: 5 ms is "5"
                // with "z" and "005" with "zzz".
                AppendNumber(Time().msec, n > 3 ? 3 : n);
                break;
            }
            case 'T': {
                const int n = count();
                Append(n == 1 ? settings_.shortTimeFormat : settings_.longTimeFormat);
                break;
            }
            case 'C': {
                // The run is consumed but its length is ignored, so "ccc" prints the date and time
                // once.
                count();
                Append(settings_.shortDateFormat);
                const TimeParts& tp = Time();
                // Milliseconds are not tested, so half a second past midnight still prints the
                // date alone.
                if (tp.hour != 0 || tp.minute != 0 || tp.second != 0) {
                    out_ += ' ';
                    Append(settings_.longTimeFormat);
                }
                break;
            }
            case 'A': {
                // i has already passed the starter, so the marker begins one byte back. For the
                // same reason each branch below moves i on by the marker's length less one.
                const std::size_t p = i - 1;
                const bool pm = Time().hour >= 12;
                if (StartsWithNoCase(f, p, "AM/PM")) {
                    // The marker keeps the case the pattern wrote it in.
                    out_.append(f.substr(pm ? p + 3 : p, 2));
                    i += 4;
                    use12HourClock = true;
                } else if (StartsWithNoCase(f, p, "A/P")) {
                    out_.append(f.substr(pm ? p + 2 : p, 1));
                    i += 2;
                    use12HourClock = true;
                } else if (StartsWithNoCase(f, p, "AMPM")) {
                    out_ += pm ? settings_.timePMString : settings_.timeAMString;
                    i += 3;
                    // Reaches only hour tokens that come after the marker; those before it have
                    // found it through AmPmFollows.
                    use12HourClock = true;
                } else if (StartsWithNoCase(f, p, "AAAA")) {
                    out_ += settings_.longDayNames[DayOfWeek(t_) - 1];
                    i += 3;
                } else if (StartsWithNoCase(f, p, "AAA")) {
                    out_ += settings_.shortDayNames[DayOfWeek(t_) - 1];
                    i += 2;
                } else {
                    out_ += starter;
                }
                break;
            }
            case '/':
                out_ += settings_.dateSeparator;
                break;
            case ':':
                out_ += settings_.timeSeparator;
                break;
            case '\'':
            case '"': {
                const std::size_t begin = i;
                while (i < f.size() && f[i] != starter) ++i;
                out_.append(f.substr(begin, i - begin));
                // Steps over the closing quote. Quoted text without one runs to the end of the
                // pattern, and then there is nothing to skip.
                if (i < f.size()) ++i;
                break;
            }
            default:
                out_ += starter;
                break;
            }
        }
        // Restores the level so that the next token can expand as well; without it "ddddd tt"
        // would print only the date.
        --level_;
    }

    TDateTime t_;
    const FormatSettings& settings_;
    std::string out_;
    int level_ = 0;
    bool dateDecoded_ = false;
    bool timeDecoded_ = false;
    DateParts date_;
    TimeParts time_;
};

// ---- Reading: Delphi's ScanDate/ScanTime over UTF-8 text ----

class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}

    bool AtEnd() const { return pos_ >= s_.size(); }

    void SkipBlanks()
    {
        while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    }

    // Up to four digits (Delphi stops once the value reaches 1000).
    bool Number(int& value, int& length)
    {
        SkipBlanks();
        std::size_t p = pos_;
        int n = 0;
        // The limit is tested before a digit is added, so n never exceeds 9999 and cannot
        // overflow. "20240115" yields 2024 and leaves "0115" unread.
        while (p < s_.size() && s_[p] >= '0' && s_[p] <= '9' && n < 1000) {
            n = n * 10 + (s_[p] - '0');
            ++p;
        }
        if (p == pos_) return false;
        // The length counts the digits as written, leading zeros included. The callers need it to
        // tell the year "24" from "0024" and the fraction "5" from "005".
        length = static_cast<int>(p - pos_);
        pos_ = p;
        value = n;
        return true;
    }

    // A separator after optional blanks.
    bool Char(std::string_view sep)
    {
        std::size_t p = pos_;
        while (p < s_.size() && s_[p] == ' ') ++p;
        // An empty separator never matches, since it would succeed without consuming anything. On
        // failure pos_ stays put, so the caller can try something else from the same place.
        if (sep.empty() || s_.substr(p, sep.size()) != sep) return false;
        pos_ = p + sep.size();
        return true;
    }

    // An am/pm marker, ignoring case; an empty marker never matches.
    bool Word(std::string_view word)
    {
        SkipBlanks();
        if (word.empty() || !StartsWithNoCase(s_, pos_, word)) return false;
        pos_ += word.size();
        return true;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

enum class DateOrder { MDY, DMY, YMD };

// The first year, month or day letter decides the order: "dd.mm.yyyy" gives DMY and "yyyy-mm-dd"
// YMD. E counts as a year letter, and a format with none of these letters falls back to MDY.
DateOrder GetDateOrder(std::string_view format)
{
    for (char c : format) {
        switch (UpperAscii(c)) {
        case 'E':
        case 'Y':
            return DateOrder::YMD;
        case 'M':
            return DateOrder::MDY;
        case 'D':
            return DateOrder::DMY;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

bool ScanDate(Scanner& sc, const FormatSettings& fs, TDateTime& out)
{
    const DateOrder order = GetDateOrder(fs.shortDateFormat);
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!(sc.Number(n1, l1) && sc.Char(fs.dateSeparator) && sc.Number(n2, l2))) return false;
    int y = 0, m = 0, d = 0;
    // The second separator decides whether a year is expected: "15.03" takes the current year, but
    // once that separator has been read a third number must follow.
    if (sc.Char(fs.dateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        int yearLength = l3;
        switch (order) {
        case DateOrder::MDY: y = n3; m = n1; d = n2; break;
        case DateOrder::DMY: y = n3; m = n2; d = n1; break;
        case DateOrder::YMD: y = n1; m = n2; d = n3; yearLength = l1; break;
        }
        if (yearLength <= 2) {
            // Two-digit years fall in the window of years ending
            // twoDigitYearCenturyWindow years before the current one.
            const int window = fs.twoDigitYearCenturyWindow;
            // With the current year 2024 and a window of 50 the base is 1974: 75 becomes 1975,
            // while 30 first becomes 1930, lies below the base and moves to 2030. A window of 0
            // keeps the current century.
            const int centuryBase = DecodeDate(Now()).year - window;
            y += centuryBase / 100 * 100;
            if (window > 0 && y < centuryBase) y += 100;
        }
    } else {
        y = DecodeDate(Now()).year;
        // Without a year, YMD reads month then day, the same as MDY.
        if (order == DateOrder::DMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    // A separator after the last number is optional. The blanks are skipped as well, so that the
    // caller's AtEnd test holds for trailing blanks and a time can follow.
    sc.Char(fs.dateSeparator);
    sc.SkipBlanks();
    return TryEncodeDate(y, m, d, out);
}

bool ScanTime(Scanner& sc, const FormatSettings& fs, TDateTime& out)
{
    // -1 means no marker, 0 am and 12 pm; the value is added to the hour at the end.
    int baseHour = -1;
    auto scanMarker = [&]() {
        if (sc.Word(fs.timeAMString) || sc.Word("AM"))
            baseHour = 0;
        else if (sc.Word(fs.timePMString) || sc.Word("PM"))
            baseHour = 12;
    };
    scanMarker();
    int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
    if (!sc.Number(hour, length)) return false;
    // Minutes, seconds and fraction are each optional, so "9" is 9:00, but a separator that has
    // been read must be followed by a number.
    if (sc.Char(fs.timeSeparator)) {
        if (!sc.Number(minute, length)) return false;
        if (sc.Char(fs.timeSeparator)) {
            if (!sc.Number(second, length)) return false;
            if (sc.Char(fs.decimalSeparator)) {
                if (!sc.Number(msec, length)) return false;
                // Digits after the separator are a fraction of a second:
                // ",5" is 500 ms, not 5.
                if (length == 1) msec *= 100;
                else if (length == 2) msec *= 10;
                else if (length == 4) msec /= 10;
            }
        }
    }
    // The marker may stand before or after the time; the second place is tried only when the first
    // held none.
    if (baseHour < 0) scanMarker();
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12. Turning 12 into 0 before adding the base makes
        // 12 am 0, 12 pm 12 and 3 pm 15.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour += baseHour;
    }
    sc.SkipBlanks();
    return TryEncodeTime(hour, minute, second, msec, out);
}

[[noreturn]] void RaiseInvalid(std::string_view s, const char* what)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime t)
{
    return FormatDateTime(pattern, t, DefaultFormatSettings());
}

std::string FormatDateTime(std::string_view pattern, TDateTime t, const FormatSettings& settings)
{
    // The writer lives only for this expression, so the references it holds to the settings and
    // pattern need last no longer than the call.
    return DateTimeWriter(t, settings).Run(pattern);
}

std::string DateToStr(TDateTime t) { return FormatDateTime("ddddd", t); }
std::string TimeToStr(TDateTime t) { return FormatDateTime("tt", t); }
std::string DateTimeToStr(TDateTime t) { return FormatDateTime("", t); }

bool TryStrToDate(std::string_view s, TDateTime& out)
{
    return TryStrToDate(s, out, DefaultFormatSettings());
}

bool TryStrToDate(std::string_view s, TDateTime& out, const FormatSettings& settings)
{
    Scanner sc(s);
    TDateTime value;
    // Text left over after the date makes the whole conversion fail. The result goes through a
    // local, so out keeps its value on failure.
    if (!ScanDate(sc, settings, value) || !sc.AtEnd()) return false;
    out = value;
    return true;
}

bool TryStrToTime(std::string_view s, TDateTime& out)
{
    return TryStrToTime(s, out, DefaultFormatSettings());
}

bool TryStrToTime(std::string_view s, TDateTime& out, const FormatSettings& settings)
{
    Scanner sc(s);
    TDateTime value;
    if (!ScanTime(sc, settings, value) || !sc.AtEnd()) return false;
    out = value;
    return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& out)
{
    return TryStrToDateTime(s, out, DefaultFormatSettings());
}

bool TryStrToDateTime(std::string_view s, TDateTime& out, const FormatSettings& settings)
{
    Scanner sc(s);
    TDateTime date, time;
    // The time is scanned only if text remains after the date, and both scans use the same cursor.
    if (ScanDate(sc, settings, date) && (sc.AtEnd() || ScanTime(sc, settings, time)) &&
        sc.AtEnd()) {
        // Joined as a time stamp, so the result is the same double
        // EncodeDateTime gives (and the time runs forwards before 1899-12-30).
        TimeStamp ts = DateTimeToTimeStamp(date);
        ts.time = DateTimeToTimeStamp(time).time;
        out = TimeStampToDateTime(ts);
        return true;
    }
    // A text holding only a time is a time on 1899-12-30.
    return TryStrToTime(s, out, settings);
}

TDateTime StrToDate(std::string_view s)
{
    TDateTime t;
    // The Try form reports failure by its result; only this wrapper turns it into an exception,
    // quoting the text as it was passed in.
    if (!TryStrToDate(s, t)) RaiseInvalid(s, "date");
    return t;
}

TDateTime StrToTime(std::string_view s)
{
    TDateTime t;
    if (!TryStrToTime(s, t)) RaiseInvalid(s, "time");
    return t;
}

TDateTime StrToDateTime(std::string_view s)
{
    TDateTime t;
    if (!TryStrToDateTime(s, t)) RaiseInvalid(s, "date and time");
    return t;
}

}  // namespace rtl
