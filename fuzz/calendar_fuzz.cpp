// The holiday evaluator on rules of any bytes and any asked days: every answer of the date form
// against the literal stepping model of the calendar tests (when the counts keep that model fast),
// the record and time forms against the date form, and each month's list against its days.
// Coverage: calendar/HolidayImpl.cpp calendar/LastOccurrence.cpp
#include "FuzzTarget.h"

#include "calendar/tests/LiteralCalendar.h"

#include <tarn/Holiday.h>
#include <tarn/Result.h>
#include <tarn/Time.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <type_traits>

namespace {

using Tarn::Holiday;
using Rule = Holiday::HolidayRule;

static_assert(sizeof(Rule) == 44 && std::is_trivially_copyable_v<Rule>);

// Local dates of time values are those of UTC.
const bool kUtc = [] {
#if defined(_WIN32)
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC0", 1);
    tzset();
#endif
    return true;
}();

// The literal model steps a counted rule's count one period at a time.
constexpr unsigned kLiteralCountLimit = 2000;

bool IsCounted(const Rule& rule) {
    return rule.Kind >= 1 && rule.Kind <= 5 && rule.Range.StartKind == Holiday::RangeStartDate &&
           rule.Range.EndKind == Holiday::RangeEndCount;
}

struct Calendar {
    Holiday* holiday = nullptr;
    Calendar() { TARN_FUZZ_CHECK(Tarn::CreateHoliday(holiday) == Tarn::ResultSucceeded && holiday != nullptr); }
    ~Calendar() { Tarn::DestroyHoliday(holiday); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kUtc;
    TarnFuzz::Bytes in(data, size);
    // First byte: the number of rules, and whether days and counts are brought into the ranges where
    // most answers are interesting (months 0 to 13, days 0 to 32, counts below 500).
    const unsigned char mode = in.Take<unsigned char>();
    const unsigned rules = mode & 7;
    const bool near = (mode & 8) != 0;

    Calendar calendar;
    literal::Calendar model;
    bool literalFast = true;
    for (unsigned i = 0; i < rules && in.Left() > 0; ++i) {
        Rule rule;
        const std::string bytes = in.TakeString(sizeof(Rule));
        std::memcpy(&rule, bytes.data(), bytes.size());
        if (near) rule.Range.Count %= 500;
        if (IsCounted(rule) && rule.Range.Count > kLiteralCountLimit) literalFast = false;
        TARN_FUZZ_CHECK(calendar.holiday->AddRule(rule) == 1);
        model.Add(rule);
    }
    Holiday& h = *calendar.holiday;

    for (int question = 0; question < 8 && in.Left() > 0; ++question) {
        short year = in.Take<short>();
        short month = in.Take<short>();
        short day = in.Take<short>();
        if (near) {
            month = static_cast<short>(static_cast<unsigned short>(month) % 14);
            day = static_cast<short>(static_cast<unsigned short>(day) % 33);
        }
        const int answer = h.IsHoliday(year, month, day);
        TARN_FUZZ_CHECK(answer == 0 || answer == 1);
        if (!Tarn::IsValidDate(year, month, day)) TARN_FUZZ_CHECK(answer == 0);
        if (literalFast) TARN_FUZZ_CHECK(answer == model.IsHoliday(year, month, day));

        Tarn::SysTime record{};
        record.Year = static_cast<unsigned short>(year);
        record.Month = static_cast<unsigned short>(month);
        record.DayOfWeek = 9;  // not read
        record.Day = static_cast<unsigned short>(day);
        TARN_FUZZ_CHECK(h.IsHoliday(record) == answer);

        // The month of the question, day by day.
        std::set<Holiday::HolidayDate> dates;
        dates.insert(Holiday::HolidayDate{1, 1, 0, 1});  // emptied first
        const int any = h.GetHolidays(year, month, dates);
        TARN_FUZZ_CHECK(any == (dates.empty() ? 0 : 1));
        size_t matched = 0;
        for (short d = 1; d <= 31; ++d) {
            if (!h.IsHoliday(year, month, d)) continue;
            ++matched;
            const auto it = dates.find(Holiday::HolidayDate{year, month, 0, d});
            TARN_FUZZ_CHECK(it != dates.end());
            TARN_FUZZ_CHECK(it->DayOfWeek == Tarn::GetDayOfWeek(static_cast<size_t>(year), static_cast<size_t>(month),
                                                                static_cast<size_t>(d)));
        }
        TARN_FUZZ_CHECK(matched == dates.size());
    }

    // Any time value: the answer for its local date, or 0 without one.
    const long long time = in.Take<long long>();
    Tarn::SysTime local{};
    const int expected = Tarn::TimeToLocalSysTime(time, local)
                             ? h.IsHoliday(static_cast<short>(local.Year), static_cast<short>(local.Month),
                                           static_cast<short>(local.Day))
                             : 0;
    TARN_FUZZ_CHECK(h.IsHoliday(time) == expected);

    h.RemoveAllRules();
    std::set<Holiday::HolidayDate> none;
    TARN_FUZZ_CHECK(h.GetHolidays(2024, 2, none) == 0 && none.empty());
    return 0;
}

void TarnFuzz::MakeSeeds(std::vector<Seed>& seeds) {
    // Rules of every kind with start, count and end bounds, and questions around them.
    const auto add = [](std::string& out, const auto& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    const auto rule = [](int kind, short y, short m, short d, short weekday, int week, int startKind,
                         int endKind, unsigned count, unsigned flags) {
        Rule r;
        r.Kind = kind;
        r.Date = {y, m, weekday, d};
        r.WeekOfMonth = week;
        r.Range.StartKind = startKind;
        r.Range.EndKind = endKind;
        r.Range.Start = {2024, 1, 0, 5};
        if (endKind == Holiday::RangeEndDate) {
            r.Range.End = {2024, 12, 0, 31};
        } else {
            r.Range.Count = count;
        }
        r.Flags = flags;
        return r;
    };
    const Rule sets[][4] = {
        {rule(0, 2024, 12, 25, 0, 0, 0, 0, 0, 0), rule(1, 0, 0, 0, 0, 0, 1, 2, 5, 3),
         rule(2, 0, 0, 0, 1, 0, 1, 2, 2, 0), rule(3, 0, 0, 0, 1, 1, 1, 2, 2, 0)},
        {rule(4, 0, 0, 31, 0, 0, 1, 2, 2, 0), rule(5, 0, 2, 29, 0, 0, 1, 2, 3, 0),
         rule(5, 0, 12, 25, 0, 0, 0, 3, 0, 1), rule(1, 0, 0, 0, 0, 0, 1, 3, 0, 2)},
    };
    int n = 0;
    for (const auto& set : sets) {
        for (const bool near : {false, true}) {
            std::string bytes(1, static_cast<char>(4 | (near ? 8 : 0)));
            for (const Rule& r : set) add(bytes, r);
            const short questions[][3] = {{2024, 1, 5}, {2024, 2, 29}, {2024, 3, 31}, {2023, 12, 30}};
            for (const auto& q : questions)
                for (short part : q) add(bytes, part);
            add(bytes, 1735084800LL);  // 2024-12-25 00:00:00 UTC
            seeds.push_back({"rules-" + std::to_string(n++) + ".bin", bytes});
        }
    }
}
