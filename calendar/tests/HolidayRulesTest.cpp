/*
 * Pins down the binary layout and constants of the rule types, then the value behaviour of rules
 * and dates, and last the life and building of calendars. The layout checks run at compile time,
 * and the byte comparisons in the rule tests rest on them. FullRule supplies a rule with no zero
 * member, so that a member missed by Clear, by a copy or by a comparison shows up. Tests on the
 * Calendar fixture get a new, empty calendar each and mostly judge a rule by the days it yields.
 */
#include <tarn/Holiday.h>
#include <tarn/Result.h>
#include <tarn/Tarn.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <type_traits>

namespace {

using Tarn::Holiday;
using HolidayDate = Holiday::HolidayDate;
using HolidayRange = Holiday::HolidayRange;
using HolidayRule = Holiday::HolidayRule;

// The sizes add up without padding: four shorts make 8, two ints and two dates make 24, and 8 + 4
// + 4 + 24 + 4 makes 44. Without padding, comparing raw bytes compares members and nothing else.
static_assert(sizeof(HolidayDate) == 8 && sizeof(HolidayRange) == 24 && sizeof(HolidayRule) == 44);
static_assert(offsetof(HolidayRule, Date) == 0 && offsetof(HolidayRule, Kind) == 8 &&
              offsetof(HolidayRule, WeekOfMonth) == 12 && offsetof(HolidayRule, Range) == 16 &&
              offsetof(HolidayRule, Flags) == 40);
// The equal offsets of End and Count state the overlay that the sharing test further down relies
// on.
static_assert(offsetof(HolidayRange, Start) == 8 && offsetof(HolidayRange, End) == 16 &&
              offsetof(HolidayRange, Count) == 16);
static_assert(offsetof(HolidayDate, Year) == 0 && offsetof(HolidayDate, Month) == 2 &&
              offsetof(HolidayDate, DayOfWeek) == 4 && offsetof(HolidayDate, Day) == 6);
// Trivial copying is what permits memcpy and memcmp on a rule. The virtual destructor lets a
// calendar be deleted through a Holiday pointer.
static_assert(std::is_trivially_copyable_v<HolidayRule> && std::is_abstract_v<Holiday> &&
              std::has_virtual_destructor_v<Holiday>);
// Kinds are stored as plain ints, so renumbering the enum would still compile but change the
// meaning of rules that hold the numbers.
static_assert(Holiday::RuleDate == 0 && Holiday::RuleDaily == 1 && Holiday::RuleWeekly == 2 &&
              Holiday::RuleMonthlyByWeek == 3 && Holiday::RuleMonthly == 4 && Holiday::RuleYearly == 5);
static_assert(Holiday::RangeStartDate == 1 && Holiday::RangeEndCount == 2 && Holiday::RangeEndDate == 3);
static_assert(Holiday::SkipSaturday == 1 && Holiday::SkipSunday == 2);

// Looks at raw bytes because operator== passes over the weekdays and would miss one left unset.
bool IsAllZero(const HolidayRule& rule) {
    unsigned char bytes[sizeof rule];
    std::memcpy(bytes, &rule, sizeof rule);
    for (unsigned char b : bytes) {
        if (b != 0) return false;
    }
    return true;
}

// A rule with every member set, none of them zero.
HolidayRule FullRule() {
    // Range.Count has no line of its own here: writing End also fills its bytes, on a
    // little-endian machine with 6 * 65536 + 2030 = 395246.
    HolidayRule rule;
    rule.Date = {2024, 12, 3, 25};
    rule.Kind = Holiday::RuleYearly;
    rule.WeekOfMonth = 4;
    rule.Range.StartKind = Holiday::RangeStartDate;
    rule.Range.EndKind = Holiday::RangeEndDate;
    rule.Range.Start = {2020, 1, 3, 1};
    rule.Range.End = {2030, 6, 6, 30};
    rule.Flags = Holiday::SkipSaturday | Holiday::SkipSunday;
    return rule;
}

// Holds one calendar per test, made in SetUp and destroyed in TearDown, so rules do not carry over
// between tests.
class Calendar : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Tarn::CreateHoliday(holiday_), Tarn::ResultSucceeded); }
    void TearDown() override { Tarn::DestroyHoliday(holiday_); }

    // Drops the result code; an empty set already says that the month has no holidays.
    std::set<HolidayDate> Month(short year, short month) {
        std::set<HolidayDate> dates;
        holiday_->GetHolidays(year, month, dates);
        return dates;
    }

    Holiday* holiday_ = nullptr;
};

