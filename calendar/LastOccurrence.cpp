#include "calendar/LastOccurrence.h"

#include <tarn/Time.h>

#include <algorithm>
#include <cstddef>

namespace Tarn::Calendar {

namespace {

// A date as the base library's date operations take it. A rule's short members become size_t by the
// usual conversion, so a negative year is a large value: year -1 is 2^64 - 1, and its successor is 0.
struct Ymd {
    size_t Year;
    size_t Month;
    size_t Day;
};

static_assert(sizeof(size_t) == 8, "years are stepped as 64-bit values");
// GetDays applies the Gregorian leap rule to the size_t value it is given. As 2^64 leaves 16 modulo 400,
// a negative year Y has the months of the Gregorian year Y + 16.
static_assert(static_cast<size_t>(-16) % 400 == 0, "negative years are shifted by 16");
constexpr long long kNegativeYearShift = 16;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, for any year.
constexpr long long CivilDays(long long year, long long month, long long day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    long long Year;
    long long Month;
    long long Day;
};

// The inverse of CivilDays.
constexpr Civil CivilFromDays(long long days) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * dayOfYear + 2) / 153;
    const long long month = shifted < 10 ? shifted + 3 : shifted - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, dayOfYear - (153 * shifted + 2) / 5 + 1};
}

static_assert(CivilDays(1970, 1, 1) == 0 && CivilDays(2000, 3, 1) == 11017);
static_assert(CivilFromDays(11017).Year == 2000 && CivilFromDays(11017).Month == 3 && CivilFromDays(11017).Day == 1);

constexpr long long kYearZero = CivilDays(0, 1, 1);
constexpr long long kShiftDays = CivilDays(kNegativeYearShift, 1, 1) - kYearZero;

// Day number of a valid date in the calendar of GetDays, continuous across year -1 to year 0.
long long DayNumber(const Ymd& date) {
    const long long year = static_cast<long long>(date.Year);
    const long long month = static_cast<long long>(date.Month);
    const long long day = static_cast<long long>(date.Day);
    if (year >= 0) return CivilDays(year, month, day);
    return CivilDays(year + kNegativeYearShift, month, day) - kShiftDays;
}

Ymd FromDayNumber(long long number) {
    Civil civil{};
    if (number >= kYearZero) {
        civil = CivilFromDays(number);
    } else {
        civil = CivilFromDays(number + kShiftDays);
        civil.Year -= kNegativeYearShift;
    }
    return {static_cast<size_t>(civil.Year), static_cast<size_t>(civil.Month), static_cast<size_t>(civil.Day)};
}

void NextDay(Ymd& date) { GetNextDay(date.Year, date.Month, date.Day); }
void NextMonth(Ymd& date) { GetNextMonth(date.Year, date.Month); }
int DayOfWeek(const Ymd& date) { return GetDayOfWeek(date.Year, date.Month, date.Day); }

// GetNextDay applied `steps` times. The first step turns any start into a valid date (31 April into
// 1 May, month 13 into 1 January of the next year); the rest is day-number arithmetic.
Ymd AdvanceDays(Ymd date, unsigned long long steps) {
    if (steps == 0) return date;
    NextDay(date);
    return FromDayNumber(DayNumber(date) + static_cast<long long>(steps - 1));
}

// GetNextMonth applied `steps` times, likewise: the first step brings the month into 1 to 12.
void AdvanceMonths(Ymd& date, unsigned long long steps) {
    if (steps == 0) return;
    NextMonth(date);
    const unsigned long long months = (date.Month - 1) + (steps - 1);
    date.Year += months / 12;
    date.Month = months % 12 + 1;
}

// Each search below gives the first day, from `date` on and in GetNextDay order, that has the
// pattern. Only `date` itself may be odd: after one step every day is valid, and the rest of the
// search moves through whole months or years.

Ymd SearchWeekday(Ymd date, int weekday) {
    if (weekday < 0 || weekday > 6 || DayOfWeek(date) == weekday) return date;
    NextDay(date);
    const size_t ahead = static_cast<size_t>((weekday - DayOfWeek(date) + 7) % 7);
    const size_t days = GetDays(date.Year, date.Month);
    if (date.Day + ahead <= days) {
        date.Day += ahead;
    } else if (static_cast<long long>(date.Year) == -1) {
        // The weekdays of year -1 and year 0 do not run on (the leap cycle breaks where size_t wraps).
        while (DayOfWeek(date) != weekday) NextDay(date);
    } else {
        date.Day += ahead - days;
        NextMonth(date);
    }
    return date;
}

