/// @file
/// Local time and calendar arithmetic (proleptic Gregorian calendar).
#pragma once

#include <tarn/BasesConfig.h>

#include <cstddef>

namespace Tarn {

/// A broken-down local time, as TimeToLocalSysTime fills it.
struct SysTime {
    unsigned short Year;          ///< The year, e.g. 2027.
    unsigned short Month;         ///< 1 (January) to 12.
    unsigned short DayOfWeek;     ///< 0 Sunday to 6 Saturday.
    unsigned short Day;           ///< Day of the month, 1 to 31.
    unsigned short Hour;          ///< 0 to 23.
    unsigned short Minute;        ///< 0 to 59.
    unsigned short Second;        ///< 0 to 59 (60 for a leap second where the system gives one).
    unsigned short Milliseconds;  ///< 0 to 999.
};

/// Converts a time in the process's local time zone.
/// @param time  seconds since 1970-01-01 00:00:00 UTC
/// @param out   receives the local date and time; unspecified on failure
/// @return non-zero on success, 0 when the time has no local date in SysTime's range
TARN_BASES_API int TimeToLocalSysTime(const long long& time, SysTime& out);

/// Non-zero when year (1 to 32767), month (1 to 12) and day (1 to GetDays) form a date.
TARN_BASES_API int IsValidDate(size_t year, size_t month, size_t day);
/// 0 Sunday to 6 Saturday, for a valid date (for others: of the same arithmetic, meaningless).
TARN_BASES_API int GetDayOfWeek(size_t year, size_t month, size_t day);
/// Days in the month (28 to 31); 0 for a month outside 1 to 12.
TARN_BASES_API size_t GetDays(size_t year, size_t month);
/// Adds one to the day while it is below GetDays(year, month), otherwise goes to day 1 of
/// GetNextMonth: defined for any values, so every loop built on these ends.
TARN_BASES_API void GetNextDay(size_t& year, size_t& month, size_t& day);
/// Adds one to the month while it is below 12, otherwise January of the next year.
TARN_BASES_API void GetNextMonth(size_t& year, size_t& month);
/// Adds one to the year.
TARN_BASES_API void GetNextYear(size_t& year);

}  // namespace Tarn
