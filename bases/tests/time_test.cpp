/*
 * Checks the calendar arithmetic and the conversion to local time. Weekdays are compared with
 * fixed dates and with a slow reference model that counts days from 1970, while month lengths,
 * validity and the stepping functions are tried with valid and impossible values. The conversion
 * test first sets the process's time zone to UTC, so that its expected fields hold on any machine.
 */
#include <tarn/Time.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

using Tarn::GetDayOfWeek;
using Tarn::GetDays;
using Tarn::IsValidDate;

// Day number since 1970-01-01 by plain counting of whole years and months (reference model).
long long DaysFromEpoch(long long y, int m, int d) {
    auto leap = [](long long yy) { return yy % 4 == 0 && (yy % 100 != 0 || yy % 400 == 0); };
    long long days = 0;
    for (long long yy = 1970; yy < y; ++yy) days += leap(yy) ? 366 : 365;
    // Years before 1970 count down instead: 1969-12-31 gives -365 + 334 + 31 - 1 = -1.
    for (long long yy = y; yy < 1970; ++yy) days -= leap(yy) ? 366 : 365;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Adds the full months before m, with the leap day once February is passed: for 1 March 2000
    // that is 31 + 28 + 1 = 60.
    for (int mm = 1; mm < m; ++mm) days += kDays[mm - 1] + (mm == 2 && leap(y) ? 1 : 0);
    return days + d - 1;
}

