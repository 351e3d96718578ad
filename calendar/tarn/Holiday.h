/// @file
/// Holiday calendars: an ordered list of rules, each describing a set of days, asked whether a day is a
/// holiday or which days of a month are.
#pragma once

#include <tarn/Config.h>
#include <tarn/Time.h>

#include <set>

namespace Tarn {

/// A holiday calendar: an ordered list of rules, made by CreateHoliday and released with
/// DestroyHoliday. A day is a holiday when some rule makes it one. One thread at a time per
/// calendar; distinct calendars are independent.
class TARN_API Holiday {
public:
    /// Rule kinds (HolidayRule::Kind).
    enum RuleKind : int {
        RuleDate = 0,           ///< One date: Date.Year, Date.Month, Date.Day.
        RuleDaily = 1,          ///< Every day.
        RuleWeekly = 2,         ///< Every day on weekday Date.DayOfWeek.
        RuleMonthlyByWeek = 3,  ///< The WeekOfMonth-th weekday Date.DayOfWeek of every month.
        RuleMonthly = 4,        ///< Day Date.Day of every month.
        RuleYearly = 5,         ///< Date.Month and Date.Day of every year.
    };
    /// HolidayRange::StartKind and HolidayRange::EndKind.
    enum RangeKind : int {
        RangeStartDate = 1,  ///< From Start on, inclusive.
        RangeEndCount = 2,   ///< Count occurrences from Start (only with RangeStartDate).
        RangeEndDate = 3,    ///< Up to End, inclusive.
    };
    /// HolidayRule::Flags bits.
    enum RuleFlag : unsigned int {
        SkipSaturday = 1,  ///< Days of the rule that fall on a Saturday are not holidays.
        SkipSunday = 2,    ///< Days of the rule that fall on a Sunday are not holidays.
    };

    /// A calendar date; DayOfWeek is 0 (Sunday) to 6 (Saturday). Ordered by (Year, Month, Day).
    struct HolidayDate {
        short Year = 0;       ///< The year, 1 to 32767.
        short Month = 0;      ///< 1 to 12.
        short DayOfWeek = 0;  ///< 0 (Sunday) to 6 (Saturday).
        short Day = 0;        ///< 1 to 31.

        /// Orders by (Year, Month, Day); DayOfWeek is not compared.

        bool operator<(const HolidayDate& other) const noexcept {
            if (Year != other.Year) return Year < other.Year;
            if (Month != other.Month) return Month < other.Month;
            return Day < other.Day;
        }
    };

    /// Bounds of a rule. End and Count share their bytes: Count lies over End.Year and End.Month, and
    /// EndKind says which one is meant. A StartKind or EndKind of 0 means no bound on that side.
    struct HolidayRange {
        int StartKind = 0;  ///< RangeStartDate, or 0 for no start.
        int EndKind = 0;    ///< RangeEndCount or RangeEndDate, or 0 for no end.
        HolidayDate Start;  ///< The first day, with RangeStartDate.
        union {
            HolidayDate End{};   ///< The last day, with RangeEndDate.
            unsigned int Count;  ///< Occurrences from Start, with RangeEndCount.
        };
    };

    /// One rule, 44 bytes, copied byte for byte. A default rule is all zero.
    struct TARN_API HolidayRule {
        HolidayDate Date;     ///< The rule's date fields, as the Kind reads them.
        int Kind = 0;         ///< A RuleKind.
        /// 1 to 5 for RuleMonthlyByWeek: days 1-7 are week 1, 8-14 week 2, ...
        int WeekOfMonth = 0;  // 1 to 5 for RuleMonthlyByWeek: days 1-7 are week 1, 8-14 week 2, ...
        HolidayRange Range;   ///< The days the rule is limited to.
        /// RuleFlag bits: SkipSaturday, SkipSunday.
        unsigned int Flags = 0;  // SkipSaturday, SkipSunday

        /// An all-zero rule.
        HolidayRule() noexcept;
        HolidayRule(const HolidayRule&) noexcept = default;             ///< Byte for byte.
        HolidayRule& operator=(const HolidayRule&) noexcept = default;  ///< Byte for byte.

        /// Sets every member to zero.
        void Clear() noexcept;
        /// Compares every member except the three DayOfWeek members; Count is compared as well as the
        /// End it overlays.
        bool operator==(const HolidayRule& other) const noexcept;
        /// !operator==.
        bool operator!=(const HolidayRule& other) const noexcept;
    };

    Holiday() noexcept;                           ///< For derived classes.
    Holiday(const Holiday&) noexcept;             ///< For derived classes: copies nothing.
    Holiday& operator=(const Holiday&) noexcept;  ///< For derived classes: copies nothing.
    /// Virtual; release a calendar of CreateHoliday with DestroyHoliday.
    virtual ~Holiday();

    /// 1 when some rule makes the day a holiday, else 0; 0 for a day that is not a calendar date.
    virtual int IsHoliday(short year, short month, short day) = 0;
    /// The answer for the record's Year, Month and Day.
    virtual int IsHoliday(const SysTime& sysTime) = 0;
    /// The answer for the local calendar date of a time value (seconds since 1970-01-01 00:00:00 UTC);
    /// 0 when the time has no local date.
    virtual int IsHoliday(const long long& time) = 0;
    /// Fills dates with the month's holidays (each carrying its weekday); 1 when there is at least one.
    /// @param year, month  the month (1 to 12)
    /// @param dates        emptied, then receives the holidays
    virtual int GetHolidays(short year, short month, std::set<HolidayDate>& dates) = 0;

    /// Appends a copy of the rule, unchecked; returns 1.
    virtual int AddRule(const HolidayRule& rule) = 0;
    /// Removes every rule.
    virtual void RemoveAllRules() = 0;
    /** @name Rules of one kind
     *  Each adds a rule of its kind through AddRule and returns its result (1). A null range means
     *  none. The values are not checked: a rule that names no day makes no holiday.
     */
    ///@{
    /// A RuleDate rule: that one date.
    virtual int AddDate(short year, short month, short day) = 0;
    /// A RuleDaily rule: every day of the range.
    virtual int AddDaily(const HolidayRange& range) = 0;
    /// A RuleMonthly rule: day (1 to 31) of every month.
    virtual int AddMonthly(short day, const HolidayRange* range) = 0;
    /// A RuleWeekly rule: every dayOfWeek (0 Sunday to 6 Saturday).
    virtual int AddWeekly(short dayOfWeek, const HolidayRange* range) = 0;
    /// A RuleMonthlyByWeek rule: the week-th (1 to 5) dayOfWeek of every month.
    virtual int AddMonthlyByWeek(int week, short dayOfWeek, const HolidayRange* range) = 0;
    /// A RuleYearly rule: month (1 to 12) and day of every year.
    virtual int AddYearly(short month, short day, const HolidayRange* range) = 0;
    ///@}
};

/// Creates an empty calendar, owned by the caller and released with DestroyHoliday:
/// ResultSucceeded, or ResultOutOfMemory with holiday left unchanged.
TARN_API int CreateHoliday(Holiday*& holiday);
/// Destroys a calendar made by CreateHoliday; anything else (a null pointer included) is left alone.
/// Always ResultSucceeded. The caller's pointer is not cleared.
TARN_API int DestroyHoliday(Holiday*& holiday);

}  // namespace Tarn
