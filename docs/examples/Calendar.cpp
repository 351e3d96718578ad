// Holiday calendars.
#include <tarn/Holiday.h>
#include <tarn/Result.h>

#include <set>

#include "Check.h"

int main() {
    //! [calendar]
    Tarn::Holiday* calendar = nullptr;
    if (Tarn::CreateHoliday(calendar) != Tarn::ResultSucceeded) return 1;
    calendar->AddYearly(12, 25, nullptr);                 // every 25 December
    Tarn::Holiday::HolidayRange from2027{};
    from2027.StartKind = Tarn::Holiday::RangeStartDate;
    from2027.Start = {2027, 1, 0, 1};                     // Year, Month, DayOfWeek, Day
    calendar->AddWeekly(0, &from2027);                    // every Sunday from 2027 on
    const int christmas = calendar->IsHoliday(2026, 12, 25);  // 1
    const int sunday = calendar->IsHoliday(2026, 12, 27);     // 0: before the range
    std::set<Tarn::Holiday::HolidayDate> days;
    calendar->GetHolidays(2027, 1, days);                 // the five Sundays of January 2027
    Tarn::DestroyHoliday(calendar);                       // the pointer is not cleared
    calendar = nullptr;
    //! [calendar]
    EXAMPLE_CHECK(christmas == 1 && sunday == 0 && days.size() == 5);
    EXAMPLE_CHECK(days.begin()->Day == 3 && days.begin()->DayOfWeek == 0);
    return 0;
}
