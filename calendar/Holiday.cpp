/*
 * Holds the parts of the holiday interface that need no calendar arithmetic: the fixed layout of
 * the rule types, rule reset and comparison, and the create and destroy pair. CreateHoliday hands
 * out a HolidayImpl through the base pointer and DestroyHoliday deletes it, so callers need not
 * know the concrete class.
 */
#include <tarn/Holiday.h>
#include <tarn/Result.h>

#include "calendar/HolidayImpl.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace Tarn {

static_assert(sizeof(Holiday::HolidayDate) == 8);
// End and Count share offset 16, so a range holds one or the other, and EndKind tells which.
static_assert(sizeof(Holiday::HolidayRange) == 24 && offsetof(Holiday::HolidayRange, Start) == 8 &&
              offsetof(Holiday::HolidayRange, End) == 16 && offsetof(Holiday::HolidayRange, Count) == 16);
static_assert(sizeof(Holiday::HolidayRule) == 44 && offsetof(Holiday::HolidayRule, Kind) == 8 &&
              offsetof(Holiday::HolidayRule, WeekOfMonth) == 12 && offsetof(Holiday::HolidayRule, Range) == 16 &&
              offsetof(Holiday::HolidayRule, Flags) == 40);
static_assert(std::is_trivially_copyable_v<Holiday::HolidayRule>);

Holiday::HolidayRule::HolidayRule() noexcept = default;

void Holiday::HolidayRule::Clear() noexcept { *this = HolidayRule(); }

bool Holiday::HolidayRule::operator==(const HolidayRule& other) const noexcept {
    return Date.Year == other.Date.Year && Date.Month == other.Date.Month && Date.Day == other.Date.Day &&
           Kind == other.Kind && WeekOfMonth == other.WeekOfMonth && Range.StartKind == other.Range.StartKind &&
           Range.EndKind == other.Range.EndKind && Range.Start.Year == other.Range.Start.Year &&
           Range.Start.Month == other.Range.Start.Month && Range.Start.Day == other.Range.Start.Day &&
           Range.End.Year == other.Range.End.Year && Range.End.Month == other.Range.End.Month &&
           Range.End.Day == other.Range.End.Day && Range.Count == other.Range.Count && Flags == other.Flags;
}

bool Holiday::HolidayRule::operator!=(const HolidayRule& other) const noexcept { return !(*this == other); }

Holiday::Holiday() noexcept = default;
// Nothing is copied here, as the rules are in HolidayImpl's own list.
Holiday::Holiday(const Holiday&) noexcept {}
Holiday& Holiday::operator=(const Holiday&) noexcept { return *this; }
Holiday::~Holiday() = default;

int CreateHoliday(Holiday*& holiday) {
    Holiday* created = new (std::nothrow) HolidayImpl();
    // On failure the caller's pointer is left as it was.
    if (created == nullptr) return ResultOutOfMemory;
    holiday = created;
    return ResultSucceeded;
}

int DestroyHoliday(Holiday*& holiday) {
    // A null pointer stays null through the cast, and deleting null does nothing.
    delete dynamic_cast<HolidayImpl*>(holiday);
    return ResultSucceeded;
}

}  // namespace Tarn
