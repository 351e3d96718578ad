// The library against the literal calendar of LiteralCalendar.h on many random rules.
#include "LiteralCalendar.h"

#include "calendar/LastOccurrence.h"

#include <tarn/Holiday.h>
#include <tarn/Result.h>
#include <tarn/Time.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Tarn::Holiday;
using HolidayDate = Holiday::HolidayDate;
using HolidayRule = Holiday::HolidayRule;

// Repeatable draws: the standard fixes what std::mt19937 yields for a seed, so the same build
// meets the same rules on every run. An added or dropped draw changes all the rules that come
// after it.
class Random {
public:
    explicit Random(unsigned int seed) : engine_(seed) {}

    // Both ends are included and high must not be below low. Between(-1, 7) takes the engine value
    // modulo 9, giving 0 to 8, and shifts it to -1 to 7.
    int Between(int low, int high) { return low + static_cast<int>(engine_() % static_cast<unsigned>(high - low + 1)); }
    // Percent(30) holds for the 30 values 0 to 29 out of 100.
    bool Percent(int percent) { return Between(0, 99) < percent; }
    // Each array element is equally likely, so a repeated value weighs more: three 5s among the 15
    // entries of kKinds make kind 5 come up once in five draws.
    template <typename T, size_t N>
    T OneOf(const T (&values)[N]) {
        return values[engine_() % N];
    }

private:
    std::mt19937 engine_;
};

// Spells out the fields as plain numbers so that a failed comparison can be rebuilt by hand from
// its message alone.
std::string Describe(const HolidayRule& rule) {
    const auto date = [](const HolidayDate& d) {
        return std::to_string(d.Year) + "-" + std::to_string(d.Month) + "-" + std::to_string(d.Day);
    };
    return "kind " + std::to_string(rule.Kind) + " date " + date(rule.Date) + " weekday " +
           std::to_string(rule.Date.DayOfWeek) + " week " + std::to_string(rule.WeekOfMonth) + " start kind " +
           std::to_string(rule.Range.StartKind) + " start " + date(rule.Range.Start) + " end kind " +
           std::to_string(rule.Range.EndKind) + " end " + date(rule.Range.End) + " count " +
           std::to_string(rule.Range.Count) + " flags " + std::to_string(rule.Flags);
}

// Start dates of every oddity: negative years (where size_t wraps), the last years, months and days
// outside the calendar, days beyond the month's end.
HolidayDate OddStart(Random& random) {
    static constexpr short kYears[] = {-32768, -401, -400, -100, -17, -16, -4, -3, -1, 0, 1, 2, 99, 100, 400,
                                       1900, 2000, 2100, 32766, 32767};
    static constexpr short kMonths[] = {-32768, -1, 0, 1, 2, 2, 11, 12, 12, 13, 32767};
    static constexpr short kDays[] = {-32768, -1, 0, 1, 28, 29, 29, 30, 31, 31, 32, 32767};
    HolidayDate date;
    // Two draws in five come from the table of extremes; the rest fall in 1890 to 2110, which
    // takes in 1900 and 2100, century years without a leap day.
    date.Year = random.Percent(40) ? random.OneOf(kYears) : static_cast<short>(random.Between(1890, 2110));
    date.Month = random.Percent(30) ? random.OneOf(kMonths) : static_cast<short>(random.Between(1, 12));
    date.Day = random.Percent(30) ? random.OneOf(kDays) : static_cast<short>(random.Between(1, 31));
    date.DayOfWeek = static_cast<short>(random.Between(-1, 7));  // never consulted
    return date;
}

