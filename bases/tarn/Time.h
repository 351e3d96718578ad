// Local time and calendar arithmetic (proleptic Gregorian calendar).
#pragma once

#include <tarn/BasesConfig.h>

#include <cstddef>

namespace Tarn {

struct SysTime {
    unsigned short Year;
    unsigned short Month;
    unsigned short DayOfWeek;  // 0 Sunday to 6 Saturday
    unsigned short Day;
    unsigned short Hour;
    unsigned short Minute;
    unsigned short Second;
    unsigned short Milliseconds;
};

// time: seconds since 1970-01-01 00:00:00 UTC, converted in the process's local time zone.
// Non-zero on success.
TARN_BASES_API int TimeToLocalSysTime(const long long& time, SysTime& out);

// Valid years are 1 to 32767.
TARN_BASES_API int IsValidDate(size_t year, size_t month, size_t day);
// 0 Sunday to 6 Saturday, for a valid date (for others: of the same arithmetic, meaningless).
TARN_BASES_API int GetDayOfWeek(size_t year, size_t month, size_t day);
// Days in the month; 0 for a month outside 1 to 12.
TARN_BASES_API size_t GetDays(size_t year, size_t month);
// Adds one to the day while it is below GetDays(year, month), otherwise goes to day 1 of
// GetNextMonth: defined for any values, so every loop built on these ends.
TARN_BASES_API void GetNextDay(size_t& year, size_t& month, size_t& day);
// Adds one to the month while it is below 12, otherwise January of the next year.
TARN_BASES_API void GetNextMonth(size_t& year, size_t& month);
TARN_BASES_API void GetNextYear(size_t& year);

}  // namespace Tarn