TEST(HolidayRule, DefaultAndClearedRulesAreAllZero) {
    HolidayRule rule;
    EXPECT_TRUE(IsAllZero(rule));
    rule = FullRule();
    // Guards the check after Clear: if the rule were zero beforehand, that check would prove
    // nothing.
    ASSERT_FALSE(IsAllZero(rule));
    rule.Clear();
    EXPECT_TRUE(IsAllZero(rule));
    EXPECT_TRUE(IsAllZero(HolidayRule(HolidayRule())));
}

// Uses memcmp and not ==, since == would accept a copy that had lost its weekdays.
TEST(HolidayRule, AssignmentCopiesEveryByteIncludingWeekdays) {
    const HolidayRule source = FullRule();
    HolidayRule copy;
    HolidayRule& result = (copy = source);
    EXPECT_EQ(&result, &copy);
    EXPECT_EQ(std::memcmp(&copy, &source, sizeof copy), 0);
    HolidayRule constructed(source);
    EXPECT_EQ(std::memcmp(&constructed, &source, sizeof constructed), 0);
}

TEST(HolidayRule, EqualityIgnoresExactlyTheThreeWeekdays) {
    const HolidayRule base = FullRule();
    EXPECT_TRUE(base == base);
    EXPECT_FALSE(base != base);

    // Changing only weekdays keeps the rules equal.
    HolidayRule weekdays = base;
    weekdays.Date.DayOfWeek = 5;
    weekdays.Range.Start.DayOfWeek = 0;
    weekdays.Range.End.DayOfWeek = 1;
    EXPECT_TRUE(weekdays == base);
    EXPECT_FALSE(weekdays != base);
    // The weekday is ignored even where it is the whole pattern: these weekly rules for weekdays 3
    // and 6 compare equal. Equality therefore does not mean that two rules give the same holidays.
    HolidayRule weekly = base;
    weekly.Kind = Holiday::RuleWeekly;
    HolidayRule otherWeekly = weekly;
    otherWeekly.Date.DayOfWeek = 6;
    EXPECT_TRUE(otherWeekly == weekly);

    // Every other member takes part.
    struct Change {
        const char* member;
        void (*apply)(HolidayRule&);
    };
    // Each entry changes one member of FullRule to a different value. The Count entry flips the
    // top bit, which on a little-endian machine lies in End.Month and turns 6 into -32762. Flags
    // becomes 4, a bit with no named flag, so the field must be compared as a whole number. A new
    // member of the rule needs an entry here.
    const Change changes[] = {
        {"Date.Year", [](HolidayRule& r) { r.Date.Year = 2023; }},
        {"Date.Month", [](HolidayRule& r) { r.Date.Month = 11; }},
        {"Date.Day", [](HolidayRule& r) { r.Date.Day = 24; }},
        {"Kind", [](HolidayRule& r) { r.Kind = Holiday::RuleMonthly; }},
        {"WeekOfMonth", [](HolidayRule& r) { r.WeekOfMonth = 5; }},
        {"Range.StartKind", [](HolidayRule& r) { r.Range.StartKind = 0; }},
        {"Range.EndKind", [](HolidayRule& r) { r.Range.EndKind = Holiday::RangeEndCount; }},
        {"Range.Start.Year", [](HolidayRule& r) { r.Range.Start.Year = 2021; }},
        {"Range.Start.Month", [](HolidayRule& r) { r.Range.Start.Month = 2; }},
        {"Range.Start.Day", [](HolidayRule& r) { r.Range.Start.Day = 2; }},
        {"Range.End.Year", [](HolidayRule& r) { r.Range.End.Year = 2031; }},
        {"Range.End.Month", [](HolidayRule& r) { r.Range.End.Month = 7; }},
        {"Range.End.Day", [](HolidayRule& r) { r.Range.End.Day = 29; }},
        {"Range.Count", [](HolidayRule& r) { r.Range.Count ^= 0x80000000u; }},
        {"Flags", [](HolidayRule& r) { r.Flags = 4; }},
    };
    for (const Change& change : changes) {
        HolidayRule other = base;
        change.apply(other);
        EXPECT_FALSE(other == base) << change.member;
        EXPECT_TRUE(other != base) << change.member;
        // Asks again with the operands swapped, so that a one-sided comparison would fail.
        EXPECT_FALSE(base == other) << change.member;
    }
}

