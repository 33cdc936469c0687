#include "platform/db/desk_connection.h"

#include <cstdio>
#include <string>

namespace db {

TDeskTransaction::~TDeskTransaction()
{
    if (done_)
        return;
    try {
        connection_.Rollback();
    } catch (...) {
        // A destructor runs during unwinding; the original failure matters more.
    }
}

void TDeskTransaction::Commit()
{
    done_ = true;
    connection_.Commit();
}

std::string QuoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

namespace {

// The dates the stored forms hold: 0001-01-01 (day -693593) up to the end
// of 9999-12-31 (day 2958465). Anything else (a date from outside input
// that is no date at all, an infinity, a NaN) is refused before any
// conversion: the millisecond count of such a value does not fit an
// integer.
void CheckStoredRange(rtl::TDateTime value)
{
    const double v = value.Value();
    if (v > -693594.0 && v < 2958466.0)
        return;
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.6g", v);
    throw EDatabaseError(std::string("Дата вне допустимого диапазона (от 01.01.0001 до 31.12.9999): ") + shown +
                         " сут. от 30.12.1899");
}

}  // namespace

std::string StoredDate(rtl::TDateTime value)
{
    CheckStoredRange(value);
    rtl::DateParts d = rtl::DecodeDate(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::string StoredTime(rtl::TDateTime value)
{
    CheckStoredRange(value);
    rtl::TimeParts t = rtl::DecodeTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.msec);
    return buf;
}

std::string StoredDateTime(rtl::TDateTime value)
{
    CheckStoredRange(value);
    // DecodeTime rounds to the millisecond and may carry into the next day.
    rtl::TDateTime rounded(static_cast<double>(static_cast<long long>(
                               value.Value() * rtl::kMsecsPerDay + (value.Value() >= 0 ? 0.5 : -0.5))) /
                           rtl::kMsecsPerDay);
    return StoredDate(rounded) + " " + StoredTime(rounded);
}

namespace {

bool Digits(std::string_view s, size_t pos, size_t count, int& out)
{
    if (pos + count > s.size())
        return false;
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

bool ParseTimePart(std::string_view s, rtl::TDateTime& out)
{
    int h = 0, n = 0, sec = 0, ms = 0;
    if (!(s.size() == 5 || s.size() == 8 || s.size() == 12))
        return false;
    if (!Digits(s, 0, 2, h) || s[2] != ':' || !Digits(s, 3, 2, n))
        return false;
    if (s.size() >= 8 && (s[5] != ':' || !Digits(s, 6, 2, sec)))
        return false;
    if (s.size() == 12 && (s[8] != '.' || !Digits(s, 9, 3, ms)))
        return false;
    return rtl::TryEncodeTime(h, n, sec, ms, out);
}

}  // namespace

bool ParseStoredDateTime(std::string_view text, rtl::TDateTime& out)
{
    if (text.size() >= 10 && text[4] == '-') {
        int y = 0, m = 0, d = 0;
        if (!Digits(text, 0, 4, y) || text[4] != '-' || !Digits(text, 5, 2, m) || text[7] != '-' ||
            !Digits(text, 8, 2, d))
            return false;
        rtl::TDateTime date;
        if (!rtl::TryEncodeDate(y, m, d, date))
            return false;
        if (text.size() == 10) {
            out = date;
            return true;
        }
        if (text[10] != ' ' && text[10] != 'T')
            return false;
        rtl::TDateTime time;
        if (!ParseTimePart(text.substr(11), time))
            return false;
        out = rtl::TDateTime(date.Value() + (date.Value() >= 0 ? time.Value() : -time.Value()));
        return true;
    }
    return ParseTimePart(text, out);
}

}  // namespace db
