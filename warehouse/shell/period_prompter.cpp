/*
 * Holds the working period, lets the user change it and tells the subscribed windows. Prompt
 * passes a period through StartPrompt to the window and takes back an answer of the kind
 * FinishPrompt makes; Execute does this for the stored period and, once accepted, goes through
 * PeriodChanged, which writes the registry first and then calls the subscribers. The free
 * functions classify and format periods without touching that state. The registry key is fixed
 * when the shared instance is first used.
 */
#include "warehouse/shell/period_prompter.h"

#include <algorithm>

#include "platform/os/registry.h"
#include "platform/rtl/format_datetime.h"

namespace warehouse {

namespace {

using rtl::TDateTime;

const TDateTime kEndOfDay = rtl::EncodeTime(23, 59, 59, 999);

TDateTime WholeDay(TDateTime t) { return rtl::DateOf(t); }
// The time is cut off before the end of day is added, so applying this to a value that already
// ends its day does not slip into the next one.
TDateTime EndOfDay(TDateTime t) { return rtl::DateOf(t) + kEndOfDay.Value(); }
TDateTime Combine(TDateTime date, TDateTime time) { return rtl::DateOf(date) + rtl::TimeOf(time).Value(); }

const char* const kQuarterRoman[] = {"I", "II", "III", "IV"};

std::string DateText(TDateTime t) { return rtl::FormatDateTime("ddddd", t); }
// The short form uses the short time format, the other the long one.
std::string DateTimeText(TDateTime t, bool shortForm) { return rtl::FormatDateTime(shortForm ? "ddddd t" : "ddddd tt", t); }

}  // namespace

int LastDayOfMonth(TDateTime date)
{
    const rtl::DateParts d = rtl::DecodeDate(date);
    return rtl::DaysInMonth(d.year, d.month);
}

// Starts as an interval. Within one year: the same day is a day; within one
// month from its 1st to its last day, a month; from the 1st of a month to
// the last day of the month two later, ending a quarter, a quarter. A whole
// year stays an interval, as the stored periods always had it.
std::uint8_t ComputePeriodType(TDateTime begin, TDateTime end)
{
    // Only the dates are compared: 10:00 to 12:00 of one date is still a day.
    const rtl::DateParts b = rtl::DecodeDate(begin);
    const rtl::DateParts e = rtl::DecodeDate(end);
    if (b.year != e.year)
        return ptInterval;
    if (b.month == e.month) {
        if (b.day == e.day)
            return ptDay;
        if (b.day == 1 && e.day == rtl::DaysInMonth(e.year, e.month))
            return ptMonth;
        return ptInterval;
    }
    // 1 April to 30 June passes, as 6 % 3 is 0 and 6 - 4 is 2. 1 February to 30 April also spans
    // three whole months, but 4 % 3 is 1, so it stays an interval.
    if (b.day == 1 && e.day == rtl::DaysInMonth(e.year, e.month) && e.month % 3 == 0 && e.month - b.month == 2)
        return ptQuarter;
    return ptInterval;
}

std::string FormatPeriodStr(std::uint8_t type, bool withTime, TDateTime begin, TDateTime end, bool shortForm)
{
    const rtl::DateParts b = rtl::DecodeDate(begin);
    const std::string year = std::to_string(b.year);
    // The named types trust the caller: a month, quarter or year text is made from begin alone and
    // a day text from end, with no check that the bounds fit the type.
    switch (type) {
    case ptDay: return DateText(end);
    case ptYear: return year + " год";
    case ptMonth: return rtl::DefaultFormatSettings().longMonthNames[static_cast<std::size_t>(b.month - 1)] + " " + year + " года";
    // August gives (8 - 1) / 3 = 2, the third numeral, "III".
    case ptQuarter: return std::string(kQuarterRoman[(b.month - 1) / 3]) + " квартал " + year + " года";
    case ptNotSet: return "<не задан>";
    default: break;
    }
    // Reached by intervals and by codes without a case of their own. Without times, an interval
    // inside one date reads as that single day.
    if (!withTime && rtl::DateOf(begin) == rtl::DateOf(end))
        return DateText(end);
    const std::string from = withTime ? DateTimeText(begin, shortForm) : DateText(begin);
    const std::string to = withTime ? DateTimeText(end, shortForm) : DateText(end);
    if (shortForm)
        return from + " - " + to;
    return "интервал с " + from + " по " + to;
}

bool TimePaneVisible(int page, bool withTime) { return withTime && (page == ptDay || page == ptInterval); }

// begin and end are rewritten when the type is not set, and otherwise only read; a caller that
// must keep its values on a cancelled prompt passes copies, as Prompt does.
TPeriodPages StartPrompt(const std::string& caption, TDateTime& begin, TDateTime& end, bool onlyThisType,
                         bool withTime, std::uint8_t type, TDateTime now)
{
    TPeriodPages p;
    p.withTime = withTime;
    p.onlyThisType = onlyThisType;
    p.caption = caption.empty() ? "Выбор периода" : caption;
    if (type == ptNotSet) {
        p.page = ptDay;
        begin = WholeDay(now);
        end = EndOfDay(now);
    } else {
        // A code above the interval's that is not ptNotSet, such as 5, opens the interval page
        // instead of a page that does not exist.
        p.page = std::min<int>(type, ptInterval);
    }
    p.startTime = rtl::TimeOf(begin);
    p.endTime = rtl::TimeOf(end);
    // The day, month, quarter and year pages open on today when it lies strictly inside the
    // period, else on its begin. For 1 January to 31 March, 10 February opens the month page on
    // February (index 1); 5 May opens it on January (index 0).
    const TDateTime reference = now > begin && now < end ? now : begin;
    const rtl::DateParts r = rtl::DecodeDate(reference);
    p.day = WholeDay(reference);
    p.year = r.year;
    p.monthYear = r.year;
    p.month = r.month - 1;
    p.quarterYear = r.year;
    p.quarter = (r.month - 1) / 3;
    p.intervalBegin = WholeDay(begin);
    p.intervalEnd = WholeDay(end);
    return p;
}

TPeriodAnswer FinishPrompt(const TPeriodPages& p)
{
    TPeriodAnswer a;
    const bool sameDayInterval = p.page == ptInterval && WholeDay(p.intervalBegin) == WholeDay(p.intervalEnd);
    if (p.page == ptInterval && WholeDay(p.intervalEnd) < WholeDay(p.intervalBegin)) {
        a.error = "Начало периода должно быть меньше конца периода";
        return a;
    }
    // Times are compared when both fall on one date. An interval from 1 May 20:00 to 2 May 08:00
    // is accepted although 20:00 is the later time of day; equal times pass as well.
    if (p.withTime && (p.page == ptDay || sameDayInterval) && rtl::TimeOf(p.startTime) > rtl::TimeOf(p.endTime)) {
        a.error = "Начальное время должно быть меньше конечного времени";
        return a;
    }
    // Keeps the year given to EncodeDate within the limits: 0 becomes 1900 and 9999 becomes 4000.
    const auto clampYear = [](int y) { return std::clamp(y, kPeriodYearMin, kPeriodYearMax); };
    switch (p.page) {
    case ptDay: a.begin = a.end = p.day; break;
    case ptYear:
        a.begin = rtl::EncodeDate(clampYear(p.year), 1, 1);
        a.end = rtl::EncodeDate(clampYear(p.year), 12, 31);
        break;
    case ptMonth: {
        // The page counts months from 0, EncodeDate from 1: index 1 in 2024 gives 1 to 29
        // February.
        const int y = clampYear(p.monthYear), m = std::clamp(p.month, 0, 11) + 1;
        a.begin = rtl::EncodeDate(y, m, 1);
        a.end = rtl::EncodeDate(y, m, rtl::DaysInMonth(y, m));
        break;
    }
    case ptQuarter: {
        // Quarter index 2 gives first = 7, so the period runs from 1 July to 30 September.
        const int y = clampYear(p.quarterYear), first = std::clamp(p.quarter, 0, 3) * 3 + 1;
        a.begin = rtl::EncodeDate(y, first, 1);
        a.end = rtl::EncodeDate(y, first + 2, rtl::DaysInMonth(y, first + 2));
        break;
    }
    default:
        a.begin = p.intervalBegin;
        a.end = p.intervalEnd;
        break;
    }
    // The pages' dates may carry a time of day; it is dropped here so that the times set below are
    // the ones that count.
    a.begin = WholeDay(a.begin);
    a.end = WholeDay(a.end);
    // The pages without a time pane, and every page when times are off, end at the last
    // millisecond of their last day; the others take both times from the pane.
    if (!p.withTime || (p.page != ptDay && p.page != ptInterval)) {
        a.end = EndOfDay(a.end);
    } else {
        a.begin = Combine(a.begin, p.startTime);
        a.end = Combine(a.end, p.endTime);
    }
    a.type = static_cast<std::uint8_t>(p.page);
    a.accepted = true;
    return a;
}

TPeriodPrompterLogic::TPeriodPrompterLogic(TClock clock, std::string registryKey)
    : clock_(std::move(clock)), registry_(std::make_unique<os::TRegistry>(os::RegRoot::CurrentUser))
{
    // A key that cannot be opened is not fatal: the period then starts as the current quarter and
    // lives in memory.
    try {
        keyOpen_ = registry_->OpenKey("\\" + registryKey, true);
    } catch (...) {
        keyOpen_ = false;
    }
    LoadFromRegistry();
}

// Defined here because the header only declares os::TRegistry, and unique_ptr needs the complete
// type to delete it.
TPeriodPrompterLogic::~TPeriodPrompterLogic() = default;

void TPeriodPrompterLogic::LoadFromRegistry()
{
    if (keyOpen_) {
        try {
            if (registry_->ValueExists("PeriodType")) {
                // The three values are read before any member is set, so a read that throws leaves
                // no half-loaded period and the quarter below is taken. Code 5 lies in the gap
                // between ptInterval and ptNotSet and is refused.
                const std::int32_t type = registry_->ReadInteger("PeriodType");
                const double begin = registry_->ReadFloat("PeriodBegin");
                const double end = registry_->ReadFloat("PeriodEnd");
                // A type that is none of ours is a damaged value: the quarter.
                if (type >= 0 && type <= ptNotSet && type != 5) {
                    type_ = static_cast<std::uint8_t>(type);
                    begin_ = TDateTime(begin);
                    end_ = TDateTime(end);
                    return;
                }
            }
        } catch (...) {
        }
    }
    const rtl::DateParts today = rtl::DecodeDate(clock_());
    // The integer division finds the quarter's first month: for August, 7 / 3 * 3 + 1 = 7, so the
    // period is 1 July to 30 September.
    const int first = (today.month - 1) / 3 * 3 + 1;
    type_ = ptQuarter;
    begin_ = rtl::EncodeDate(today.year, first, 1);
    end_ = rtl::EncodeDate(today.year, first + 2, rtl::DaysInMonth(today.year, first + 2));
}

void TPeriodPrompterLogic::StorePeriodToRegistry()
{
    if (!keyOpen_)
        return;
    registry_->WriteInteger("PeriodType", type_);
    registry_->WriteFloat("PeriodBegin", begin_.Value());
    registry_->WriteFloat("PeriodEnd", end_.Value());
}

bool TPeriodPrompterLogic::Prompt(const std::string& caption, TDateTime& begin, TDateTime& end, bool onlyThisType,
                                  bool withTime, std::uint8_t& type)
{
    // Set before the window is called, as WindowHeight answers from it while the prompt runs.
    withTime_ = withTime;
    // Copies, since StartPrompt may rewrite the bounds; the caller's values change on acceptance
    // alone.
    TDateTime b = begin, e = end;
    TPeriodPages pages = StartPrompt(caption, b, e, onlyThisType, withTime, type, clock_());
    TPeriodAnswer answer;
    // With no window set, the prompt counts as cancelled.
    if (!window_ || !window_(pages, answer) || !answer.accepted)
        return false;
    begin = answer.begin;
    end = answer.end;
    type = answer.type;
    return true;
}

bool TPeriodPrompterLogic::Execute(const std::string& caption, bool notify, bool withTime)
{
    // Works on copies too, so a cancelled prompt stores nothing and notifies nobody.
    TDateTime b = begin_, e = end_;
    std::uint8_t t = type_;
    if (!Prompt(caption, b, e, false, withTime, t))
        return false;
    begin_ = b;
    end_ = e;
    type_ = t;
    PeriodChanged(notify);
    return true;
}

void TPeriodPrompterLogic::SetPeriod(TDateTime begin, TDateTime end)
{
    begin_ = begin;
    end_ = end;
    PeriodChanged(true);
}

void TPeriodPrompterLogic::PeriodChanged(bool notify)
{
    // Stored even when no notice is wanted, and before the handlers run.
    StorePeriodToRegistry();
    if (!notify)
        return;
    // A copy: a window may unsubscribe (close) while it reloads.
    const auto subscribers = subscribers_;
    for (const auto& entry : subscribers) {
        const void* who = entry.first;
        // The live list is asked again before each call: a window that unsubscribed during this
        // pass must not be called through the copied handler. A window that subscribes meanwhile
        // waits for the next notice.
        if (std::any_of(subscribers_.begin(), subscribers_.end(), [who](const auto& s) { return s.first == who; }))
            entry.second();
    }
}

void TPeriodPrompterLogic::Subscribe(const void* subscriber, THandler handler)
{
    for (auto& s : subscribers_)
        if (s.first == subscriber) {
            // Replaced in place, so a window that subscribes again keeps its turn in the calling
            // order.
            s.second = std::move(handler);
            return;
        }
    subscribers_.emplace_back(subscriber, std::move(handler));
}

void TPeriodPrompterLogic::Unsubscribe(const void* subscriber)
{
    std::erase_if(subscribers_, [&](const auto& s) { return s.first == subscriber; });
}

namespace {
std::string& ProgramKey()
{
    static std::string key = kPeriodPrompterKey;
    return key;
}
}  // namespace

void SetPeriodPrompterKey(std::string key) { ProgramKey() = std::move(key); }

TPeriodPrompterLogic& PeriodPrompter()
{
    // ProgramKey is read once, when the instance is built; a key set after that has no effect on
    // it.
    static TPeriodPrompterLogic shared([] { return rtl::Now(); }, ProgramKey());
    return shared;
}

}  // namespace warehouse
