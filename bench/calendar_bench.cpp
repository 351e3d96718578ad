// Holiday calendar: the cost of IsHoliday and GetHolidays under one counted rule of each kind, for
// counts 1, 10^3, 10^6 and 4x10^9. The cost should not depend on the count; count 1 is the anchor.
// The literal stepping of a last occurrence (one day, month or year at a time) is measured beside it
// for scale.
//
//   tarn_calendar_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "calendar/tests/LiteralCalendar.h"

#include <tarn/Holiday.h>
#include <tarn/Result.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

using Tarn::Holiday;

// A counted rule whose start day is its only occurrence in January 2020, so that every count gives
// the same answers: the start day is a holiday, and January lists exactly that day.
Holiday::HolidayRule CountedRule(int kind, unsigned int count) {
    Holiday::HolidayRule rule;
    rule.Kind = kind;
    rule.Range.StartKind = Holiday::RangeStartDate;
    rule.Range.EndKind = Holiday::RangeEndCount;
    rule.Range.Count = count;
    switch (kind) {
    case Holiday::RuleDaily:
        rule.Range.Start = {2020, 1, 0, 31};
        break;
    case Holiday::RuleWeekly:  // Mondays from Monday 27 January
        rule.Date.DayOfWeek = 1;
        rule.Range.Start = {2020, 1, 0, 27};
        break;
    case Holiday::RuleMonthlyByWeek:  // fourth Mondays
        rule.Date.DayOfWeek = 1;
        rule.WeekOfMonth = 4;
        rule.Range.Start = {2020, 1, 0, 27};
        break;
    case Holiday::RuleMonthly:
        rule.Date.Day = 15;
        rule.Range.Start = {2020, 1, 0, 15};
        break;
    default:  // yearly, 15 January
        rule.Date.Month = 1;
        rule.Date.Day = 15;
        rule.Range.Start = {2020, 1, 0, 15};
        break;
    }
    return rule;
}

const char* KindName(int kind) {
    switch (kind) {
    case Holiday::RuleDaily: return "daily";
    case Holiday::RuleWeekly: return "weekly";
    case Holiday::RuleMonthlyByWeek: return "monthly-by-week";
    case Holiday::RuleMonthly: return "monthly";
    default: return "yearly";
    }
}

class Calendar {
public:
    explicit Calendar(const Holiday::HolidayRule& rule) {
        if (Tarn::CreateHoliday(holiday_) == Tarn::ResultSucceeded) holiday_->AddRule(rule);
    }
    ~Calendar() { Tarn::DestroyHoliday(holiday_); }
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;

    Holiday* operator->() const { return holiday_; }
    explicit operator bool() const { return holiday_ != nullptr; }

private:
    Holiday* holiday_ = nullptr;
};

void BM_IsHoliday(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Holiday::HolidayRule rule = CountedRule(kind, static_cast<unsigned int>(state.range(1)));
    Calendar calendar(rule);
    const Holiday::HolidayDate start = rule.Range.Start;
    if (!calendar || calendar->IsHoliday(start.Year, start.Month, start.Day) != 1) {
        state.SkipWithError("the start day is not a holiday");
        return;
    }
    for (auto _ : state) {
        short year = start.Year;
        short month = start.Month;
        short day = start.Day;
        benchmark::DoNotOptimize(year);
        benchmark::DoNotOptimize(month);
        benchmark::DoNotOptimize(day);
        benchmark::DoNotOptimize(calendar->IsHoliday(year, month, day));
    }
    state.SetLabel(KindName(kind));
}

void BM_GetHolidays(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    Calendar calendar(CountedRule(kind, static_cast<unsigned int>(state.range(1))));
    std::set<Holiday::HolidayDate> dates;
    if (!calendar || calendar->GetHolidays(2020, 1, dates) != 1 || dates.size() != 1) {
        state.SkipWithError("January does not list exactly the start day");
        return;
    }
    for (auto _ : state) {
        calendar->GetHolidays(2020, 1, dates);
        benchmark::DoNotOptimize(dates);
    }
    state.SetLabel(KindName(kind));
}

// February 2020 under the counted rule followed by a rule for every day: each day of the counted
// rule's pattern computes its last occurrence (and with count 1 fails it), and every count lists the
// whole month.
void BM_GetHolidaysEveryDay(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    Calendar calendar(CountedRule(kind, static_cast<unsigned int>(state.range(1))));
    std::set<Holiday::HolidayDate> dates;
    if (!calendar || calendar->AddDaily(Holiday::HolidayRange()) != 1 || calendar->GetHolidays(2020, 2, dates) != 1 ||
        dates.size() != 29) {
        state.SkipWithError("February is not listed whole");
        return;
    }
    for (auto _ : state) {
        calendar->GetHolidays(2020, 2, dates);
        benchmark::DoNotOptimize(dates);
    }
    state.SetLabel(KindName(kind));
}

// The last occurrence found by stepping one day, month or year at a time.
void BM_SteppedLastOccurrence(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Holiday::HolidayRule rule = CountedRule(kind, static_cast<unsigned int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(literal::LastOccurrence(rule));
    state.SetLabel(KindName(kind));
}

constexpr int64_t kLargestCount = 4000000000;

BENCHMARK(BM_IsHoliday)
    ->ArgNames({"kind", "count"})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {1, 1000, 1000000, kLargestCount}});
BENCHMARK(BM_GetHolidays)
    ->ArgNames({"kind", "count"})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {1, 1000, 1000000, kLargestCount}});
BENCHMARK(BM_GetHolidaysEveryDay)
    ->ArgNames({"kind", "count"})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {1, 1000, 1000000, kLargestCount}});
BENCHMARK(BM_SteppedLastOccurrence)
    ->ArgNames({"kind", "count"})
    ->ArgsProduct({{1, 2, 3, 4, 5}, {1000, 1000000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
