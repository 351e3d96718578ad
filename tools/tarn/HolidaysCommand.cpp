// tarn holidays: a holiday calendar kept as a product XML document; lists holidays or answers one day.
#include "Command.h"

#include <tarn/Holiday.h>
#include <tarn/Result.h>
#include <tarn/TarnXml.h>
#include <tarn/Text.h>
#include <tarn/Time.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

namespace tarn_tool {

namespace {

// Printed unchanged by --example, so it must remain a document that CalendarReader accepts; it
// shows each of the six rule kinds ReadRule knows. The text starts right after the opening
// parenthesis because nothing may precede an XML declaration.
const char kExample[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- A holiday calendar for "tarn holidays" and the recording schedules. Rules are tried in order;
     a day is a holiday when any rule matches it. Weekdays are sunday..saturday (or 0-6, Sunday 0).
     Every rule may carry a name, from="YYYY-MM-DD" (first day), until="YYYY-MM-DD" (last day) or,
     with from, count="N" (the first N occurrences), and skip="saturday", "sunday" or both. -->
<Tarn>
  <Calendar name="Head office">
    <Date name="Opening of the new site" date="2027-03-15"/>
    <Yearly name="New Year" month="1" day="1"/>
    <Yearly name="Christmas" month="12" day="25" skip="saturday sunday"/>
    <MonthlyByWeek name="Fourth Thursday" week="4" weekday="thursday"/>
    <Monthly name="Inventory day" day="28" from="2027-01-01" count="6"/>
    <Weekly name="Sunday" weekday="sunday" from="2027-01-01"/>
    <Daily name="Summer shutdown" from="2027-07-26" until="2027-08-06" skip="saturday sunday"/>
  </Calendar>
</Tarn>
)";

// Indexed by weekday number with Sunday as 0. CalendarReader::Weekday also compares its input with
// these names and their first three letters, so order and spelling matter for reading as well as
// for printing.
const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Indexed by month minus 1.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// A Holiday comes from CreateHoliday and has to go back through DestroyHoliday rather than plain
// delete.
struct CalendarDeleter {
    void operator()(Tarn::Holiday* h) const { Tarn::DestroyHoliday(h); }
};
using Calendar = std::unique_ptr<Tarn::Holiday, CalendarDeleter>;

// Throws instead of returning an empty pointer, so callers use the result without a null test.
Calendar NewCalendar() {
    Tarn::Holiday* h = nullptr;
    if (Tarn::CreateHoliday(h) != Tarn::ResultSucceeded) throw UsageError{"holidays: out of memory"};
    return Calendar(h);
}

// Can be moved but not copied, because it owns its calendar.
struct NamedRule {
    std::string name;
    Calendar calendar;  // this rule alone, to say which rules make a day a holiday
};

struct Day {
    int year, month, day;
};

// Zero padding gives the same ten-character form that ParseDay reads, for example 2027-03-05.
std::string DayText(const Day& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// Whole number in [lo, hi], or -1.
long Number(const std::string& s, long lo, long hi) {
    // Six digits at most keep stol from overflowing, and signs or spaces are refused. The callers
    // pass a lo of 0 or more, so -1 cannot be mistaken for a value.
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return -1;
    const long v = std::stol(s);
    return v < lo || v > hi ? -1 : v;
}

// Works on fixed positions, so "2027-2-5" fails on its length. "2027-02-30" passes the three range
// checks and is refused by IsValidDate. d may already be overwritten when the result is false.
bool ParseDay(const std::string& s, Day& d) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    d = {static_cast<int>(Number(s.substr(0, 4), 1, 9999)), static_cast<int>(Number(s.substr(5, 2), 1, 12)),
         static_cast<int>(Number(s.substr(8, 2), 1, 31))};
    return d.year > 0 && d.month > 0 && d.day > 0 && Tarn::IsValidDate(d.year, d.month, d.day);
}

// Reads the rules of one calendar document; every fault names the file, the rule and the attribute.
class CalendarReader {
public:
    explicit CalendarReader(std::string path) : path_(std::move(path)) {}