TEST(HolidayRule, CountSharesTheBytesOfEndYearAndMonth) {
    HolidayRange range;
    range.Count = 0x00070001u;  // little-endian: End.Year 1, End.Month 7
    EXPECT_EQ(range.End.Year, 1);
    EXPECT_EQ(range.End.Month, 7);
    HolidayRule a;
    HolidayRule b;
    // EndKind is 0 in both rules, so neither count is in use, yet the rules must still differ.
    a.Range.Count = 5;
    b.Range.Count = 6;
    EXPECT_TRUE(a != b);
}

TEST(HolidayDate, OrdersByYearMonthDayOnly) {
    // Each neighbouring pair is decided by a different part: year, then day, then month. Weekday 6
    // comes before weekday 0 in the middle pair, which would fail if weekdays took part.
    const HolidayDate dates[] = {{2023, 12, 0, 31}, {2024, 1, 6, 1}, {2024, 1, 0, 2}, {2024, 2, 0, 1}};
    for (size_t i = 0; i + 1 < std::size(dates); ++i) {
        EXPECT_TRUE(dates[i] < dates[i + 1]) << i;
        EXPECT_FALSE(dates[i + 1] < dates[i]) << i;
    }
    // Neither date is less than the other, so a std::set treats them as one entry whatever their
    // weekdays.
    const HolidayDate a{2024, 1, 1, 1};
    const HolidayDate b{2024, 1, 5, 1};
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

// Tries a null pointer, a real calendar and a foreign object. The call reports success for each,
// so the result does not tell whether anything was freed.
TEST(CreateDestroy, DestroyLeavesPointersAloneAndOnlyFreesCalendars) {
    Holiday* none = nullptr;
    EXPECT_EQ(Tarn::DestroyHoliday(none), Tarn::ResultSucceeded);
    EXPECT_EQ(none, nullptr);

    Holiday* holiday = nullptr;
    ASSERT_EQ(Tarn::CreateHoliday(holiday), Tarn::ResultSucceeded);
    ASSERT_NE(holiday, nullptr);
    holiday->AddDate(2024, 12, 25);
    // Kept to compare with afterwards. The pointer still holds the old address once the calendar
    // is gone, so a caller must not follow it.
    Holiday* const address = holiday;
    EXPECT_EQ(Tarn::DestroyHoliday(holiday), Tarn::ResultSucceeded);
    EXPECT_EQ(holiday, address);  // not cleared

    // An object of another class is left alone (the sanitizer build would report a wrong free).
    struct OtherCalendar : Holiday {
        int IsHoliday(short, short, short) override { return 1; }
        int IsHoliday(const Tarn::SysTime&) override { return 1; }
        int IsHoliday(const long long&) override { return 1; }
        int GetHolidays(short, short, std::set<HolidayDate>&) override { return 0; }
        int AddRule(const HolidayRule&) override { return 1; }
        void RemoveAllRules() override {}
        int AddDate(short, short, short) override { return 1; }
        int AddDaily(const HolidayRange&) override { return 1; }
        int AddMonthly(short, const HolidayRange*) override { return 1; }
        int AddWeekly(short, const HolidayRange*) override { return 1; }
        int AddMonthlyByWeek(int, short, const HolidayRange*) override { return 1; }
        int AddYearly(short, short, const HolidayRange*) override { return 1; }
    } other;
    // DestroyHoliday takes a reference to a Holiday pointer, so the address of the derived object
    // has to go through a variable of that type. The object lives on the stack and must not be
    // deleted.
    Holiday* otherPointer = &other;
    EXPECT_EQ(Tarn::DestroyHoliday(otherPointer), Tarn::ResultSucceeded);
    EXPECT_EQ(otherPointer, &other);
    EXPECT_EQ(other.IsHoliday(1, 1, 1), 1);
}

// Includes the first and last year a calendar date can have here, 1 and 32767, and starts with a
// filled set so that an untouched one would be noticed.
TEST_F(Calendar, NewCalendarHasNoHolidays) {
    for (short year : {1, 1970, 2024, 32767}) {
        for (short month = 1; month <= 12; ++month) {
            std::set<HolidayDate> dates{{1, 1, 1, 1}};
            EXPECT_EQ(holiday_->GetHolidays(year, month, dates), 0);
            EXPECT_TRUE(dates.empty());
        }
    }
    EXPECT_EQ(holiday_->IsHoliday(2024, 2, 29), 0);
}

TEST_F(Calendar, BuildersStoreTheirRules) {
    HolidayRange range;
    range.StartKind = Holiday::RangeStartDate;
    range.Start = {2024, 3, 0, 10};
    range.EndKind = Holiday::RangeEndDate;
    range.End = {2024, 3, 0, 20};

    // Each builder's rule, judged by the days it gives in March 2024 (Friday 1 March).
    struct Case {
        // The builders differ in their parameters, so each is wrapped in a lambda without
        // captures, which converts to this common function pointer.
        const char* name;
        int (*add)(Holiday&, const HolidayRange*);
        std::set<short> unbounded;  // days of March 2024 without a range
        std::set<short> bounded;    // with the range 10-20 March
    };
    // Both ends of the range are inclusive, so AddDaily gives the 10th to the 20th. The Mondays
    // are 4, 11, 18 and 25, of which two lie in the range, and the third Friday is the 15th. The
    // yearly 25 March falls outside, so its bounded set is empty. AddDaily takes a reference, so
    // its lambda turns a null range into a default one.
    const Case cases[] = {
        {"AddDaily", [](Holiday& h, const HolidayRange* r) { return h.AddDaily(r ? *r : HolidayRange()); },
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
          30, 31},
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"AddMonthly", [](Holiday& h, const HolidayRange* r) { return h.AddMonthly(15, r); }, {15}, {15}},
        {"AddWeekly", [](Holiday& h, const HolidayRange* r) { return h.AddWeekly(1, r); }, {4, 11, 18, 25},
         {11, 18}},
        {"AddMonthlyByWeek", [](Holiday& h, const HolidayRange* r) { return h.AddMonthlyByWeek(3, 5, r); }, {15},
         {15}},
        {"AddYearly", [](Holiday& h, const HolidayRange* r) { return h.AddYearly(3, 25, r); }, {25}, {}},
    };
    for (const Case& c : cases) {
        const HolidayRange* const ranges[] = {nullptr, &range};
        for (const HolidayRange* r : ranges) {
            // The rule of the previous pass must go, or the unbounded rule would hide the effect
            // of the range.
            holiday_->RemoveAllRules();
            EXPECT_EQ(c.add(*holiday_, r), 1) << c.name;
            std::set<short> days;
            for (const HolidayDate& date : Month(2024, 3)) days.insert(date.Day);
            EXPECT_EQ(days, r ? c.bounded : c.unbounded) << c.name << (r ? " with range" : "");
        }
    }
}