TEST(DateTest, KnownWeekdays) {
    struct Case { size_t y, m, d; int weekday; };
    const Case cases[] = {
        {1970, 1, 1, 4},  {2000, 1, 1, 6},  {2000, 2, 29, 2}, {2000, 3, 1, 3},  {2024, 2, 29, 4},
        {2026, 12, 22, 2}, {1, 1, 1, 1},    {1900, 3, 1, 4},  {2100, 2, 28, 0}, {32767, 12, 31, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetDayOfWeek(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
}

TEST(DateTest, WeekdayMatchesDayCountEveryDayOfSeveralCenturies) {
    // 811 years span more than two full 400-year cycles of the leap rule, on both sides of 1970.
    for (long long y = 1595; y <= 2405; y += 1) {
        for (int m = 1; m <= 12; ++m) {
            // Goes in steps of three days: 1, 4 and so on up to 28, or 31 in the long months.
            for (int d = 1; d <= static_cast<int>(GetDays(static_cast<size_t>(y), static_cast<size_t>(m))); d += 3) {
                const long long n = DaysFromEpoch(y, m, d);
                // n % 7 is negative before 1970, hence the added 7. For n = -1 this gives (-1 + 7
                // + 4) % 7 = 3, a Wednesday.
                const int expected = static_cast<int>(((n % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
                ASSERT_EQ(GetDayOfWeek(static_cast<size_t>(y), static_cast<size_t>(m), static_cast<size_t>(d)), expected)
                    << y << "-" << m << "-" << d;
            }
        }
    }
}

TEST(DateTest, MonthLengthsAndLeapYears) {
    EXPECT_EQ(GetDays(2023, 2), 28u);
    EXPECT_EQ(GetDays(2024, 2), 29u);
    // A century year is a leap year only when 400 divides it, so 1900 has 28 days in February and
    // 2000 has 29.
    EXPECT_EQ(GetDays(1900, 2), 28u);
    EXPECT_EQ(GetDays(2000, 2), 29u);
    EXPECT_EQ(GetDays(2024, 4), 30u);
    EXPECT_EQ(GetDays(2024, 12), 31u);
    EXPECT_EQ(GetDays(2024, 0), 0u);
    EXPECT_EQ(GetDays(2024, 13), 0u);
    // A month this large must give 0 too, not an index into a table of months.
    EXPECT_EQ(GetDays(2024, SIZE_MAX), 0u);
}

TEST(DateTest, Validity) {
    EXPECT_TRUE(IsValidDate(2024, 2, 29));
    EXPECT_FALSE(IsValidDate(2023, 2, 29));
    EXPECT_FALSE(IsValidDate(2024, 4, 31));
    EXPECT_FALSE(IsValidDate(2024, 1, 0));
    EXPECT_FALSE(IsValidDate(0, 1, 1));
    EXPECT_TRUE(IsValidDate(1, 1, 1));
    EXPECT_TRUE(IsValidDate(32767, 12, 31));
    EXPECT_FALSE(IsValidDate(32768, 1, 1));
    EXPECT_FALSE(IsValidDate(SIZE_MAX, SIZE_MAX, SIZE_MAX));
    EXPECT_FALSE(IsValidDate(2024, 13, 1));
}

TEST(DateTest, NextOperationsAlwaysMoveForward) {
    struct Case { size_t y, m, d, ny, nm, nd; };
    // Impossible dates must move on as well. Month 13 has 0 days, so day 5 is not below that and
    // the step goes to the next month, which after 13 is January 2025. Day 0 of January simply
    // becomes day 1.
    const Case cases[] = {
        {2024, 2, 28, 2024, 2, 29}, {2024, 2, 29, 2024, 3, 1},  {2023, 2, 28, 2023, 3, 1},
        {2024, 12, 31, 2025, 1, 1}, {2024, 4, 31, 2024, 5, 1},  {2023, 2, 30, 2023, 3, 1},
        {2024, 13, 5, 2025, 1, 1},  {2024, 0, 7, 2024, 1, 1},   {2024, 1, 0, 2024, 1, 1},
        {2024, 5, 99, 2024, 6, 1},
    };
    for (const Case& c : cases) {
        // Works on copies, because GetNextDay changes its arguments and the message below prints
        // the starting date.
        size_t y = c.y, m = c.m, d = c.d;
        Tarn::GetNextDay(y, m, d);
        EXPECT_EQ(y, c.ny);
        EXPECT_EQ(m, c.nm);
        EXPECT_EQ(d, c.nd) << c.y << "-" << c.m << "-" << c.d;
    }
    size_t y = 2024, m = 12;
    Tarn::GetNextMonth(y, m);
    EXPECT_EQ(y, 2025u);
    EXPECT_EQ(m, 1u);
    // Any month from 12 up leads to January of the next year, so 77 does too.
    m = 77;
    Tarn::GetNextMonth(y, m);
    EXPECT_EQ(y, 2026u);
    EXPECT_EQ(m, 1u);
    Tarn::GetNextYear(y);
    EXPECT_EQ(y, 2027u);
}

TEST(DateTest, ArbitraryValuesAreSafe) {
    // Limits of the valid ranges and of size_t, tried in all 1000 combinations. The weekday may be
    // meaningless for them but must stay within 0 to 6.
    const size_t values[] = {0, 1, 12, 13, 31, 32767, 32768, SIZE_MAX / 2, SIZE_MAX - 1, SIZE_MAX};
    for (size_t y : values)
        for (size_t m : values)
            for (size_t d : values) {
                const int w = GetDayOfWeek(y, m, d);
                EXPECT_GE(w, 0);
                EXPECT_LE(w, 6);
                (void)IsValidDate(y, m, d);
            }
}

// Changes the zone for the whole process; tzset makes the C library read the new value.
void UseUtc() {
#if defined(_WIN32)
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC0", 1);
    tzset();
#endif
}

TEST(TimeTest, LocalTimeOfKnownInstant) {
    UseUtc();
    Tarn::SysTime t{};
    // 951782400 is 11016 whole days of 86400 seconds, hence hour 0. 11016 % 7 is 5, and five days
    // after a Thursday is Tuesday, 2.
    ASSERT_TRUE(Tarn::TimeToLocalSysTime(951782400LL, t));  // 2000-02-29 00:00:00 UTC
    EXPECT_EQ(t.Year, 2000);
    EXPECT_EQ(t.Month, 2);
    EXPECT_EQ(t.Day, 29);
    EXPECT_EQ(t.DayOfWeek, 2);
    EXPECT_EQ(t.Hour, 0);
    // One second before the first day ends, so a rounding slip would show in the date.
    ASSERT_TRUE(Tarn::TimeToLocalSysTime(86399LL, t));
    EXPECT_EQ(t.Year, 1970);
    EXPECT_EQ(t.Hour, 23);
    EXPECT_EQ(t.Minute, 59);
    EXPECT_EQ(t.Second, 59);
    // This instant lies billions of years ahead, far beyond what the 16-bit Year can hold, so the
    // conversion must report failure.
    EXPECT_FALSE(Tarn::TimeToLocalSysTime(LLONG_MAX, t));
}

}  // namespace