    // Puts each rule into two places: into all, which answers whether a day is a holiday, and into
    // a calendar of its own in rules, which tells MatchingRules whose name to show. Both must
    // receive the same rule or the answer and the names would disagree. Returns the calendar's
    // title.
    std::string Read(Tarn::Holiday& all, std::vector<NamedRule>& rules) {
        Tarn::TarnXmlReader reader;
        // Asked first, so that a problem with the file itself is not reported as malformed XML.
        if (const std::string problem = InputFileProblem(path_); !problem.empty()) Fail(problem);
        if (!reader.Open(Tarn::Utf8ToWide(path_))) Fail("not a well-formed XML document");
        Tarn::XmlReader::Element* calendar = reader.GetRootElement();
        std::wstring name;
        if (calendar == nullptr || !reader.GetElement(calendar, name) || name != L"Calendar")
            Fail("expected a document <Tarn><Calendar>...</Calendar></Tarn>");
        std::wstring title;
        // The title is optional: the result is not checked, and Run leaves an empty title out of
        // its heading.
        reader.GetAttribute(calendar, L"name", title);
        int index = 0;
        for (auto* e = reader.ChildElement(calendar, nullptr); e; e = reader.NextElement(e, nullptr)) {
            ++index;
            reader.GetElement(e, name);
            // Set before the rule is read, so that Fail can name it. Counting starts at 1: a fault
            // in the example's third rule is reported under rule 3 with MonthlyByWeek.
            element_ = "rule " + std::to_string(index) + " <" + Tarn::WideToUtf8(name) + ">";
            Tarn::Holiday::HolidayRule rule = ReadRule(reader, e, Tarn::WideToUtf8(name));
            all.AddRule(rule);
            NamedRule named{Attribute(reader, e, "name"), NewCalendar()};
            // A rule without a name is shown under its element name, such as Weekly.
            if (named.name.empty()) named.name = Tarn::WideToUtf8(name);
            named.calendar->AddRule(rule);
            rules.push_back(std::move(named));
        }
        return Tarn::WideToUtf8(title);
    }

private:
    // Until the first rule is reached element_ is empty, and the message carries the path alone.
    [[noreturn]] void Fail(const std::string& what) const {
        throw UsageError{path_ + ": " + (element_.empty() ? "" : element_ + ": ") + what};
    }

    // An absent attribute and an empty one both come back as an empty string, so callers treat
    // name="" like no name at all.
    static std::string Attribute(Tarn::XmlReader& r, Tarn::XmlReader::Element* e, const char* name) {
        std::wstring value;
        return r.GetAttribute(e, Tarn::Utf8ToWide(name).c_str(), value) ? Tarn::WideToUtf8(value) : std::string();
    }

    // Tells a missing attribute from a bad one. Testing for v below 0 is enough because the ranges
    // asked for start at 1.
    long Required(Tarn::XmlReader& r, Tarn::XmlReader::Element* e, const char* name, long lo, long hi) {
        const std::string text = Attribute(r, e, name);
        if (text.empty()) Fail(std::string("missing attribute ") + name);
        const long v = Number(text, lo, hi);
        if (v < 0)
            Fail(std::string(name) + "=\"" + text + "\" is not a number from " + std::to_string(lo) + " to " +
                 std::to_string(hi));
        return v;
    }

    // Tries a number first, then the full name or its first three letters in either case: "4",
    // "Thursday" and "THU" all give 4. "7" is outside 0 to 6, matches no name and ends in Fail.
    short Weekday(Tarn::XmlReader& r, Tarn::XmlReader::Element* e) {
        std::string text = Attribute(r, e, "weekday");
        if (text.empty()) Fail("missing attribute weekday");
        const long n = Number(text, 0, 6);
        if (n >= 0) return static_cast<short>(n);
        text = Lower(text);
        for (short i = 0; i < 7; ++i) {
            const std::string w = Lower(kWeekdays[i]);
            if (text == w || text == w.substr(0, 3)) return i;
        }
        Fail("weekday=\"" + text + "\" is not a weekday (sunday to saturday, or 0 to 6)");
    }