// A counted rule of kind 1 to 5 whose pattern some day has, so that the stepped search ends.
HolidayRule CountedRule(Random& random, int kind) {
    HolidayRule rule;
    rule.Kind = kind;
    rule.Date.DayOfWeek = static_cast<short>(random.Between(0, 6));
    rule.WeekOfMonth = random.Between(1, 5);
    // Any day up to 31 will do for a monthly rule, since some month has it and the stepping gets
    // there.
    rule.Date.Day = static_cast<short>(random.Between(1, 31));
    if (kind == Holiday::RuleYearly) {
        rule.Date.Month = static_cast<short>(random.Between(1, 12));
        if (random.Percent(30)) rule.Date.Month = 2;
        // 2024 is a leap year, so February allows 29 while April stops at 30. A day that no year
        // has, such as 31 April, would keep the literal search stepping without end.
        rule.Date.Day = static_cast<short>(random.Between(1, static_cast<int>(Tarn::GetDays(2024, rule.Date.Month))));
        // Makes 29 February frequent, because it takes a separate path in the literal model: each
        // further count steps four years instead of one.
        if (rule.Date.Month == 2 && random.Percent(50)) rule.Date.Day = 29;
    }
    rule.Range.StartKind = Holiday::RangeStartDate;
    rule.Range.EndKind = Holiday::RangeEndCount;
    rule.Range.Start = OddStart(random);
    // Longer counts for the short periods; the literal model steps each one.
    const int longest = kind == Holiday::RuleDaily ? 40000 : kind == Holiday::RuleWeekly ? 6000 : 1500;
    // Sizes 0 to 3 give counts of 0 to 3, sizes 4 to 7 give 4 to 120, and 8 and 9 give the long
    // ones: shares of 40, 40 and 20 percent. Counts 0 and 1 both mean no step in the literal
    // model.
    const int size = random.Between(0, 9);
    rule.Range.Count = static_cast<unsigned int>(size < 4 ? random.Between(0, 3)
                                                 : size < 8 ? random.Between(4, 120)
                                                            : random.Between(121, longest));
    return rule;
}