Ymd SearchWeekOfMonth(Ymd date, int weekday, int week) {
    if (weekday < 0 || weekday > 6 || week < 1 || week > 5) return date;
    const size_t wantedWeek = static_cast<size_t>(week);
    if (DayOfWeek(date) == weekday && (date.Day - 1) / 7 + 1 == wantedWeek) return date;
    NextDay(date);
    // Every weekday falls five times in at least four months of any twelve.
    for (int months = 0; months < 24; ++months) {
        const int first = GetDayOfWeek(date.Year, date.Month, 1);
        const size_t day = 1 + static_cast<size_t>((weekday - first + 7) % 7) + 7 * (wantedWeek - 1);
        if (day >= date.Day && day <= GetDays(date.Year, date.Month)) {
            date.Day = day;
            return date;
        }
        date.Day = 1;
        NextMonth(date);
    }
    return date;
}

Ymd SearchDayOfMonth(Ymd date, int day) {
    if (day < 1 || day > 31) return date;
    const size_t wanted = static_cast<size_t>(day);
    if (date.Day == wanted) return date;
    NextDay(date);
    // Months of 31 days are at most two apart.
    for (int months = 0; months < 4; ++months) {
        if (date.Day <= wanted && wanted <= GetDays(date.Year, date.Month)) {
            date.Day = wanted;
            return date;
        }
        date.Day = 1;
        NextMonth(date);
    }
    return date;
}

Ymd SearchMonthAndDay(Ymd date, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return date;
    const size_t wantedMonth = static_cast<size_t>(month);
    const size_t wantedDay = static_cast<size_t>(day);
    if (date.Month == wantedMonth && date.Day == wantedDay) return date;
    NextDay(date);
    const bool notPassed = date.Month < wantedMonth || (date.Month == wantedMonth && date.Day <= wantedDay);
    size_t year = date.Year;
    if (!notPassed || wantedDay > GetDays(year, wantedMonth)) {
        // 29 February comes back within eight years; other possible days every year.
        int years = 0;
        do {
            GetNextYear(year);
        } while (wantedDay > GetDays(year, wantedMonth) && ++years < 16);
    }
    if (wantedDay > GetDays(year, wantedMonth)) return date;
    return {year, wantedMonth, wantedDay};
}

}  // namespace

WideDate LastOccurrence(const Holiday::HolidayRule& rule) {
    const Holiday::HolidayRange& range = rule.Range;
    const unsigned long long steps = range.Count > 1 ? range.Count - 1ULL : 0;
    Ymd date{static_cast<size_t>(range.Start.Year), static_cast<size_t>(range.Start.Month),
             static_cast<size_t>(range.Start.Day)};
    switch (rule.Kind) {
    case Holiday::RuleDaily:
        date = AdvanceDays(date, steps);
        break;
    case Holiday::RuleWeekly:
        date = SearchWeekday(AdvanceDays(date, 7 * steps), rule.Date.DayOfWeek);
        break;
    case Holiday::RuleMonthlyByWeek:
    case Holiday::RuleMonthly:
        AdvanceMonths(date, steps);
        date.Day = std::min(static_cast<size_t>(range.Start.Day), GetDays(date.Year, date.Month));
        date = rule.Kind == Holiday::RuleMonthly
                   ? SearchDayOfMonth(date, rule.Date.Day)
                   : SearchWeekOfMonth(date, rule.Date.DayOfWeek, rule.WeekOfMonth);
        break;
    case Holiday::RuleYearly: {
        const bool leapDay = rule.Date.Month == 2 && rule.Date.Day == 29;
        date.Year += (leapDay ? 4 : 1) * steps;
        date.Day = std::min(static_cast<size_t>(range.Start.Day), GetDays(date.Year, date.Month));
        date = SearchMonthAndDay(date, rule.Date.Month, rule.Date.Day);
        break;
    }
    default:
        break;
    }
    return {static_cast<long long>(date.Year), static_cast<long long>(date.Month),
            static_cast<long long>(date.Day)};
}

}  // namespace Tarn::Calendar