    // A missing attribute arrives as empty text and is reported as a bad date. The weekday is
    // computed here because the document does not state it; years end at 9999, so the casts to
    // short lose nothing.
    Tarn::Holiday::HolidayDate DateAttribute(Tarn::XmlReader& r, Tarn::XmlReader::Element* e, const char* name) {
        const std::string text = Attribute(r, e, name);
        Day d{};
        if (!ParseDay(text, d)) Fail(std::string(name) + "=\"" + text + "\" is not a date YYYY-MM-DD");
        Tarn::Holiday::HolidayDate date;
        date.Year = static_cast<short>(d.year);
        date.Month = static_cast<short>(d.month);
        date.Day = static_cast<short>(d.day);
        date.DayOfWeek = static_cast<short>(Tarn::GetDayOfWeek(d.year, d.month, d.day));
        return date;
    }

    // Fills in only the fields that the kind uses and leaves the others as HolidayRule initialises
    // them. A new kind needs a branch here and a mention in the message of the last one.
    Tarn::Holiday::HolidayRule ReadRule(Tarn::XmlReader& r, Tarn::XmlReader::Element* e, const std::string& kind) {
        using H = Tarn::Holiday;
        H::HolidayRule rule;
        if (kind == "Date") {
            rule.Kind = H::RuleDate;
            rule.Date = DateAttribute(r, e, "date");
        } else if (kind == "Daily") {
            rule.Kind = H::RuleDaily;
        } else if (kind == "Weekly") {
            rule.Kind = H::RuleWeekly;
            rule.Date.DayOfWeek = Weekday(r, e);
        } else if (kind == "MonthlyByWeek") {
            rule.Kind = H::RuleMonthlyByWeek;
            rule.WeekOfMonth = static_cast<int>(Required(r, e, "week", 1, 5));
            rule.Date.DayOfWeek = Weekday(r, e);
        } else if (kind == "Monthly") {
            rule.Kind = H::RuleMonthly;
            rule.Date.Day = static_cast<short>(Required(r, e, "day", 1, 31));
        } else if (kind == "Yearly") {
            rule.Kind = H::RuleYearly;
            rule.Date.Month = static_cast<short>(Required(r, e, "month", 1, 12));
            rule.Date.Day = static_cast<short>(Required(r, e, "day", 1, 31));
            // Required checks each number by itself, so month 4 with day 31 gets this far and the
            // pair has to be checked too.
            if (!Tarn::IsValidDate(2000, rule.Date.Month, rule.Date.Day))  // 2000 has 29 February
                Fail("month " + std::to_string(rule.Date.Month) + " has no day " + std::to_string(rule.Date.Day));
        } else {
            Fail("not a rule (Date, Daily, Weekly, MonthlyByWeek, Monthly or Yearly)");
        }
        if (kind != "Date") ReadRange(r, e, rule.Range);
        ReadSkip(r, e, rule.Flags);
        return rule;
    }

    // Both ends are optional: with no attribute the range keeps its initial values, and until may
    // stand without from. The end is either a date or a count, never both.
    void ReadRange(Tarn::XmlReader& r, Tarn::XmlReader::Element* e, Tarn::Holiday::HolidayRange& range) {
        using H = Tarn::Holiday;
        const bool from = !Attribute(r, e, "from").empty();
        const bool until = !Attribute(r, e, "until").empty();
        const bool count = !Attribute(r, e, "count").empty();
        if (from) {
            range.StartKind = H::RangeStartDate;
            range.Start = DateAttribute(r, e, "from");
        }
        if (until && count) Fail("until and count exclude each other");
        if (count && !from) Fail("count needs from (occurrences are counted from the first day)");
        if (until) {
            range.EndKind = H::RangeEndDate;
            range.End = DateAttribute(r, e, "until");
            // Equal dates pass and make a range of one day.
            if (from && range.End < range.Start) Fail("until lies before from");
        } else if (count) {
            range.EndKind = H::RangeEndCount;
            range.Count = static_cast<unsigned int>(Required(r, e, "count", 1, 999999));
        }
    }

