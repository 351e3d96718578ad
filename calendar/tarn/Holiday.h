// Holiday calendars: an ordered list of rules, each describing a set of days, asked whether a day is a
// holiday or which days of a month are.
#pragma once

#include <tarn/Config.h>
#include <tarn/Time.h>

#include <set>

namespace Tarn {

class TARN_API Holiday {
public:
    // Rule kinds (HolidayRule::Kind).
    enum RuleKind : int {
        RuleDate = 0,           // one date: Date.Year, Date.Month, Date.Day
        RuleDaily = 1,          // every day
        RuleWeekly = 2,         // every day on weekday Date.DayOfWeek
        RuleMonthlyByWeek = 3,  // the WeekOfMonth-th weekday Date.DayOfWeek of every month
        RuleMonthly = 4,        // day Date.Day of every month
        RuleYearly = 5,         // Date.Month and Date.Day of every year
    };
    // HolidayRange::StartKind and HolidayRange::EndKind.
    enum RangeKind : int {
        RangeStartDate = 1,  // from Start on, inclusive
        RangeEndCount = 2,   // Count occurrences from Start (only with RangeStartDate)
        RangeEndDate = 3,    // up to End, inclusive
    };
    // HolidayRule::Flags bits.
    enum RuleFlag : unsigned int {
        SkipSaturday = 1,
        SkipSunday = 2,
    };

    // A calendar date; DayOfWeek is 0 (Sunday) to 6 (Saturday). Ordered by (Year, Month, Day).
    struct HolidayDate {
        short Year = 0;
        short Month = 0;
        short DayOfWeek = 0;
        short Day = 0;

        bool operator<(const HolidayDate& other) const noexcept {
            if (Year != other.Year) return Year < other.Year;
            if (Month != other.Month) return Month < other.Month;
            return Day < other.Day;
        }
    };

    // Bounds of a rule. End and Count share their bytes: Count lies over End.Year and End.Month, and
    // EndKind says which one is meant.
    struct HolidayRange {
        int StartKind = 0;
        int EndKind = 0;
        HolidayDate Start;
        union {
            HolidayDate End{};
            unsigned int Count;
        };
    };

    // One rule, 44 bytes, copied byte for byte. A default rule is all zero.
    struct TARN_API HolidayRule {
        HolidayDate Date;
        int Kind = 0;
        int WeekOfMonth = 0;  // 1 to 5 for RuleMonthlyByWeek: days 1-7 are week 1, 8-14 week 2, ...
        HolidayRange Range;
        unsigned int Flags = 0;  // SkipSaturday, SkipSunday

        HolidayRule() noexcept;
        HolidayRule(const HolidayRule&) noexcept = default;
        HolidayRule& operator=(const HolidayRule&) noexcept = default;

        // Sets every member to zero.
        void Clear() noexcept;
        // Compares every member except the three DayOfWeek members; Count is compared as well as the
        // End it overlays.
        bool operator==(const HolidayRule& other) const noexcept;
        bool operator!=(const HolidayRule& other) const noexcept;
    };

    Holiday() noexcept;
    Holiday(const Holiday&) noexcept;
    Holiday& operator=(const Holiday&) noexcept;
    virtual ~Holiday();

    // 1 when some rule makes the day a holiday, else 0; 0 for a day that is not a calendar date.
    virtual int IsHoliday(short year, short month, short day) = 0;
    // The answer for the record's Year, Month and Day.
    virtual int IsHoliday(const SysTime& sysTime) = 0;
    // The answer for the local calendar date of a time value (seconds since 1970-01-01 00:00:00 UTC);
    // 0 when the time has no local date.
    virtual int IsHoliday(const long long& time) = 0;
    // Fills dates with the month's holidays (each carrying its weekday); 1 when there is at least one.
    virtual int GetHolidays(short year, short month, std::set<HolidayDate>& dates) = 0;

    // Appends a copy of the rule, unchecked; returns 1.
    virtual int AddRule(const HolidayRule& rule) = 0;
    virtual void RemoveAllRules() = 0;
    // Each adds a rule of its kind through AddRule and returns its result. A null range means none.
    virtual int AddDate(short year, short month, short day) = 0;
    virtual int AddDaily(const HolidayRange& range) = 0;
    virtual int AddMonthly(short day, const HolidayRange* range) = 0;
    virtual int AddWeekly(short dayOfWeek, const HolidayRange* range) = 0;
    virtual int AddMonthlyByWeek(int week, short dayOfWeek, const HolidayRange* range) = 0;
    virtual int AddYearly(short month, short day, const HolidayRange* range) = 0;
};

// Creates an empty calendar: ResultSucceeded, or ResultOutOfMemory with holiday left unchanged.
TARN_API int CreateHoliday(Holiday*& holiday);
// Destroys a calendar made by CreateHoliday; anything else (a null pointer included) is left alone.
// Always ResultSucceeded. The caller's pointer is not cleared.
TARN_API int DestroyHoliday(Holiday*& holiday);

}  // namespace Tarn
