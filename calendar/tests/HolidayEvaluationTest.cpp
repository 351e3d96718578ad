/*
 * Feeds a calendar hand-built rules and checks which days it calls holidays. The small helpers
 * take a rule by value and return a changed copy, so a table entry can nest them to add a start,
 * an end or count, and flags. Check loads the rules of one case into the fixture's calendar and
 * asks about days just inside and just outside the expected set. The last two tests leave the
 * tables and call GetHolidays and the two time forms of IsHoliday directly.
 */
#include <tarn/Holiday.h>
#include <tarn/Result.h>
#include <tarn/Time.h>

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

using Tarn::Holiday;
using HolidayDate = Holiday::HolidayDate;
using HolidayRange = Holiday::HolidayRange;
using HolidayRule = Holiday::HolidayRule;

// A day to ask about. Nothing checks the parts, so a table can also hold 31 April, month 13 or
// year 0.
struct Day {
    short Year;
    short Month;
    short Day;
};

std::string ToString(const Day& d) {
    return std::to_string(d.Year) + "-" + std::to_string(d.Month) + "-" + std::to_string(d.Day);
}

// Leaves range and flags at zero, so the rule is unbounded and skips no weekend day. Callers fill
// in just the parts of the date that the kind reads and leave the others 0.
HolidayRule Rule(int kind, HolidayDate date = {}, int week = 0) {
    HolidayRule rule;
    rule.Kind = kind;
    rule.Date = date;
    rule.WeekOfMonth = week;
    return rule;
}

// Sets both ends, because a count works only together with a start date. Count goes into the bytes
// of End.Year and End.Month, so it replaces an end date set earlier.
HolidayRule Counted(HolidayRule rule, HolidayDate start, unsigned int count) {
    rule.Range.StartKind = Holiday::RangeStartDate;
    rule.Range.Start = start;
    rule.Range.EndKind = Holiday::RangeEndCount;
    rule.Range.Count = count;
    return rule;
}

// Leaves the start as it was: around a plain rule the result has no lower bound, around From or
// Counted it keeps theirs. Around Counted it also replaces the count, since End and Count share
// bytes and EndKind changes.
HolidayRule Until(HolidayRule rule, HolidayDate end) {
    rule.Range.EndKind = Holiday::RangeEndDate;
    rule.Range.End = end;
    return rule;
}

// Sets just the lower bound; EndKind is untouched, so without Until the rule runs on with no end.
HolidayRule From(HolidayRule rule, HolidayDate start) {
    rule.Range.StartKind = Holiday::RangeStartDate;
    rule.Range.Start = start;
    return rule;
}

HolidayRule WithFlags(HolidayRule rule, unsigned int flags) {
    rule.Flags = flags;
    return rule;
}

constexpr unsigned int kBothWeekendDays = Holiday::SkipSaturday | Holiday::SkipSunday;
const HolidayRule kDaily = Rule(Holiday::RuleDaily);

// The rules are added in the listed order. Days under holidays must answer 1 and days under
// workdays 0; impossible dates belong to the second list too.
struct Case {
    const char* name;
    std::vector<HolidayRule> rules;
    std::vector<Day> holidays;
    std::vector<Day> workdays;
};

class Evaluation : public ::testing::Test {
protected:
    // A fatal failure here skips the test body but TearDown still runs; holiday_ is then null,
    // which DestroyHoliday accepts.
    void SetUp() override { ASSERT_EQ(Tarn::CreateHoliday(holiday_), Tarn::ResultSucceeded); }
    void TearDown() override { Tarn::DestroyHoliday(holiday_); }

    // Several cases share one calendar, so the rules of the previous case must go first or they
    // would add holidays to this one. A failed ASSERT_EQ leaves this function only; the caller's
    // loop goes on with the next case.
    void Check(const Case& c) {
        holiday_->RemoveAllRules();
        for (const HolidayRule& rule : c.rules) ASSERT_EQ(holiday_->AddRule(rule), 1);
        for (const Day& d : c.holidays) {
            EXPECT_EQ(holiday_->IsHoliday(d.Year, d.Month, d.Day), 1) << c.name << ": " << ToString(d);
        }
        for (const Day& d : c.workdays) {
            EXPECT_EQ(holiday_->IsHoliday(d.Year, d.Month, d.Day), 0) << c.name << ": " << ToString(d);
        }
    }

    Holiday* holiday_ = nullptr;
};