// Compares the two LastOccurrence functions directly, with no calendar in between, so a mismatch
// points at the end date and not at the matching of days.
TEST(LastOccurrence, EqualsSteppingForRandomCountedRules) {
    Random random(0x7A2B);
    int compared = 0;
    for (int kind = Holiday::RuleDaily; kind <= Holiday::RuleYearly; ++kind) {
        for (int i = 0; i < 4000; ++i) {
            const HolidayRule rule = CountedRule(random, kind);
            const literal::Date expected = literal::LastOccurrence(rule);
            const Tarn::Calendar::WideDate fast = Tarn::Calendar::LastOccurrence(rule);
            // The fast result is repacked as a literal::Date to use its defaulted comparison. The
            // extra parentheses keep the macro from splitting the braces at their commas.
            ASSERT_EQ((literal::Date{fast.Year, fast.Month, fast.Day}), expected)
                << Describe(rule) << ": expected " << expected.Year << "-" << expected.Month << "-" << expected.Day
                << ", got " << fast.Year << "-" << fast.Month << "-" << fast.Day;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 5 * 4000);
}

// Every pattern of a sample from starts at month ends, in odd months, in December of year -1 (where
// the weekdays of the stand-in's size_t years do not run on into year 0) and around century ends.
TEST(LastOccurrence, EqualsSteppingFromMonthEnds) {
    std::vector<HolidayRule> patterns;
    // The parameters follow the member order of HolidayDate, where the weekday stands before the
    // day; swapping the two would still compile.
    const auto add = [&patterns](int kind, short month, short weekday, short day, int week) {
        HolidayRule rule;
        rule.Kind = kind;
        rule.Date = {0, month, weekday, day};
        rule.WeekOfMonth = week;
        rule.Range.StartKind = Holiday::RangeStartDate;
        rule.Range.EndKind = Holiday::RangeEndCount;
        patterns.push_back(rule);
    };
    // The sample holds 55 patterns: 1 daily, 7 weekly, 35 by week of the month, 6 monthly and 6
    // yearly.
    add(Holiday::RuleDaily, 0, 0, 0, 0);
    for (short weekday = 0; weekday <= 6; ++weekday) {
        add(Holiday::RuleWeekly, 0, weekday, 0, 0);
        for (int week = 1; week <= 5; ++week) add(Holiday::RuleMonthlyByWeek, 0, weekday, 0, week);
    }
    for (short day : {1, 27, 28, 29, 30, 31}) add(Holiday::RuleMonthly, 0, 0, day, 0);
    for (auto [month, day] : {std::pair<short, short>{2, 28}, {2, 29}, {1, 31}, {3, 1}, {4, 30}, {12, 31}}) {
        add(Holiday::RuleYearly, month, 0, day, 0);
    }

    int compared = 0;
    for (short year : {-1, -2, 99, 399, 2023, 2024, 2099, 2100}) {
        for (short month = 0; month <= 13; ++month) {
            for (short day : {0, 1, 27, 28, 29, 30, 31, 32}) {
                // Count 13 makes twelve steps: a monthly rule lands on the same month a year
                // later, and a 29 February rule moves on 48 years, from 2099 to 2147.
                for (unsigned int count : {0u, 1u, 2u, 3u, 13u}) {
                    // Taken by value, so filling in the start and count leaves the pattern itself
                    // unchanged for the next round.
                    for (HolidayRule rule : patterns) {
                        rule.Range.Start = {year, month, 0, day};
                        rule.Range.Count = count;
                        const literal::Date expected = literal::LastOccurrence(rule);
                        const Tarn::Calendar::WideDate fast = Tarn::Calendar::LastOccurrence(rule);
                        ASSERT_EQ((literal::Date{fast.Year, fast.Month, fast.Day}), expected) << Describe(rule);
                        ++compared;
                    }
                }
            }
        }
    }
    // Years, months, days, counts and patterns multiply to 246400 comparisons. A pattern added
    // above must be added to the 55 as well.
    EXPECT_EQ(compared, 8 * 14 * 8 * 5 * 55);
}

// Any rule, possible or not, as a calendar may be given it.
HolidayRule AnyRule(Random& random) {
    static constexpr int kKinds[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, -1, 6};
    static constexpr int kStartKinds[] = {0, 1, 1, 1, 1, 2};
    static constexpr int kEndKinds[] = {0, 1, 2, 2, 2, 2, 3, 3, 3};
    HolidayRule rule;
    // Kinds -1 and 6 match no day in the literal calendar. A pattern that no day has is harmless
    // there too: the last occurrence is stepped only after the asked day has matched, so the
    // search has a day to find.
    rule.Kind = random.OneOf(kKinds);
    // Dates mostly inside the compared years; impossible ones (31 April, 30 February, month 13) included.
    rule.Date.Year = static_cast<short>(random.Between(2017, 2033));
    // The rare branch yields -1, 0, 13 or 14, the values just outside the months.
    rule.Date.Month = static_cast<short>(random.Percent(5) ? random.Between(-1, 0) + 14 * random.Between(0, 1)
                                                           : random.Between(1, 12));
    rule.Date.Day = static_cast<short>(random.Percent(5) ? 32 * random.Between(0, 1) : random.Between(1, 31));
    if (random.Percent(20)) rule.Date.Day = static_cast<short>(random.Between(28, 31));
    rule.Date.DayOfWeek = static_cast<short>(random.Percent(5) ? 7 : random.Between(0, 6));
    // The rare branch yields 0 or 6 to 9. No day matches these, as (day - 1) / 7 + 1 runs from 1
    // to 5.
    rule.WeekOfMonth = random.Percent(5) ? random.Between(6, 9) * random.Between(0, 1) : random.Between(1, 5);

    rule.Range.StartKind = random.OneOf(kStartKinds);
    rule.Range.Start.Year = static_cast<short>(random.Between(2014, 2032));
    rule.Range.Start.Month = static_cast<short>(random.Percent(10) ? random.Between(-1, 0) + 14 * random.Between(0, 1)
                                                                   : random.Between(1, 12));
    rule.Range.Start.Day = static_cast<short>(random.Percent(10) ? random.Between(-1, 0) + 33 * random.Between(0, 1)
                                                                 : random.Between(1, 31));
    rule.Range.EndKind = random.OneOf(kEndKinds);
    if (rule.Range.EndKind == Holiday::RangeEndCount) {
        // Counts that end inside the compared years as well as beyond them.
        static constexpr int kLongest[] = {1, 1, 6000, 900, 200, 200, 20, 1};  // by kind + 1
        // The shift by one lets kind -1 use entry 0 and kind 6 the last entry, so kLongest must
        // keep one entry for each value in kKinds.
        rule.Range.Count = static_cast<unsigned int>(random.Between(0, kLongest[rule.Kind + 1]));
        if (random.Percent(30)) rule.Range.Count = static_cast<unsigned int>(random.Between(0, 5));
    } else {
        rule.Range.End.Year = static_cast<short>(random.Between(2016, 2034));
        rule.Range.End.Month = static_cast<short>(random.Percent(10) ? 13 : random.Between(1, 12));
        // Day 0 sorts before the 1st: an end of 2020-3-0 still admits 29 February and shuts out 1
        // March.
        rule.Range.End.Day = static_cast<short>(random.Percent(10) ? 0 : random.Between(1, 31));
    }
    rule.Flags = static_cast<unsigned int>(random.Between(0, 3));
    // The literal calendar reads only the two lowest flag bits, so the library has to answer as if
    // this one were not set.
    if (random.Percent(5)) rule.Flags |= 0x100u;
    return rule;
}

// Both calendars over every day of 2019 to 2031, by day and by month.
void ExpectSameHolidays(Holiday& holiday, literal::Calendar& reference, const std::string& rules) {
    for (short year = 2019; year <= 2031; ++year) {
        for (short month = 1; month <= 12; ++month) {
            std::set<HolidayDate> expected;
            const short days = static_cast<short>(Tarn::GetDays(year, month));
            for (short day = 1; day <= days; ++day) {
                const int answer = reference.IsHoliday(year, month, day);
                ASSERT_EQ(holiday.IsHoliday(year, month, day), answer)
                    << year << "-" << month << "-" << day << " under " << rules;
                const auto weekday = static_cast<short>(Tarn::GetDayOfWeek(year, month, day));
                if (answer) expected.insert({year, month, weekday, day});
            }
            std::set<HolidayDate> dates;
            ASSERT_EQ(holiday.GetHolidays(year, month, dates), expected.empty() ? 0 : 1);
            // Equal sizes must be settled first, because the loop below advances both iterators
            // and tests only the first for its end.
            ASSERT_EQ(dates.size(), expected.size()) << year << "-" << month << " under " << rules;
            for (auto a = dates.begin(), b = expected.begin(); a != dates.end(); ++a, ++b) {
                ASSERT_TRUE(a->Year == b->Year && a->Month == b->Month && a->Day == b->Day &&
                            a->DayOfWeek == b->DayOfWeek)
                    << year << "-" << month << "-" << b->Day << " under " << rules;
            }
        }
        // Impossible days of the year answer 0 in both.
        ASSERT_EQ(holiday.IsHoliday(year, 4, 31), 0);
        ASSERT_EQ(holiday.IsHoliday(year, 13, 1), 0);
        ASSERT_EQ(holiday.IsHoliday(year, 2, 30), 0);
    }
}

// Gives each test its own library object, created in SetUp and handed back in TearDown.
class LiteralComparison : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Tarn::CreateHoliday(holiday_), Tarn::ResultSucceeded); }
    void TearDown() override { Tarn::DestroyHoliday(holiday_); }

    Holiday* holiday_ = nullptr;
};

