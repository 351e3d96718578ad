// A slow, literal calendar: every rule is evaluated by the tests a-e in list order, and a counted
// rule's last occurrence is found by stepping one day, month or year at a time with the base library.
// The library must answer exactly as this model does.
#pragma once

#include <tarn/Holiday.h>
#include <tarn/Time.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace literal {

using HolidayDate = Tarn::Holiday::HolidayDate;
using HolidayRule = Tarn::Holiday::HolidayRule;

// A stepped date at full width; years below 1 are negative (a short year converts to size_t and wraps,
// and stepping it wraps back).
struct Date {
    long long Year;
    long long Month;
    long long Day;

    bool operator==(const Date&) const = default;
};

inline Date LastOccurrence(const HolidayRule& rule) {
    const auto& range = rule.Range;
    const unsigned int n = range.Count;
    size_t y = static_cast<size_t>(range.Start.Year);
    size_t m = static_cast<size_t>(range.Start.Month);
    size_t d = static_cast<size_t>(range.Start.Day);
    switch (rule.Kind) {
    case Tarn::Holiday::RuleDaily:
        for (unsigned int i = 1; i < n; ++i) Tarn::GetNextDay(y, m, d);
        break;
    case Tarn::Holiday::RuleWeekly:
        for (unsigned long long i = 1; i < n; ++i) {
            for (int j = 0; j < 7; ++j) Tarn::GetNextDay(y, m, d);
        }
        while (Tarn::GetDayOfWeek(y, m, d) != rule.Date.DayOfWeek) Tarn::GetNextDay(y, m, d);
        break;
    case Tarn::Holiday::RuleMonthlyByWeek:
    case Tarn::Holiday::RuleMonthly:
        for (unsigned int i = 1; i < n; ++i) Tarn::GetNextMonth(y, m);
        d = std::min(static_cast<size_t>(range.Start.Day), Tarn::GetDays(y, m));
        if (rule.Kind == Tarn::Holiday::RuleMonthly) {
            while (d != static_cast<size_t>(rule.Date.Day)) Tarn::GetNextDay(y, m, d);
        } else {
            while (!(Tarn::GetDayOfWeek(y, m, d) == rule.Date.DayOfWeek &&
                     (d - 1) / 7 + 1 == static_cast<size_t>(rule.WeekOfMonth))) {
                Tarn::GetNextDay(y, m, d);
            }
        }
        break;
    case Tarn::Holiday::RuleYearly: {
        const bool leapDay = rule.Date.Month == 2 && rule.Date.Day == 29;
        for (unsigned int i = 1; i < n; ++i) {
            for (int j = 0; j < (leapDay ? 4 : 1); ++j) Tarn::GetNextYear(y);
        }
        d = std::min(static_cast<size_t>(range.Start.Day), Tarn::GetDays(y, m));
        while (!(m == static_cast<size_t>(rule.Date.Month) && d == static_cast<size_t>(rule.Date.Day))) {
            Tarn::GetNextDay(y, m, d);
        }
        break;
    }
    default:
        break;
    }
    return {static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d)};
}

// Date comparisons in (year, month, day) order.
inline bool Before(long long y, long long m, long long d, long long y2, long long m2, long long d2) {
    if (y != y2) return y < y2;
    if (m != m2) return m < m2;
    return d < d2;
}

class Calendar {
public:
    void Add(const HolidayRule& rule) {
        rules_.push_back(rule);
        last_.emplace_back();
    }

    int IsHoliday(short year, short month, short day) {
        if (!Tarn::IsValidDate(year, month, day)) return 0;
        const int w = Tarn::GetDayOfWeek(year, month, day);
        for (size_t i = 0; i < rules_.size(); ++i) {
            const HolidayRule& rule = rules_[i];
            const auto& range = rule.Range;
            bool pattern = false;
            switch (rule.Kind) {
            case 0: pattern = year == rule.Date.Year && month == rule.Date.Month && day == rule.Date.Day; break;
            case 1: pattern = true; break;
            case 2: pattern = w == rule.Date.DayOfWeek; break;
            case 3: pattern = w == rule.Date.DayOfWeek && (day - 1) / 7 + 1 == rule.WeekOfMonth; break;
            case 4: pattern = day == rule.Date.Day; break;
            case 5: pattern = month == rule.Date.Month && day == rule.Date.Day; break;
            default: break;
            }
            if (!pattern) continue;
            if (rule.Kind != 0) {
                if (range.StartKind == 1 &&
                    Before(year, month, day, range.Start.Year, range.Start.Month, range.Start.Day)) {
                    continue;
                }
                if (range.StartKind == 1 && range.EndKind == 2) {
                    // The last occurrence does not depend on the asked day; it is stepped once per rule.
                    if (!last_[i]) last_[i] = LastOccurrence(rule);
                    if (Before(last_[i]->Year, last_[i]->Month, last_[i]->Day, year, month, day)) continue;
                }
                if (range.EndKind == 3 && Before(range.End.Year, range.End.Month, range.End.Day, year, month, day)) {
                    continue;
                }
            }
            if (((rule.Flags & 1) != 0 && w == 6) || ((rule.Flags & 2) != 0 && w == 0)) continue;
            return 1;
        }
        return 0;
    }

private:
    std::vector<HolidayRule> rules_;
    std::vector<std::optional<Date>> last_;
};

}  // namespace literal
