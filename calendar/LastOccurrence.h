// The last day of a rule bounded by an occurrence count, by date arithmetic.
#pragma once

#include <tarn/Holiday.h>

namespace Tarn::Calendar {

// A date whose parts are kept at full width: a last occurrence may lie far beyond year 32767, before
// year 1, or (for a count of 0 or 1) keep the parts of an odd start date as they were given.
struct WideDate {
    long long Year;
    long long Month;
    long long Day;
};

// True when (year, month, day) comes after the date, comparing year, then month, then day.
inline bool IsAfter(long long year, long long month, long long day, const WideDate& date) {
    if (year != date.Year) return year > date.Year;
    if (month != date.Month) return month > date.Month;
    return day > date.Day;
}

// The last occurrence of a counted rule of kind 1 to 5: the day reached from Range.Start by advancing
// Count - 1 days (kind 1), weeks (2), months (3, 4) or years (5; steps of four years for 29 February)
// and then searching forward for the rule's pattern, exactly as stepping with the base library's
// GetNextDay, GetNextMonth and GetNextYear would reach it, odd start dates included, in a time that
// does not depend on the count. The rule's pattern must be one some calendar day matches (a weekday
// 0 to 6, a week 1 to 5, a day 1 to 31, a possible month and day); for another it returns a date
// without searching further.
WideDate LastOccurrence(const Holiday::HolidayRule& rule);

}  // namespace Tarn::Calendar