TEST_F(LiteralComparison, SingleRandomRules) {
    Random random(20190101);
    int holidays = 0;
    for (int i = 0; i < 600; ++i) {
        const HolidayRule rule = AnyRule(random);
        // The library object serves all the rounds, whereas the reference is new in each; rules
        // left over would make the two differ.
        holiday_->RemoveAllRules();
        holiday_->AddRule(rule);
        literal::Calendar reference;
        reference.Add(rule);
        ExpectSameHolidays(*holiday_, reference, Describe(rule));
        // A failed ASSERT in the helper returns from the helper only, so the test has to stop
        // itself here.
        if (HasFatalFailure()) return;
        std::set<HolidayDate> dates;
        holidays += holiday_->GetHolidays(2025, 6, dates);
    }
    // The random rules are not all empty or all full.
    EXPECT_GT(holidays, 60);
    // The bounds are a tenth and nine tenths of the 600 rules, counting those with a holiday in
    // June 2025.
    EXPECT_LT(holidays, 540);
}

// With several rules, a day held back by one rule's flags can still be a holiday through a later
// one, which a single rule cannot show.
TEST_F(LiteralComparison, CalendarsOfSeveralRandomRules) {
    Random random(20311231);
    for (int i = 0; i < 150; ++i) {
        holiday_->RemoveAllRules();
        literal::Calendar reference;
        std::string rules;
        const int count = random.Between(2, 6);
        for (int j = 0; j < count; ++j) {
            const HolidayRule rule = AnyRule(random);
            // Impossible rules are accepted as well: adding must return 1 for whatever AnyRule
            // makes.
            ASSERT_EQ(holiday_->AddRule(rule), 1);
            reference.Add(rule);
            rules += "[" + Describe(rule) + "] ";
        }
        ExpectSameHolidays(*holiday_, reference, rules);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
