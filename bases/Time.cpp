/*
 * Turns a time value into local calendar fields and does calendar arithmetic on year, month and
 * day. GetDays holds the month lengths and the leap-year case, and both the validity check and the
 * step to the next day rest on it. Years from 1 to 32767 are accepted where a range is checked.
 */
#include <tarn/Time.h>

#include <ctime>

namespace Tarn {

namespace {

bool IsLeapYear(size_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

int TimeToLocalSysTime(const long long& time, SysTime& out) {
    const std::time_t t = static_cast<std::time_t>(time);
    // Catches a value that a narrower time_t cannot hold.
    if (static_cast<long long>(t) != time) return 0;
    std::tm tm{};
#if defined(_WIN32)
    if (localtime_s(&tm, &t) != 0) return 0;
#else
    if (localtime_r(&t, &tm) == nullptr) return 0;
#endif
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    // out is filled only after this last check, so a failure leaves it unchanged.
    if (year < 1 || year > 32767) return 0;
    out.Year = static_cast<unsigned short>(year);
    out.Month = static_cast<unsigned short>(tm.tm_mon + 1);
    out.DayOfWeek = static_cast<unsigned short>(tm.tm_wday);
    out.Day = static_cast<unsigned short>(tm.tm_mday);
    out.Hour = static_cast<unsigned short>(tm.tm_hour);
    out.Minute = static_cast<unsigned short>(tm.tm_min);
    // A leap second, reported as 60, is shown as 59.
    out.Second = static_cast<unsigned short>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    out.Milliseconds = 0;
    return 1;
}

size_t GetDays(size_t year, size_t month) {
    static constexpr unsigned char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The 0 for a bad month makes IsValidDate refuse every day in it.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDays[month - 1];
}

int IsValidDate(size_t year, size_t month, size_t day) {
    if (year < 1 || year > 32767) return 0;
    return day >= 1 && day <= GetDays(year, month) ? 1 : 0;
}

int GetDayOfWeek(size_t year, size_t month, size_t day) {
    // The weekday pattern repeats every 400 years (146097 days, a whole number of weeks), so the
    // year is reduced first and the arithmetic never overflows whatever the arguments.
    size_t y = year % 400 + 400;
    // A month out of range counts as January, which keeps the table index valid.
    const size_t m = month >= 1 && month <= 12 ? month : 1;
    // January and February count as the end of the year before, so a leap day falls last. The 400
    // added above keeps y from going below zero.
    if (m <= 2) --y;
    const size_t d = day % 7;
    // Zeller-style count of days from a fixed Sunday, month table for March-based years.
    static constexpr unsigned char kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // For 2024-03-01, y is 424 and w is 424 + 106 - 4 + 1 + 2 + 1 = 530; 530 % 7 is 5, a Friday,
    // with Sunday as 0.
    const size_t w = y + y / 4 - y / 100 + y / 400 + kMonthOffset[m - 1] + d;
    return static_cast<int>(w % 7);
}

void GetNextYear(size_t& year) { ++year; }

void GetNextMonth(size_t& year, size_t& month) {
    if (month < 12) {
        ++month;
    } else {
        month = 1;
        GetNextYear(year);
    }
}

void GetNextDay(size_t& year, size_t& month, size_t& day) {
    // 2023-12-31 rolls over to 2024-01-01. A month out of range has 0 days, so it moves on at once
    // to the first of a new month.
    if (day < GetDays(year, month)) {
        ++day;
    } else {
        day = 1;
        GetNextMonth(year, month);
    }
}

}  // namespace Tarn
