// The calendar behind CreateHoliday: the rules in the order they were added.
#pragma once

#include <tarn/Holiday.h>

#include <list>

namespace Tarn {

class HolidayImpl : public Holiday {
public:
    HolidayImpl() = default;
    ~HolidayImpl() override;

    int IsHoliday(short year, short month, short day) override;
    int IsHoliday(const SysTime& sysTime) override;
    int IsHoliday(const long long& time) override;
    int GetHolidays(short year, short month, std::set<HolidayDate>& dates) override;

    int AddRule(const HolidayRule& rule) override;
    void RemoveAllRules() override;
    int AddDate(short year, short month, short day) override;
    int AddDaily(const HolidayRange& range) override;
    int AddMonthly(short day, const HolidayRange* range) override;
    int AddWeekly(short dayOfWeek, const HolidayRange* range) override;
    int AddMonthlyByWeek(int week, short dayOfWeek, const HolidayRange* range) override;
    int AddYearly(short month, short day, const HolidayRange* range) override;

private:
    // A rule of a kind with these date parts and week and, when given, that range, passed to AddRule.
    int AddPattern(int kind, const HolidayDate& date, int week, const HolidayRange* range);

    std::list<HolidayRule> rules_;
};

}  // namespace Tarn
