/*
 * Keeps a list of holiday rules and tests calendar days against it. The Add methods turn their
 * arguments into a rule and append it through AddRule. A day is a holiday as soon as one rule has
 * its pattern, covers it with its range and does not skip its weekday, so the order of the rules
 * does not affect the answer. The queries by system time, by time value and by month all come down
 * to the test of a year, month and day.
 */
#include "calendar/HolidayImpl.h"

#include "calendar/LastOccurrence.h"

#include <tarn/Time.h>

namespace Tarn {

namespace {

using HolidayDate = Holiday::HolidayDate;
using HolidayRange = Holiday::HolidayRange;
using HolidayRule = Holiday::HolidayRule;

// The comparison is strict, so the start day itself is not before the start and belongs to the
// range. IsAfter does the same for the end day.
bool IsBefore(short year, short month, short day, const HolidayDate& date) {
    if (year != date.Year) return year < date.Year;
    if (month != date.Month) return month < date.Month;
    return day < date.Day;
}

bool IsAfter(short year, short month, short day, const HolidayDate& date) {
    if (year != date.Year) return year > date.Year;
    if (month != date.Month) return month > date.Month;
    return day > date.Day;
}

bool MatchesPattern(const HolidayRule& rule, short year, short month, short day, int weekday) {
    switch (rule.Kind) {
    case Holiday::RuleDate:
        return year == rule.Date.Year && month == rule.Date.Month && day == rule.Date.Day;
    case Holiday::RuleDaily:
        return true;
    case Holiday::RuleWeekly:
        return weekday == rule.Date.DayOfWeek;
    case Holiday::RuleMonthlyByWeek:
        // Days 1 to 7 are week 1, so day 15 gives 14 / 7 + 1 = 3, and days 29 to 31 are week 5.
        return weekday == rule.Date.DayOfWeek && (day - 1) / 7 + 1 == rule.WeekOfMonth;
    case Holiday::RuleMonthly:
        return day == rule.Date.Day;
    case Holiday::RuleYearly:
        return month == rule.Date.Month && day == rule.Date.Day;
    default:
        return false;
    }
}

// The start, count and end bounds of a rule other than a date rule, for a day that has its pattern.
bool IsInRange(const HolidayRule& rule, short year, short month, short day) {
    const HolidayRange& range = rule.Range;
    // A count matters only together with a start date, since the last occurrence is reckoned from
    // that start.
    if (range.StartKind == Holiday::RangeStartDate) {
        if (IsBefore(year, month, day, range.Start)) return false;
        // Compared at full width: a last occurrence beyond year 32767 bounds no calendar day.
        if (range.EndKind == Holiday::RangeEndCount &&
            Calendar::IsAfter(year, month, day, Calendar::LastOccurrence(rule))) {
            return false;
        }
    }
    return range.EndKind != Holiday::RangeEndDate || !IsAfter(year, month, day, range.End);
}

bool IsSkippedWeekday(const HolidayRule& rule, int weekday) {
    return ((rule.Flags & Holiday::SkipSaturday) != 0 && weekday == 6) ||
           ((rule.Flags & Holiday::SkipSunday) != 0 && weekday == 0);
}

}  // namespace

HolidayImpl::~HolidayImpl() = default;

int HolidayImpl::IsHoliday(short year, short month, short day) {
    if (!IsValidDate(year, month, day)) return 0;
    const int weekday = GetDayOfWeek(year, month, day);
    for (const HolidayRule& rule : rules_) {
        if (!MatchesPattern(rule, year, month, day, weekday)) continue;
        // A date rule names a single day, so its range is ignored, but the weekday flags below
        // still apply to it.
        if (rule.Kind != RuleDate && !IsInRange(rule, year, month, day)) continue;
        if (IsSkippedWeekday(rule, weekday)) continue;
        return 1;
    }
    return 0;
}

int HolidayImpl::IsHoliday(const SysTime& sysTime) {
    return IsHoliday(static_cast<short>(sysTime.Year), static_cast<short>(sysTime.Month),
                     static_cast<short>(sysTime.Day));
}

int HolidayImpl::IsHoliday(const long long& time) {
    SysTime sysTime{};
    // The day tested is the local one, and a time that cannot be converted counts as no holiday.
    if (!TimeToLocalSysTime(time, sysTime)) return 0;
    return IsHoliday(sysTime);
}

int HolidayImpl::GetHolidays(short year, short month, std::set<HolidayDate>& dates) {
    dates.clear();
    const short days = static_cast<short>(GetDays(year, month));
    for (short day = 1; day <= days; ++day) {
        if (IsHoliday(year, month, day)) {
            const auto weekday = static_cast<short>(GetDayOfWeek(year, month, day));
            // Days come in ascending order, which makes the end a good hint. A wrong hint would
            // cost time but not misplace an entry.
            dates.insert(dates.end(), HolidayDate{year, month, weekday, day});
        }
    }
    return dates.empty() ? 0 : 1;
}

int HolidayImpl::AddRule(const HolidayRule& rule) {
    // Rules are stored unchecked, and a duplicate changes no answer.
    rules_.push_back(rule);
    return 1;
}

void HolidayImpl::RemoveAllRules() { rules_.clear(); }

int HolidayImpl::AddDate(short year, short month, short day) {
    HolidayRule rule;
    rule.Kind = RuleDate;
    rule.Date.Year = year;
    rule.Date.Month = month;
    rule.Date.Day = day;
    rule.Date.DayOfWeek = static_cast<short>(GetDayOfWeek(year, month, day));
    return AddRule(rule);
}

int HolidayImpl::AddDaily(const HolidayRange& range) { return AddPattern(RuleDaily, HolidayDate(), 0, &range); }

int HolidayImpl::AddMonthly(short day, const HolidayRange* range) {
    // The parts are year, month, weekday and day. Those left at 0 are not read for this kind.
    return AddPattern(RuleMonthly, HolidayDate{0, 0, 0, day}, 0, range);
}

int HolidayImpl::AddWeekly(short dayOfWeek, const HolidayRange* range) {
    return AddPattern(RuleWeekly, HolidayDate{0, 0, dayOfWeek, 0}, 0, range);
}

int HolidayImpl::AddMonthlyByWeek(int week, short dayOfWeek, const HolidayRange* range) {
    return AddPattern(RuleMonthlyByWeek, HolidayDate{0, 0, dayOfWeek, 0}, week, range);
}

int HolidayImpl::AddYearly(short month, short day, const HolidayRange* range) {
    return AddPattern(RuleYearly, HolidayDate{0, month, 0, day}, 0, range);
}

int HolidayImpl::AddPattern(int kind, const HolidayDate& date, int week, const HolidayRange* range) {
    HolidayRule rule;
    rule.Kind = kind;
    rule.Date = date;
    rule.WeekOfMonth = week;
    // Without a range the rule keeps the one a new HolidayRule starts with.
    if (range != nullptr) rule.Range = *range;
    return AddRule(rule);
}

}  // namespace Tarn