    // Commas count as spaces, so "Saturday,Sunday" and "saturday sunday" set the same two flags.
    // Repeating a word changes nothing, and an empty attribute leaves the flags as they were.
    void ReadSkip(Tarn::XmlReader& r, Tarn::XmlReader::Element* e, unsigned int& flags) {
        std::string text = Lower(Attribute(r, e, "skip"));
        for (char& c : text)
            if (c == ',') c = ' ';
        std::istringstream words(text);
        for (std::string w; words >> w;) {
            if (w == "saturday")
                flags |= Tarn::Holiday::SkipSaturday;
            else if (w == "sunday")
                flags |= Tarn::Holiday::SkipSunday;
            else
                Fail("skip=\"" + w + "\": only saturday and sunday can be skipped");
        }
    }

    std::string path_;
    // Names the rule being read, as a prefix for Fail.
    std::string element_;
};

// Filled by the command-line parser and read by Run; an empty string means that the option was not
// given.
struct Options {
    std::string calendar, month, date, year;
    bool json = false, example = false;
};

// Names of the rules that make a day a holiday.
std::vector<std::string> MatchingRules(std::vector<NamedRule>& rules, const Day& d) {
    // Names follow the order of the document, and two matching rules with the same name are both
    // listed.
    std::vector<std::string> names;
    for (NamedRule& rule : rules)
        if (rule.calendar->IsHoliday(static_cast<short>(d.year), static_cast<short>(d.month), static_cast<short>(d.day)))
            names.push_back(rule.name);
    return names;
}

// JSON names are quoted by JsonString and joined without spaces; the caller adds the brackets. An
// empty list gives an empty string, which makes a valid empty array.
std::string JoinNames(const std::vector<std::string>& names, bool json) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? (json ? "," : ", ") : "") + (json ? JsonString(names[i]) : Shown(names[i]));
    return out;
}