// Covers impossible dates, both kinds of end, flags, very large counts, odd start dates and
// patterns that match no day.
TEST_F(Evaluation, BoundsAndCounts) {
    // A count fixes the last day by Count - 1 steps and a forward search; it does not promise that
    // many holidays. Weekly Mondays from Wednesday 3 January 2024 with count 2 step to 10 January
    // and search on to the 15th, giving the 8th and 15th. First Mondays from 5 January with count
    // 2 step to 5 February, itself a match, so that is the only holiday. 29 February from 2096
    // with count 3 ends in 2104, yet gives two days, as 2100 is no leap year.
    const Case cases[] = {
        {"impossible days are never holidays",
         {kDaily},
         {{2024, 2, 29}, {1, 1, 1}, {32767, 12, 31}},
         {{2024, 4, 31}, {2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {2024, 1, 0}, {0, 1, 1}, {-1, 1, 1},
          {2024, 1, 32}}},
        {"29 February counts in steps of four years",
         {Counted(Rule(Holiday::RuleYearly, {0, 2, 0, 29}), {2024, 2, 0, 29}, 3)},
         {{2024, 2, 29}, {2028, 2, 29}, {2032, 2, 29}},
         {{2036, 2, 29}, {2020, 2, 29}, {2024, 2, 28}, {2024, 3, 1}}},
        {"29 February counted across 2100, which has none",
         {Counted(Rule(Holiday::RuleYearly, {0, 2, 0, 29}), {2096, 2, 0, 29}, 3)},
         {{2096, 2, 29}, {2104, 2, 29}},
         {{2108, 2, 29}, {2092, 2, 29}}},
        {"yearly count of three",
         {Counted(Rule(Holiday::RuleYearly, {0, 12, 0, 25}), {2020, 12, 0, 25}, 3)},
         {{2020, 12, 25}, {2021, 12, 25}, {2022, 12, 25}},
         {{2019, 12, 25}, {2023, 12, 25}, {2022, 12, 24}}},
        {"daily count crosses the year end",
         {Counted(kDaily, {2023, 12, 0, 30}, 5)},
         {{2023, 12, 30}, {2023, 12, 31}, {2024, 1, 1}, {2024, 1, 2}, {2024, 1, 3}},
         {{2023, 12, 29}, {2024, 1, 4}}},
        {"monthly day 31 passes over short months",
         {Counted(Rule(Holiday::RuleMonthly, {0, 0, 0, 31}), {2024, 1, 0, 31}, 2)},
         {{2024, 1, 31}, {2024, 3, 31}},
         {{2024, 5, 31}, {2023, 12, 31}, {2024, 2, 29}}},
        {"weekly count from a start off the weekday",
         {Counted(Rule(Holiday::RuleWeekly, {0, 0, 1, 0}), {2024, 1, 0, 3}, 2)},
         {{2024, 1, 8}, {2024, 1, 15}},
         {{2024, 1, 1}, {2024, 1, 22}, {2024, 1, 3}}},
        {"first Monday counted from the fifth",
         {Counted(Rule(Holiday::RuleMonthlyByWeek, {0, 0, 1, 0}, 1), {2024, 1, 0, 5}, 2)},
         {{2024, 2, 5}},
         {{2024, 1, 1}, {2024, 3, 4}, {2024, 2, 12}}},
        {"weekend flags cut a week",
         {WithFlags(Until(From(kDaily, {2024, 1, 0, 1}), {2024, 1, 0, 7}), kBothWeekendDays)},
         {{2024, 1, 1}, {2024, 1, 2}, {2024, 1, 3}, {2024, 1, 4}, {2024, 1, 5}},
         {{2024, 1, 6}, {2024, 1, 7}, {2024, 1, 8}, {2023, 12, 31}}},
        {"a later rule fills what a flag excluded",
         {WithFlags(Until(From(kDaily, {2024, 1, 0, 1}), {2024, 1, 0, 7}), kBothWeekendDays),
          Until(From(kDaily, {2024, 1, 0, 1}), {2024, 1, 0, 7})},
         {{2024, 1, 1}, {2024, 1, 5}, {2024, 1, 6}, {2024, 1, 7}},
         {{2024, 1, 8}}},
        {"a date rule ignores its range",
         {Until(Counted(Rule(Holiday::RuleDate, {2024, 12, 0, 25}), {2030, 1, 0, 1}, 1), {2000, 1, 0, 1})},
         {{2024, 12, 25}},
         {{2030, 1, 1}, {2024, 12, 24}}},
        {"a date rule keeps its weekend flags",
         {WithFlags(Rule(Holiday::RuleDate, {2024, 12, 6, 28}), Holiday::SkipSaturday),
          WithFlags(Rule(Holiday::RuleDate, {2024, 12, 0, 29}), Holiday::SkipSaturday),
          WithFlags(Rule(Holiday::RuleDate, {2024, 12, 1, 30}), Holiday::SkipSunday | 0xFFF0u)},
         {{2024, 12, 29}, {2024, 12, 30}},
         {{2024, 12, 28}}},
        {"a count without a start bounds nothing",
         {[] {
             // Written out by hand because Counted would also set StartKind, which has to stay 0
             // here. Were the range honoured, 1 January 2024 would be the only holiday; 1 June
             // 2023 and 2 January 2024 show that neither end applies.
             HolidayRule r = kDaily;
             r.Range.EndKind = Holiday::RangeEndCount;
             r.Range.Start = {2024, 1, 0, 1};
             r.Range.Count = 1;
             return r;
         }()},
         {{1, 1, 1}, {2023, 6, 1}, {2024, 1, 2}, {32767, 12, 31}},
         {}},
        {"an end date bounds without a start",
         {Until(kDaily, {2024, 1, 0, 10})},
         {{1, 1, 1}, {2000, 1, 1}, {2024, 1, 10}},
         {{2024, 1, 11}, {2025, 1, 1}}},
        {"count 0 is count 1",
         {Counted(kDaily, {2024, 1, 0, 1}, 0)},
         {{2024, 1, 1}},
         {{2024, 1, 2}, {2023, 12, 31}}},
        {"start kinds other than 1 leave no lower bound",
         {[] {
             HolidayRule r = Rule(Holiday::RuleMonthly, {0, 0, 0, 15});
             // 2 is a valid EndKind but not a start kind, so the 2030 start must be ignored and 15
             // January 2024 stays a holiday.
             r.Range.StartKind = 2;
             r.Range.Start = {2030, 1, 0, 1};
             return r;
         }()},
         {{2024, 1, 15}},
         {{2024, 1, 14}}},
        // A last occurrence is compared at full width: beyond year 32767 it bounds nothing.
        {"a yearly count of 40000 from 2000",
         {Counted(Rule(Holiday::RuleYearly, {0, 12, 0, 25}), {2000, 12, 0, 25}, 40000)},
         {{2000, 12, 25}, {2100, 12, 25}, {32767, 12, 25}},
         {{1999, 12, 25}}},
        {"the largest daily count",
         {Counted(kDaily, {2024, 1, 0, 1}, 0xFFFFFFFFu)},
         {{2024, 1, 1}, {2024, 1, 2}, {32767, 12, 31}},
         {{2023, 12, 31}}},
        {"the largest weekly count",
         {Counted(Rule(Holiday::RuleWeekly, {0, 0, 2, 0}), {2024, 1, 0, 1}, 0xFFFFFFFFu)},
         {{2024, 1, 2}, {32767, 12, 26}},
         {{2024, 1, 1}, {32767, 12, 31}}},
        {"the largest count of fifth Fridays",
         {Counted(Rule(Holiday::RuleMonthlyByWeek, {0, 0, 5, 0}, 5), {1, 1, 0, 1}, 0xFFFFFFFFu)},
         {{1, 3, 30}, {2024, 3, 29}},
         {{1, 3, 23}, {2024, 4, 26}}},
        {"the largest monthly count",
         {Counted(Rule(Holiday::RuleMonthly, {0, 0, 0, 31}), {32767, 12, 0, 31}, 0xFFFFFFFFu)},
         {{32767, 12, 31}},
         {{32767, 12, 30}, {32766, 12, 31}}},
        {"the largest count of 29 February",
         {Counted(Rule(Holiday::RuleYearly, {0, 2, 0, 29}), {2024, 2, 0, 29}, 0xFFFFFFFFu)},
         {{2024, 2, 29}, {32764, 2, 29}},
         {{2020, 2, 29}}},
        {"a start in year 32767",
         {Counted(Rule(Holiday::RuleYearly, {0, 12, 0, 25}), {32767, 12, 0, 25}, 2)},
         {{32767, 12, 25}},
         {{32766, 12, 25}}},
        {"a counted rule from a negative year ends before year 1",
         {Counted(kDaily, {-5, 1, 0, 1}, 10), Counted(Rule(Holiday::RuleYearly, {0, 1, 0, 1}), {-3, 1, 0, 1}, 3)},
         {},
         {{1, 1, 1}, {1, 1, 2}, {2024, 1, 1}}},
        {"a counted rule from a negative year that reaches year 1",
         {Counted(Rule(Holiday::RuleYearly, {0, 1, 0, 1}), {-3, 1, 0, 1}, 6)},
         {{1, 1, 1}, {2, 1, 1}},
         {{3, 1, 1}}},
        {"a start in month 13 steps into the next January",
         {Counted(kDaily, {2024, 13, 0, 5}, 3)},
         {{2025, 1, 1}, {2025, 1, 2}},
         {{2024, 12, 31}, {2025, 1, 3}}},
        {"a start on 31 April",
         {Counted(Rule(Holiday::RuleMonthly, {0, 0, 0, 30}), {2024, 4, 0, 31}, 2)},
         {{2024, 5, 30}, {2024, 6, 30}},
         {{2024, 4, 30}, {2024, 7, 30}}},
        {"a yearly start beyond the end of February",
         {Counted(Rule(Holiday::RuleYearly, {0, 2, 0, 28}), {2023, 2, 0, 31}, 2)},
         {{2024, 2, 28}, {2025, 2, 28}},
         {{2023, 2, 28}, {2026, 2, 28}}},
        {"patterns no day has",
         {Rule(6), Rule(-1), Rule(100), Rule(Holiday::RuleWeekly, {0, 0, 7, 0}),
          Rule(Holiday::RuleWeekly, {0, 0, -1, 0}), Rule(Holiday::RuleMonthlyByWeek, {0, 0, 1, 0}, 0),
          Rule(Holiday::RuleMonthlyByWeek, {0, 0, 1, 0}, 6), Rule(Holiday::RuleMonthlyByWeek, {0, 0, 1, 0}, 9),
          Rule(Holiday::RuleMonthly, {0, 0, 0, 0}), Rule(Holiday::RuleMonthly, {0, 0, 0, 32}),
          Rule(Holiday::RuleYearly, {0, 2, 0, 30}), Rule(Holiday::RuleYearly, {0, 13, 0, 1}),
          Rule(Holiday::RuleYearly, {0, 4, 0, 31}), Rule(Holiday::RuleDate, {2024, 4, 0, 31}),
          Rule(Holiday::RuleDate, {0, 1, 0, 1}), Counted(Rule(Holiday::RuleWeekly, {0, 0, 9, 0}), {2024, 1, 0, 1}, 3)},
         {},
         {{2024, 1, 1}, {2024, 1, 29}, {2024, 1, 31}, {2024, 2, 29}, {2024, 4, 30}, {2024, 5, 1}, {1, 1, 1}}},
    };
    for (const Case& c : cases) Check(c);
}

// Rules without a range, so a wrong answer points at the pattern match itself and not at the
// bounds.
TEST_F(Evaluation, PatternsOfEveryKind) {
    // The fifth Friday needs a day from 29 to 31: 29 March 2024 qualifies, while 26 April is in
    // week 4 (days 22 to 28) and that month has no fifth. Likewise the 28th does not stand in for
    // a missing 29 February in 2023.
    const Case cases[] = {
        {"weekly Friday", {Rule(Holiday::RuleWeekly, {0, 0, 5, 0})}, {{2024, 3, 1}, {2024, 3, 29}}, {{2024, 3, 2}}},
        {"fifth Friday",
         {Rule(Holiday::RuleMonthlyByWeek, {0, 0, 5, 0}, 5)},
         {{2024, 3, 29}, {2024, 5, 31}},
         {{2024, 3, 22}, {2024, 4, 26}}},
        {"monthly 29th", {Rule(Holiday::RuleMonthly, {0, 0, 0, 29})}, {{2024, 2, 29}, {2023, 3, 29}}, {{2023, 2, 28}}},
        {"yearly ignores the year and weekday of its date",
         {Rule(Holiday::RuleYearly, {1999, 7, 3, 4})},
         {{2024, 7, 4}, {1, 7, 4}},
         {{2024, 7, 5}, {2024, 8, 4}}},
    };
    for (const Case& c : cases) Check(c);
}

// Checks that overlapping rules give one sorted entry per day, and that the weekday is filled in
// even for days added by date alone.
TEST_F(Evaluation, GetHolidaysListsTheMonthInOrderWithWeekdays) {
    holiday_->AddWeekly(4, nullptr);  // Thursdays
    holiday_->AddDate(2024, 2, 29);   // also a Thursday: listed once
    holiday_->AddDate(2024, 2, 3);
    // Starts with a leftover date from 1999 to prove that GetHolidays replaces the content of the
    // set instead of adding to it.
    std::set<HolidayDate> dates{{1999, 1, 1, 1}};
    ASSERT_EQ(holiday_->GetHolidays(2024, 2, dates), 1);
    // HolidayDate has no equality operator and its ordering skips the weekday, so the pairs are
    // what makes the weekdays count in the comparison.
    std::vector<std::pair<short, short>> listed;  // (day, weekday)
    for (const HolidayDate& d : dates) {
        EXPECT_EQ(d.Year, 2024);
        EXPECT_EQ(d.Month, 2);
        listed.emplace_back(d.Day, d.DayOfWeek);
    }
    // February 2024 begins on a Thursday, which gives 1, 8, 15, 22 and 29 with weekday 4; the 3rd
    // is a Saturday, 6.
    const std::vector<std::pair<short, short>> expected = {{1, 4}, {3, 6}, {8, 4}, {15, 4}, {22, 4}, {29, 4}};
    EXPECT_EQ(listed, expected);

    // An impossible month must still empty the set, so the leftover date is put back before each
    // call.
    for (short month : {0, 13, -1}) {
        dates = {{1999, 1, 1, 1}};
        EXPECT_EQ(holiday_->GetHolidays(2024, month, dates), 0) << month;
        EXPECT_TRUE(dates.empty()) << month;
    }
    // Year 0 and negative years behave the same way, although February itself is a valid month.
    for (short year : {0, -2024}) {
        dates = {{1999, 1, 1, 1}};
        EXPECT_EQ(holiday_->GetHolidays(year, 2, dates), 0) << year;
        EXPECT_TRUE(dates.empty()) << year;
    }
}

TEST_F(Evaluation, SysTimeAndTimeFormsAskTheCalendarDate) {
    holiday_->AddDate(2024, 12, 25);
    Tarn::SysTime christmas{2024, 12, 0, 25, 23, 59, 59, 999};  // the record's weekday is not consulted
    EXPECT_EQ(holiday_->IsHoliday(christmas), 1);
    christmas.Day = 24;
    EXPECT_EQ(holiday_->IsHoliday(christmas), 0);
    // A default range has no bounds, so this rule covers every calendar date. A 0 for the record
    // below can then come only from its year.
    holiday_->AddDaily(HolidayRange());
    Tarn::SysTime far{40000, 1, 0, 1, 0, 0, 0, 0};  // beyond the 16-bit year: not a date
    EXPECT_EQ(holiday_->IsHoliday(far), 0);

    // The time form answers for the local date of the time.
    holiday_->RemoveAllRules();
    const long long time = 1735128000;  // 2024-12-25 12:00 UTC
    Tarn::SysTime local{};
    // Converts with the library itself, because the local date of this moment depends on the time
    // zone of the machine running the test.
    ASSERT_NE(Tarn::TimeToLocalSysTime(time, local), 0);
    // The calendar is empty at this point; the same question answers 1 once the local date has
    // been added.
    EXPECT_EQ(holiday_->IsHoliday(time), 0);
    holiday_->AddDate(static_cast<short>(local.Year), static_cast<short>(local.Month), static_cast<short>(local.Day));
    EXPECT_EQ(holiday_->IsHoliday(time), 1);
    // 86400 seconds are one day, so the local date has moved past the single date in the calendar.
    EXPECT_EQ(holiday_->IsHoliday(time + 86400), 0);

    // A time without a local date answers 0, even under a daily rule.
    holiday_->AddDaily(HolidayRange());
    // Confirms that the daily rule is in force, so the zeros for the two extreme times come from
    // the failed conversion and not from a lack of rules.
    EXPECT_EQ(holiday_->IsHoliday(time + 86400), 1);
    EXPECT_EQ(holiday_->IsHoliday(LLONG_MAX), 0);
    EXPECT_EQ(holiday_->IsHoliday(LLONG_MIN), 0);
}

}  // namespace