TEST_F(Calendar, AddDateMatchesItsDayAndAcceptsImpossibleDates) {
    EXPECT_EQ(holiday_->AddDate(2024, 12, 25), 1);
    EXPECT_EQ(holiday_->AddDate(2024, 4, 31), 1);  // matches nothing
    EXPECT_EQ(holiday_->IsHoliday(2024, 12, 25), 1);
    EXPECT_EQ(holiday_->IsHoliday(2024, 12, 24), 0);
    // 31 April must not roll over into the next day.
    EXPECT_EQ(holiday_->IsHoliday(2024, 5, 1), 0);
    EXPECT_EQ(Month(2024, 4).size(), 0u);
    const std::set<HolidayDate> december = Month(2024, 12);
    ASSERT_EQ(december.size(), 1u);
    EXPECT_EQ(december.begin()->DayOfWeek, 3);  // a Wednesday
}

// Repeats are accepted and kept without complaint, and one call to RemoveAllRules drops both
// copies. The date added at the end shows that an emptied calendar can be used again and that the
// old rule does not return.
TEST_F(Calendar, AddRuleTakesRepeatedRulesAndRemoveAllEmpties) {
    holiday_->RemoveAllRules();  // on an empty calendar: nothing happens
    EXPECT_EQ(holiday_->IsHoliday(2024, 1, 1), 0);

    HolidayRule rule;
    rule.Kind = Holiday::RuleMonthly;
    rule.Date.Day = 1;
    EXPECT_EQ(holiday_->AddRule(rule), 1);
    EXPECT_EQ(holiday_->AddRule(rule), 1);
    EXPECT_EQ(holiday_->IsHoliday(2024, 1, 1), 1);
    holiday_->RemoveAllRules();
    for (short month = 1; month <= 12; ++month) EXPECT_TRUE(Month(2024, month).empty()) << month;
    EXPECT_EQ(holiday_->AddDate(2024, 1, 2), 1);
    EXPECT_EQ(holiday_->IsHoliday(2024, 1, 2), 1);
    EXPECT_EQ(holiday_->IsHoliday(2024, 1, 1), 0);
}

}  // namespace