// Handles --example before anything else, since it needs neither a calendar nor a question. After
// that come the checks of the options, the reading of the calendar, and the answer for one day or
// the list.
int Run(const Options& o) {
    if (o.example) {
        std::cout << kExample;
        return kExitOk;
    }
    // Each test adds 0 or 1, so the sum is the number of questions asked.
    const int asked = !o.month.empty() + !o.date.empty() + !o.year.empty();
    if (o.calendar.empty()) throw UsageError{"holidays: a CALENDAR.xml is required (see --example)"};
    if (asked != 1) throw UsageError{"holidays: give exactly one of --month, --date or --year"};

    // Parse the question before reading the calendar so that a bad argument is named first.
    Day day{};
    int year = 0, firstMonth = 1, lastMonth = 12;
    if (!o.date.empty()) {
        if (!ParseDay(o.date, day)) throw UsageError{"--date: '" + o.date + "' is not a date YYYY-MM-DD"};
    } else if (!o.month.empty()) {
        // "2027-03" has seven characters with the hyphen at index 4, which gives year 2027 and
        // month 3 as both first and last, so the loop below runs once. Any other shape sets -1 and
        // is refused.
        const bool shaped = o.month.size() == 7 && o.month[4] == '-';
        year = shaped ? static_cast<int>(Number(o.month.substr(0, 4), 1, 9999)) : -1;
        firstMonth = lastMonth = shaped ? static_cast<int>(Number(o.month.substr(5), 1, 12)) : -1;
        if (year < 0 || firstMonth < 0) throw UsageError{"--month: '" + o.month + "' is not a month YYYY-MM"};
    } else {
        // firstMonth and lastMonth keep 1 and 12 here, so the whole year is listed.
        year = static_cast<int>(Number(o.year, 1, 9999));
        if (year < 0) throw UsageError{"--year: '" + o.year + "' is not a year from 1 to 9999"};
    }

    Calendar all = NewCalendar();
    std::vector<NamedRule> rules;
    const std::string title = CalendarReader(o.calendar).Read(*all, rules);

    if (!o.date.empty()) {
        // The combined calendar decides; the calendars of the single rules only supply the names.
        const bool holiday =
            all->IsHoliday(static_cast<short>(day.year), static_cast<short>(day.month), static_cast<short>(day.day)) != 0;
        const std::vector<std::string> names = MatchingRules(rules, day);
        const char* weekday = kWeekdays[Tarn::GetDayOfWeek(day.year, day.month, day.day)];
        if (o.json)
            std::cout << "{\"date\":\"" << DayText(day) << "\",\"weekday\":\"" << weekday
                      << "\",\"holiday\":" << (holiday ? "true" : "false") << ",\"rules\":[" << JoinNames(names, true)
                      << "]}\n";
        else
            std::cout << DayText(day) << " " << weekday << ": "
                      << (holiday ? "holiday (" + JoinNames(names, false) + ")" : std::string("not a holiday")) << "\n";
        // The exit status repeats the answer, with --json as well, so a script can test it without
        // reading the output.
        return holiday ? kExitOk : kExitNegative;
    }

    if (o.json) std::cout << "{\"calendar\":" << JsonString(title) << ",\"holidays\":[";
    else
        std::cout << "Holidays of " << (firstMonth == lastMonth ? std::string(kMonths[firstMonth - 1]) + " " : "")
                  << year << (title.empty() ? "" : " in \"" + Shown(title) + "\"") << ":\n";
    size_t count = 0;
    for (int month = firstMonth; month <= lastMonth; ++month) {
        // A new set for each month keeps the dates of the month before from being printed again. A
        // set holds a date once, so a day matched by two rules makes one entry with both names.
        std::set<Tarn::Holiday::HolidayDate> dates;
        all->GetHolidays(static_cast<short>(year), static_cast<short>(month), dates);
        for (const auto& date : dates) {
            const Day d{date.Year, date.Month, date.Day};
            const std::vector<std::string> names = MatchingRules(rules, d);
            // The range test keeps the index inside the seven names.
            const char* weekday = kWeekdays[date.DayOfWeek >= 0 && date.DayOfWeek < 7 ? date.DayOfWeek : 0];
            if (o.json)
                std::cout << (count ? "," : "") << "{\"date\":\"" << DayText(d) << "\",\"weekday\":\"" << weekday
                          << "\",\"rules\":[" << JoinNames(names, true) << "]}";
            else {
                // The fixed part takes 24 characters: two spaces, ten for the date, one space,
                // nine for the weekday and two more. Rule names can have any length, so they are
                // streamed separately and not formatted into this buffer.
                char line[64];
                std::snprintf(line, sizeof line, "  %s %-9s  ", DayText(d).c_str(), weekday);
                std::cout << line << JoinNames(names, false) << "\n";
            }
            // Besides being the total, a count above 0 tells the JSON branch to put a comma before
            // the next entry.
            ++count;
        }
    }
    if (o.json)
        std::cout << "]}\n";
    else
        std::cout << "  " << count << (count == 1 ? " holiday" : " holidays") << "\n";
    // A list without holidays is still a success; only --date can return kExitNegative.
    return kExitOk;
}

}  // namespace

Registration AddHolidaysCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand(
        "holidays", "List the holidays of a calendar document for a month or a year, or answer one day");
    app->footer("Exit status: 0 done (with --date: a holiday), 1 with --date: not a holiday, 2 bad input.\n"
                "A calendar is a product XML document; print an example with --example.");
    // The options are bound to these fields now but filled in when the command line is parsed,
    // after this function has returned. The callback's shared pointer keeps them alive until then.
    auto o = std::make_shared<Options>();
    // Not marked as required, because --example works without it; Run asks for it otherwise.
    app->add_option("CALENDAR", o->calendar, "The calendar document (.xml)");
    auto* month = app->add_option("--month", o->month, "List the holidays of month YYYY-MM");
    auto* date = app->add_option("--date", o->date, "Answer whether day YYYY-MM-DD is a holiday");
    auto* year = app->add_option("--year", o->year, "List the holidays of year YYYY");
    // The parser refuses two questions at once; Run catches the case where none is given.
    month->excludes(date)->excludes(year);
    date->excludes(year);
    app->add_flag("--json", o->json, "Print JSON");
    app->add_flag("--example", o->example, "Print an example calendar document and exit");
    return {app, [o] { return Run(*o); }};
}

}  // namespace tarn_tool
