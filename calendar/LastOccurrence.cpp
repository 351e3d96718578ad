#include "calendar/LastOccurrence.h"

#include <tarn/Time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// Day numbers of the proleptic Gregorian calendar, counted from 1 March of year -kEpochYears (so years
// from -kEpochYears on), by the Euclidean affine functions of Neri and Schneider: a few
// multiplications, no signed division.
constexpr long long kEpochYears = 400 * 82;

constexpr long long CivilDays(long long year, uint32_t month, uint32_t day) {
    const uint32_t beforeMarch = month <= 2 ? 1 : 0;
    const uint64_t y = static_cast<uint64_t>(year + kEpochYears) - beforeMarch;
    const uint32_t m = beforeMarch ? month + 12 : month;
    const uint64_t century = y / 100;
    return static_cast<long long>(1461 * y / 4 - century + century / 4 + (979 * m - 2919) / 32 + day - 1);
}

struct Civil {
    long long Year;
    uint32_t Month;
    uint32_t Day;
};

// The inverse of CivilDays.
constexpr Civil CivilFromDays(long long number) {
    const uint64_t n1 = 4 * static_cast<uint64_t>(number) + 3;
    const uint64_t century = n1 / 146097;
    const uint32_t n2 = static_cast<uint32_t>(n1 % 146097) | 3;
    const uint64_t p2 = uint64_t{2939745} * n2;
    const uint32_t yearOfCentury = static_cast<uint32_t>(p2 >> 32);
    const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 2939745 / 4;  // from 1 March
    const uint32_t n3 = 2141 * dayOfYear + 197913;
    const uint32_t month = n3 >> 16;
    const uint32_t day = (n3 & 0xFFFF) / 2141 + 1;
    const uint32_t nextYear = dayOfYear >= 306 ? 1 : 0;  // January and February
    return {static_cast<long long>(100 * century + yearOfCentury + nextYear) - kEpochYears,
            nextYear ? month - 12 : month, day};
}

static_assert(CivilDays(2000, 3, 1) - CivilDays(1970, 1, 1) == 11017);
static_assert(CivilDays(2024, 3, 1) - CivilDays(2024, 2, 28) == 2 &&
              CivilDays(2100, 3, 1) - CivilDays(2100, 2, 28) == 1);
constexpr Civil kLeapDay = CivilFromDays(CivilDays(2000, 2, 29));
static_assert(kLeapDay.Year == 2000 && kLeapDay.Month == 2 && kLeapDay.Day == 29);
static_assert(CivilFromDays(CivilDays(-32768, 1, 1)).Year == -32768 &&
              CivilFromDays(CivilDays(99999999, 12, 31)).Year == 99999999);

constexpr long long kYearZero = CivilDays(0, 1, 1);
constexpr long long kShiftDays = CivilDays(kNegativeYearShift, 1, 1) - kYearZero;

// Day number of a valid date in the calendar of GetDays, continuous across year -1 to year 0.
long long DayNumber(const Ymd& date) {
    const long long year = static_cast<long long>(date.Year);
    const auto month = static_cast<uint32_t>(date.Month);
    const auto day = static_cast<uint32_t>(date.Day);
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

// The day number of GetNextDay applied `steps` (at least one) times. From a day of the month every
// step is one day; any other start takes one GetNextDay first, which makes it a day of a month (31 April
// becomes 1 May, month 13 becomes 1 January of the next year).
long long DayNumberAfter(const Ymd& start, unsigned long long steps) {
    if (start.Day >= 1 && start.Day <= GetDays(start.Year, start.Month)) {
        return DayNumber(start) + static_cast<long long>(steps);
    }
    Ymd date = start;
    NextDay(date);
    return DayNumber(date) + static_cast<long long>(steps - 1);
}

Ymd AdvanceDays(const Ymd& date, unsigned long long steps) {
    return steps == 0 ? date : FromDayNumber(DayNumberAfter(date, steps));
}

// GetDayOfWeek of the day with that number, for days of year 0 on (where the weekdays run on).
constexpr long long kWeekdayShift = 7 - CivilDays(2024, 1, 7) % 7;  // a Sunday
constexpr int WeekdayOf(long long number) { return static_cast<int>((number + kWeekdayShift) % 7); }
static_assert(WeekdayOf(CivilDays(2024, 1, 1)) == 1 && WeekdayOf(CivilDays(1970, 1, 1)) == 4 &&
              WeekdayOf(CivilDays(0, 3, 1)) == 3 && WeekdayOf(CivilDays(2100, 3, 1)) == 1);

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
    if (date.Day > GetDays(date.Year, date.Month)) {
        // Beyond the month's end (or in a month outside 1 to 12): only the odd day itself is tested.
        if (DayOfWeek(date) == weekday && (date.Day - 1) / 7 + 1 == wantedWeek) return date;
        NextDay(date);
    }
    // From here on a day matches when it is the month's sought day (day 0 has no week). Every weekday
    // falls five times in at least four months of any twelve.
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
        if (steps > 0 && rule.Date.DayOfWeek >= 0 && rule.Date.DayOfWeek <= 6) {
            const long long number = DayNumberAfter(date, 7 * steps);
            if (number >= kYearZero) {
                date = FromDayNumber(number + (rule.Date.DayOfWeek - WeekdayOf(number) + 7) % 7);
                break;
            }
        }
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
