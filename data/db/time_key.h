// Time keys of the fuel inventory schedule: one 32-bit number naming a
// single moment or a periodic one (every month on a day, every quarter,
// every day, every weekday, the last day of every month, every year in a
// month) at a time of day:
//   key = Y * 100000000 + M * 1000000 + D * 10000 + H * 100 + N
// Y 0 is periodic, else the year - 1999; M 1..12 a month, 13 every month,
// 14 every quarter, 15 every day, 16 every week (D the weekday, 1 Monday),
// 17 the last day of the month. Keys from 2021 on exceed INT32_MAX and are
// stored as negative numbers, so every operation reads the key unsigned.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"

namespace data {

struct TTimeKeyParts {
    int year = 0;  // 0: periodic
    int month = 0, day = 0, hour = 0, minute = 0;
};

// Year 0 makes a periodic key; another year outside 2000..2041 raises
// rtl::Exception "Год должен быть от 2000 до 2041".
std::int32_t EncodeTimeKey(int year, int month, int day, int hour, int minute);
inline std::int32_t PeriodicTimeKey(int monthCode, int day, int hour, int minute)
{
    return EncodeTimeKey(0, monthCode, day, hour, minute);
}
// The single moment of t's date, hour and minute (seconds dropped).
std::int32_t DateTimeToTimeKey(rtl::TDateTime t);
// The text of schedule lists: "каждый день 8:30", "каждый месяц 5-го
// числа", "03 мар 2025 14:05".
std::string TimeKeyToText(std::int32_t key);

TTimeKeyParts DecodeTimeKey(std::int32_t key);
bool IsPeriodicTimeKey(std::int32_t key);
// The key's moment in the period that holds the base (0: now). The moment
// carries the key's minute as well as its hour.
rtl::TDateTime TimeKeyToDateTime(std::int32_t key, rtl::TDateTime base);
bool IsLastDayOfMonth(rtl::TDateTime t);
// A scheduled moment has come since the last inventory of its type (0:
// none yet) and is not in the future.
bool IsTimeKeyDue(std::int32_t key, rtl::TDateTime last, rtl::TDateTime now);

}  // namespace data
